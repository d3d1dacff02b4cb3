// Every road that copies a path puts the file's exact bytes on the
// clipboard: a file URI for file managers, and plain text a shell turns back
// into the same name.

#include "core/foundation/FileNameCodec.hpp"
#include "core/scan/LoadedSubtree.hpp"
#include "core/state/AppState.hpp"
#include "ui/charts/ChartActions.hpp"
#include "ui/theme/Labels.hpp"

#include "support/TestSupport.hpp"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QProcess>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qv;

namespace {

bool writeBytes(const QByteArray& path, const QByteArray& content)
{
    return qvtest::writeFile(FileNameCodec::decode(path), content);
}

// What `ls -d <pasted text>` prints in bash: the bytes of the name it reached.
QByteArray listedByBash(const QString& pasted)
{
    QProcess bash;
    bash.start("/bin/bash", {"--norc", "--noprofile"});
    EXPECT_TRUE(bash.waitForStarted());
    bash.write("ls -d " + pasted.toUtf8() + "\n");
    bash.closeWriteChannel();
    EXPECT_TRUE(bash.waitForFinished(20000));
    return bash.readAllStandardOutput();
}

struct Copied {
    QByteArray uriList;
    QString text;
};

Copied clipboard()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data) {
        return {};
    }
    return {data->data("text/uri-list"), data->text()};
}

struct Name {
    const char* label;
    QByteArray bytes;
    bool utf8;
};

const Name kNames[] = {
    {"Latin-1", "informe-\xe9\xff.txt", false},
    {"quote, backslash, glob and a hex digit after a byte", "it's \\ \xff" "0a *.txt", false},
    {"not UTF-8 with a line feed", "odd-\xfe\nline", false},
    {"UTF-8 that looks like markup", "caf\xc3\xa9 <b>x</b>.txt", true},
    {"UTF-8 with a line feed", "two\nlines", true},
};

} // namespace

TEST(CopyPath, EveryRoadCopiesTheExactBytes)
{
    const QByteArray home = FileNameCodec::encode(QDir::homePath());
    ASSERT_TRUE(writeBytes(home + "/.local/share/Trash/files/old.txt", "old"));
    for (const Name& n : kNames) {
        ASSERT_TRUE(writeBytes(home + "/Documentos/" + n.bytes, "x"));
    }
    AppState state;
    state.startScan(QDir::homePath());
    ASSERT_TRUE(qvtest::waitUntil([&] { return state.session().scan() && state.session().scan()->root; }, 60000))
        << state.session().scanError().value_or("").toStdString();
    const ChartActions actions(state, ChartServices{});

    // Each road: the chart's menu command, the inspector's selectable path and
    // a path label (the history, comparisons and findings show one).
    const std::pair<const char*, std::function<void(const QString&)>> roads[] = {
        {"chart menu",
         [&](const QString& path) {
             const DiskNodePtr node = LoadedSubtree::find(state.session().scan()->root, path);
             ASSERT_TRUE(node) << "the scan holds the file";
             std::unique_ptr<QMenu> menu(actions.tileMenu(node, nullptr));
             for (QAction* action : menu->actions()) {
                 if (action->text() == "Copy Path") {
                     action->trigger();
                 }
             }
         }},
        {"path text",
         [](const QString& path) {
             PathText text(path, QApplication::font(), nullptr);
             text.selectAll();
             text.copy();
         }},
        {"path label",
         [](const QString& path) {
             QLabel label(FileNameCodec::displayable(path));
             copiesPathExactly(&label, path);
             label.setSelection(0, int(label.text().size()));
             QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, "c");
             QApplication::sendEvent(&label, &copy);
         }},
    };
    for (const auto& [road, copyPath] : roads) {
        for (const Name& n : kNames) {
            SCOPED_TRACE(std::string(road) + " / " + n.label);
            QGuiApplication::clipboard()->clear();
            const QByteArray bytes = home + "/Documentos/" + n.bytes;
            const QString path = FileNameCodec::decode(bytes);
            copyPath(path);
            const Copied copied = clipboard();
            ASSERT_TRUE(copied.uriList.endsWith("\r\n")) << copied.uriList.toStdString();
            const std::optional<QString> fromUri = FileNameCodec::pathFromFileURL(QString::fromLatin1(copied.uriList.chopped(2)));
            ASSERT_TRUE(fromUri);
            EXPECT_EQ(FileNameCodec::encode(*fromUri), bytes) << "the URI holds the exact bytes";
            EXPECT_FALSE(copied.text.contains(QChar(0xFFFD)) || copied.text.contains('?'));
            if (n.utf8) {
                EXPECT_EQ(copied.text, path) << "a valid name copies as itself";
            } else {
                EXPECT_TRUE(copied.text.startsWith("$'")) << copied.text.toStdString();
                EXPECT_EQ(listedByBash(copied.text), bytes + "\n") << copied.text.toStdString();
            }
        }
    }
}

// Part of a path is no file: it copies as text alone, in the form that keeps
// its bytes.
TEST(CopyPath, APartOfAPathCopiesAsTextAlone)
{
    const QString path = FileNameCodec::decode(QByteArray("/srv/a-\xff/b.txt"));
    PathText text(path, QApplication::font(), nullptr);
    QTextCursor cursor = text.textCursor();
    cursor.setPosition(5);
    cursor.setPosition(8, QTextCursor::KeepAnchor);
    text.setTextCursor(cursor);
    text.copy();
    const Copied copied = clipboard();
    EXPECT_TRUE(copied.uriList.isEmpty());
    EXPECT_EQ(copied.text, "$'a-\\xff'");
}

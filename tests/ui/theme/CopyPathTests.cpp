// Every road that copies a path puts the file's exact bytes on the
// clipboard: a file URI for file managers, and plain text a shell turns back
// into the same name, one word even when the name holds a line feed.

#include "core/foundation/FileNameCodec.hpp"
#include "core/history/ScanStore.hpp"
#include "core/scan/LoadedSubtree.hpp"
#include "core/state/AppState.hpp"
#include "ui/charts/ChartActions.hpp"
#include "ui/cleanup/CleanupReview.hpp"
#include "ui/history/ScanHistoryView.hpp"
#include "ui/shell/ReviewGuidePopover.hpp"
#include "ui/theme/Labels.hpp"
#include "ui/theme/PlainText.hpp"

#include "support/SampleOpportunity.hpp"
#include "support/TestSupport.hpp"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QTest>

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

// What `ls -d <pasted text>` prints in bash, run in the test's own home: the
// bytes of the name it reached, as one line of its own.
QByteArray listedByBash(const QString& pasted)
{
    QProcess bash;
    bash.setWorkingDirectory(QDir::homePath());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QUOTING_STYLE", "literal");
    bash.setProcessEnvironment(environment);
    bash.start("/bin/bash", {"--norc", "--noprofile", "-c", "ls -d " + pasted});
    EXPECT_TRUE(bash.waitForStarted());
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
    bool asItself; // the text is the path itself, else a bash word of its bytes
};

const Name kNames[] = {
    {"Latin-1", "informe-\xe9\xff.txt", false},
    {"quote, backslash, glob and a hex digit after a byte", "it's \\ \xff" "0a *.txt", false},
    {"not UTF-8 with a line feed", "odd-\xfe\nline", false},
    {"UTF-8 that looks like markup", "caf\xc3\xa9 <b>x</b>.txt", true},
    {"a plain name", "plain-name.txt", true},
    {"UTF-8 with a line feed", "two\nlines", false},
    {"a line feed, then a command", "report\ntouch pwned", false},
    {"a tab and a hex digit after it", "tab\t1.txt", false},
    {"other control characters", "bell\a-esc\x1b[31m-del\x7f.txt", false},
    {"a carriage return and a next-line character", "cr\rnel\xc2\x85.txt", false},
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
        {"review guide's paths",
         [&](const QString& path) {
             // The path under another of the opportunity's paths, each a line.
             const QString first = QDir::homePath() + "/Documentos/plain-name.txt";
             ReviewGuidePopover guide(qvtest::buildProductsOpportunity({first, path}, {}), &state.cleanup());
             auto* label = guide.findChild<QLabel*>("reviewGuidePaths");
             ASSERT_NE(label, nullptr);
             EXPECT_EQ(label->text(), PlainText::name(first) + "\n" + PlainText::name(path)) << "a path a line";
             label->setSelection(int(first.size()) + 1, int(path.size()));
             QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, "c");
             QApplication::sendEvent(label, &copy);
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
            if (n.asItself) {
                EXPECT_EQ(copied.text, path) << "a valid name without control characters copies as itself";
            } else {
                EXPECT_TRUE(copied.text.startsWith("$'")) << copied.text.toStdString();
                EXPECT_FALSE(copied.text.contains('\n') || copied.text.contains('\t') || copied.text.contains('\r'));
            }
            // Pasted after `ls -d`, it names the file and runs nothing else
            // (a path with spaces or "<" is text as it is, not one shell word).
            if (!n.asItself || n.bytes == "plain-name.txt") {
                EXPECT_EQ(listedByBash(copied.text), bytes + "\n") << copied.text.toStdString();
            }
        }
    }
    EXPECT_FALSE(QFile::exists(QDir::homePath() + "/pwned")) << "a pasted name ran a command";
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

    // Across two of the review guide's paths: each one's part, a line each.
    AppState state;
    const QString second = FileNameCodec::decode(QByteArray("/srv/two\nlines"));
    ReviewGuidePopover guide(qvtest::buildProductsOpportunity({path, second}, {}), &state.cleanup());
    auto* label = guide.findChild<QLabel*>("reviewGuidePaths");
    ASSERT_NE(label, nullptr);
    label->setSelection(int(path.size()) - 5, 5 + 1 + 9);
    QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, "c");
    QApplication::sendEvent(label, &copy);
    const Copied across = clipboard();
    EXPECT_TRUE(across.uriList.isEmpty());
    EXPECT_EQ(across.text, "b.txt\n$'/srv/two\\x0a'") << across.text.toStdString();
}

// A path label clicked into copies with the keyboard's shortcuts its menu
// offers (Select All, Copy): the review sheet's path text and a saved scan's
// path label, each shown in its own window.
TEST(CopyPath, TheCopyShortcutCopiesASelectedPath)
{
    const QByteArray bytes = FileNameCodec::encode(QDir::homePath()) + "/Projekte/two\nlines-\xff";
    ASSERT_TRUE(writeBytes(bytes + "/report.txt", "r"));
    const QString path = FileNameCodec::decode(bytes);
    AppState state;

    // Clicks into the text, then presses Ctrl+A and Ctrl+C (the keys its
    // menu offers) wherever the keyboard focus is now.
    const auto selectAndCopy = [](QWidget* window, QWidget* surface) {
        QApplication::setActiveWindow(window);
        ASSERT_TRUE(qvtest::waitUntil([&] { return window->isActiveWindow(); }));
        QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(2, surface->height() / 2));
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::ControlModifier);
    };
    const auto expectPathCopied = [&] {
        const Copied copied = clipboard();
        const std::optional<QString> fromUri =
            FileNameCodec::pathFromFileURL(QString::fromLatin1(copied.uriList.chopped(2)));
        ASSERT_TRUE(fromUri) << copied.uriList.toStdString();
        EXPECT_EQ(FileNameCodec::encode(*fromUri), bytes);
        EXPECT_EQ(listedByBash(copied.text), bytes + "\n") << copied.text.toStdString();
    };

    {
        SCOPED_TRACE("the review sheet's path");
        ASSERT_TRUE(state.cleanup().stage(
            CleanupItem::make(path, path.section('/', -1), 4096, CleanupItem::Kind::folder, "Staged in a test")));
        CleanupReview review(state.cleanupModel());
        review.resize(700, 500);
        review.show();
        QApplication::processEvents();
        auto* text = review.findChild<PathText*>("path");
        ASSERT_NE(text, nullptr);
        QGuiApplication::clipboard()->clear();
        selectAndCopy(&review, text->viewport());
        EXPECT_TRUE(text->hasFocus());
        expectPathCopied();
    }
    {
        SCOPED_TRACE("a saved scan's path label");
        ScanResult result;
        result.id = QUuid::createUuid();
        result.root = DiskNode::create({.id = QUuid::createUuid(), .path = path, .name = path.section('/', -1),
                                        .isDirectory = true, .logicalSize = 1, .allocatedSize = 4096, .fileCount = 1});
        result.startedAt = result.finishedAt = QDateTime::currentDateTimeUtc();
        ASSERT_TRUE(qvtest::waitUntil([&] { return state.scanStore().isReady(); }));
        bool saved = false;
        state.scanStore().persist(result, [&](auto) { saved = true; });
        ASSERT_TRUE(qvtest::waitUntil([&] { return saved; }));
        ScanHistoryView history(state);
        history.resize(700, 500);
        history.show();
        QApplication::processEvents();
        QLabel* label = nullptr;
        for (QLabel* candidate : history.findChildren<QLabel*>()) {
            if (candidate->text() == path) {
                label = candidate;
            }
        }
        ASSERT_NE(label, nullptr);
        QGuiApplication::clipboard()->clear();
        selectAndCopy(&history, label);
        EXPECT_TRUE(label->hasFocus());
        expectPathCopied();
    }
}

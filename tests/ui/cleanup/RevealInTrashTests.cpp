// "Reveal in Trash" hands the file manager the trashed item exactly as its
// receipt records it, from the results and from the recent operations, and
// again after the program starts anew over the same journal.

#include "core/cleanup/CleanupReceipt.hpp"
#include "core/foundation/FileNameCodec.hpp"
#include "ui/cleanup/CleanupReview.hpp"
#include "ui/cleanup/CleanupSessionResultsView.hpp"

#include "CleanupUiSupport.hpp"
#include "support/RevealRecorder.hpp"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace qv;
using namespace cleanupui;

namespace {

// A file whose name is the given bytes, which need not be UTF-8.
QString writeNamed(const QString& folder, const QByteArray& name)
{
    // The name becomes a QString for the item and the path goes back to bytes for open(), so both
    // directions of the codec are used. The bytes on disk match the given name only if that round
    // trip loses nothing.
    const QString path = folder + "/" + FileNameCodec::decode(name);
    const QByteArray encoded = FileNameCodec::encode(path);
    // O_EXCL makes a file that is already there a failure, so a case can't pass on a leftover.
    const int fd = ::open(encoded.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    EXPECT_GE(fd, 0) << encoded.toStdString();
    if (fd >= 0) {
        // Four bytes, the size the test gives the staged item.
        EXPECT_EQ(::write(fd, "data", 4), 4);
        ::close(fd);
    }
    return path;
}

// The "destination" the journal holds for the item.
QString receiptDestination(const QString& journal, const QUuid& item)
{
    QFile file(journal + "/" + CleanupReceipt::fileName(item));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QJsonDocument::fromJson(file.readAll()).object().value("destination").toString();
}

// Clicks every shown "Reveal in Trash" under root; how many there were.
int clickRevealInTrash(QWidget* root)
{
    // The list of buttons is taken before the first click, so buttons that a click adds are not
    // visited. The count lets the test demand exactly one.
    int clicked = 0;
    for (QPushButton* b : root->findChildren<QPushButton*>()) {
        if (b->text() == QStringLiteral("Reveal in Trash") && b->isVisibleTo(root)) {
            b->click();
            ++clicked;
        }
    }
    return clicked;
}

} // namespace

TEST(RevealInTrashTest, HandsOnTheReceiptsURIBeforeAndAfterARestart)
{
    // Each name would break a different shortcut: the percent sign must itself be escaped, the
    // byte 0xff can't pass through UTF-8, and the line feed must not end the URI early.
    const struct {
        const char* label;
        QByteArray name;
    } cases[] = {
        {"plain", "report.pdf"},
        {"accented", "caf\xc3\xa9.txt"},
        {"percent", "100%.bin"},
        {"not UTF-8", "bad-\xff.bin"},
        {"newline", "two\nlines"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A new journal for each case, so front() below is this case's session and each view has
        // one button to click.
        Fixture f;
        QString destination;
        QUuid sessionID;
        {
            ASSERT_TRUE(QDir().mkpath(f.work.path() + "/in"));
            const QString path = writeNamed(f.work.path() + "/in", c.name);
            const CleanupItem item = CleanupItem::make(path, path.section('/', -1), 4, CleanupItem::Kind::file,
                                                       QStringLiteral("Staged in a test"));
            ASSERT_TRUE(f.queue->stage(item)) << f.queue->lastError().value_or(QString()).toStdString();
            ASSERT_FALSE(f.queue->trashAll(f.queue->items()));
            ASSERT_TRUE(qvtest::waitUntil([&] { return !f.queue->isRunning(); }));
            // The session's record is awaited apart from the end of the run, because front() needs
            // at least one session.
            ASSERT_TRUE(qvtest::waitUntil([&] { return !f.queue->sessions().sessions().empty(); }));
            sessionID = f.queue->sessions().sessions().front().id;
            destination = receiptDestination(f.journal, item.id);
            ASSERT_TRUE(destination.startsWith(QStringLiteral("file:///"))) << destination.toStdString();
            // The expected ending is made from the raw bytes, not from the decoded path:
            // "100%.bin" must end as "100%25.bin" and the byte 0xff as "%FF". The characters in
            // the list stay unescaped.
            ASSERT_TRUE(destination.endsWith(
                QString::fromLatin1(QByteArray(c.name).toPercentEncoding("/-._~!$&'()*+,;=:@"))))
                << destination.toStdString();

            qvtest::RevealRecorder recorder;
            CleanupSessionResultsView results(*f.model, sessionID, false);
            results.show();
            settle();
            EXPECT_EQ(clickRevealInTrash(&results), 1);
            CleanupReview review(*f.model);
            review.show();
            settle();
            EXPECT_EQ(clickRevealInTrash(&review), 1) << "the recent operations";
            // Two clicks, one in each view, must hand over the same URI twice, joined by a line
            // feed with none after the last.
            EXPECT_EQ(recorder.calls(), (destination + '\n' + destination).toStdString());
        }

        // A new start reads the same journal and records.
        f.model.reset();
        // The views went with the block above, so nothing uses the model when it is reset, and the
        // queue goes after the model that refers to it. The fixture itself stays, since its folder
        // holds the journal.
        f.queue.reset();
        // Built from the journal path alone, without the fixture's faked readings, so what the
        // views show must come from disk.
        CleanupQueue queue(f.journal);
        ScanSession session;
        CleanupModel model(queue, session);
        // The new queue may not have its records at once, so the earlier session is awaited by id
        // before a view is built on it.
        ASSERT_TRUE(qvtest::waitUntil([&] { return queue.sessions().session(sessionID).has_value(); }));
        qvtest::RevealRecorder recorder;
        CleanupSessionResultsView results(model, sessionID, false);
        results.show();
        settle();
        EXPECT_EQ(clickRevealInTrash(&results), 1);
        CleanupReview review(model);
        review.show();
        settle();
        EXPECT_EQ(clickRevealInTrash(&review), 1);
        EXPECT_EQ(recorder.calls(), (destination + '\n' + destination).toStdString());
    }
}

// Revealing an item hands the file manager the item's exact bytes, from
// every place that reveals, and opens the item's folder when no file
// manager answers.

#include "core/foundation/FileNameCodec.hpp"
#include "ui/charts/ChartServices.hpp"
#include "ui/theme/DesktopActions.hpp"

#include "support/RevealRecorder.hpp"
#include "support/TestSupport.hpp"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace qv;

namespace {

// The expected URI is written out by hand beside the bytes, so no encoder under test helps to
// produce it. Each byte is escaped by itself: the two UTF-8 bytes c3 a9 of the accented letter
// become %C3%A9.
struct RevealName {
    const char* label;
    QByteArray bytes;   // the name on disk
    const char* uri;    // what the file manager must be given
};

// A lone 0xff is never valid UTF-8, so a lossy decode would lose it and %FF could not come out. A
// literal percent sign must become %25, or it would read as the start of an escape. The hex
// escapes end at the dot that follows; a hex digit there would be taken into them.
const RevealName kRevealNames[] = {
    {"plain", "report.pdf", "file:///srv/Trash/files/report.pdf"},
    {"accented", "caf\xc3\xa9.txt", "file:///srv/Trash/files/caf%C3%A9.txt"},
    {"percent", "100%.bin", "file:///srv/Trash/files/100%25.bin"},
    {"not UTF-8", "bad-\xff.bin", "file:///srv/Trash/files/bad-%FF.bin"},
    {"newline", "two\nlines", "file:///srv/Trash/files/two%0Alines"},
    {"space and hash", "a b#1", "file:///srv/Trash/files/a%20b%231"},
};

} // namespace

TEST(Reveal, EveryPlaceHandsTheFileManagerTheExactBytes)
{
    // Each std::function is held by value in the array, so the second entry outlives the temporary
    // ChartServices it is taken from.
    const std::pair<const char*, std::function<void(const QString&)>> places[] = {
        {"desktop actions", &DesktopActions::revealInFileManager},
        {"chart services default", ChartServices{}.withDefaults().reveal},
    };
    for (const auto& [place, reveal] : places) {
        for (const RevealName& n : kRevealNames) {
            SCOPED_TRACE(std::string(place) + " / " + n.label);
            qvtest::RevealRecorder recorder;
            // The folder and the name are joined as bytes before decoding, so the name does not
            // pass through a QString conversion of its own.
            reveal(FileNameCodec::decode(QByteArray("/srv/Trash/files/") + n.bytes));
            EXPECT_EQ(recorder.calls(), std::string(n.uri));
            EXPECT_TRUE(recorder.malformed.isEmpty());
            // Lets events already queued run, so that a folder opened late would show up in the
            // next check.
            QCoreApplication::processEvents();
            EXPECT_TRUE(recorder.openedFolders.isEmpty()) << "the file manager answered";
        }
    }
}

TEST(Reveal, WithoutAFileManagerTheExactFolderOpensOnceTheCallFails)
{
    const struct {
        const char* label;
        QByteArray path;
        const char* folder;
    } cases[] = {
        {"plain", "/srv/photos/a.jpg", "file:///srv/photos"},
        {"not UTF-8 folder", "/srv/bad-\xff/a.jpg", "file:///srv/bad-%FF"},
        {"at the top", "/a.jpg", "file:///"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        qvtest::RevealRecorder recorder(false);
        DesktopActions::revealInFileManager(FileNameCodec::decode(c.path));
        ASSERT_EQ(recorder.shown.size(), 1);
        // This check has to come before the wait below, which gives the failed call time to come
        // back and open the folder.
        EXPECT_TRUE(recorder.openedFolders.isEmpty()) << "the answer is awaited, not blocked on";
        ASSERT_TRUE(qvtest::waitUntil([&] { return !recorder.openedFolders.isEmpty(); }));
        ASSERT_EQ(recorder.openedFolders.size(), 1);
        EXPECT_EQ(recorder.openedFolders.front().toEncoded().toStdString(), std::string(c.folder));
    }
}

TEST(Reveal, OpeningAFolderHandsOnItsExactBytes)
{
    // The crash-log folder and every other folder opened directly go the same way.
    for (const RevealName& n : kRevealNames) {
        SCOPED_TRACE(n.label);
        qvtest::RevealRecorder recorder;
        DesktopActions::openFolder(FileNameCodec::decode(QByteArray("/srv/Trash/files/") + n.bytes));
        EXPECT_TRUE(recorder.shown.isEmpty()) << "a folder is opened, not shown selected";
        ASSERT_EQ(recorder.openedFolders.size(), 1);
        EXPECT_EQ(recorder.openedFolders.front().toEncoded().toStdString(), std::string(n.uri));
    }
}

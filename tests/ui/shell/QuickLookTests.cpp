// Quick Look: the file actions hand the list to the shared broker and the
// registered panel; the in-app panel previews images, text heads and file
// facts, never reading from anything but a regular file.

#include "core/state/FileActions.hpp"
#include "ui/charts/ChartActions.hpp"
#include "ui/explore/ExploreTab.hpp"
#include "ui/shell/QuickLookPreview.hpp"
#include "ui/shell/ShellScreens.hpp"

#include "ShellFixture.hpp"

#include "support/TestSupport.hpp"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <sys/types.h>

#include <gtest/gtest.h>

using namespace qv;

namespace {

// Stands in for a real panel and records what it is told: which broker it was given and how many
// times it was brought to the front.
struct FakePreviewPanel : QuickLookPanel {
    QuickLookBroker* source = nullptr;
    int fronted = 0;
    void setDataSource(QuickLookBroker* s) override { source = s; }
    void makeKeyAndOrderFront() override { ++fronted; }
};

struct QuickLookTest : ::testing::Test {
    FakePreviewPanel panel;
    // The broker is shared by the whole process, so a list left by another test would otherwise
    // show up in this one.
    void SetUp() override { QuickLookBroker::shared().paths.clear(); }
    void TearDown() override
    {
        // The tests register a lambda that captures the fixture. It has to go before the fixture
        // is destroyed, or a later call would reach a dead panel.
        FileActions::setPanel({});
        QuickLookBroker::shared().paths.clear();
    }
};

// The window's Explore screen reaches the shared panel: the inspector's and
// the charts' Quick Look go through its chart actions.
TEST_F(QuickLookTest, TheExploreScreenPreviewsThroughTheSharedPanel)
{
    FileActions::setPanel([this] { return &panel; });
    qvtest::ShellModel model;
    // Built without a parent, so the test owns the screen and the smart pointer deletes it.
    std::unique_ptr<QWidget> screen(ShellScreens::makeTabScreen(AppTab::scan, *model.state, nullptr));
    auto* explore = qobject_cast<ExploreTab*>(screen.get());
    ASSERT_NE(explore, nullptr);
    explore->actions().preview(qvtest::node("/data/photo.jpg", 4096));
    EXPECT_EQ(QuickLookBroker::shared().paths, QStringList{"/data/photo.jpg"});
    EXPECT_EQ(panel.fronted, 1);
}

TEST_F(QuickLookTest, TheBrokerTakesEachNonEmptyListAndAnswersByIndex)
{
    FileActions::setPanel([this] { return &panel; });
    // With nothing to preview the panel is not touched at all: it gets no data source and is not
    // brought forward.
    FileActions::quickLook({});
    EXPECT_TRUE(QuickLookBroker::shared().paths.isEmpty());
    EXPECT_EQ(panel.fronted, 0);
    EXPECT_EQ(panel.source, nullptr);

    FileActions::quickLook({"/data/one", "/data/two"});
    // Held by reference, so the checks after the second empty call read the broker's current state
    // and not a copy.
    const QuickLookBroker& broker = QuickLookBroker::shared();
    EXPECT_EQ(broker.numberOfPreviewItems(), 2);
    EXPECT_EQ(broker.previewItemAt(1), std::optional<QString>("/data/two"));
    // Two items make 0 and 1 the valid indexes; 2 and -1 are the nearest values outside and give
    // no item instead of failing.
    EXPECT_EQ(broker.previewItemAt(2), std::nullopt);
    EXPECT_EQ(broker.previewItemAt(-1), std::nullopt);
    EXPECT_EQ(panel.source, &QuickLookBroker::shared());
    EXPECT_EQ(panel.fronted, 1);

    // An empty list later keeps the last one.
    FileActions::quickLook({});
    EXPECT_EQ(broker.numberOfPreviewItems(), 2);
    EXPECT_EQ(panel.fronted, 1);
}

TEST_F(QuickLookTest, WithoutAPanelOnlyTheListChanges)
{
    // There are two ways to have no panel, an empty function here and one that returns null below.
    // In both the broker still takes the new list.
    FileActions::setPanel({});
    FileActions::quickLook({"/data/one"});
    EXPECT_EQ(QuickLookBroker::shared().paths, QStringList{"/data/one"});
    FileActions::setPanel([] { return nullptr; });
    FileActions::quickLook({"/data/two"});
    EXPECT_EQ(QuickLookBroker::shared().paths, QStringList{"/data/two"});
    EXPECT_FALSE(FileActions::requestFullDiskAccess());
}

TEST(QuickLookPreviewTest, EachKindOfItemShowsWhatCanSafelyBeRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString image = dir.filePath("photo.png");
    QImage picture(1200, 600, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(image));
    const QString text = dir.filePath("notes.txt");
    ASSERT_TRUE(qvtest::writeFile(text, "first line\nsecond line\n"));
    const QString longText = dir.filePath("long.log");
    // Longer than the text head, so the preview has to cut it. Each `a` is one byte and one
    // character, which lets the last check compare the text's length with a byte limit.
    ASSERT_TRUE(qvtest::writeFile(longText, QByteArray(100'000, 'a')));
    const QString binary = dir.filePath("blob.txt");
    // The length is given explicitly because a plain C string would end at the NUL and leave just
    // `text`, which would preview as ordinary text. The 15 bytes are 4, the NUL and 10 more.
    ASSERT_TRUE(qvtest::writeFile(binary, QByteArray("text\0with a nul", 15)));
    const QString folder = dir.filePath("folder");
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString pipe = dir.filePath("pipe");
    // Opening a pipe for reading normally blocks until something writes to it, and nothing does
    // here. A preview that tried to read it would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString link = dir.filePath("link.txt");
    ASSERT_TRUE(QFile::link(text, link));
    const QString linkToPipe = dir.filePath("pipe-link");
    // Links are described as links, whatever they point to: this one must not lead to the pipe
    // being opened, and the one above must not show its target's text.
    ASSERT_TRUE(QFile::link(pipe, linkToPipe));

    using Kind = QuickLookPreview::Preview::Kind;
    struct Case {
        const char* name;
        QString path;
        Kind kind;
        QString kindText;  // empty: not checked
        bool hasSize;
    };
    const Case cases[] = {
        {"image", image, Kind::image, {}, true},
        {"text", text, Kind::text, {}, true},
        {"long text", longText, Kind::text, {}, true},
        {"text with a NUL byte", binary, Kind::facts, {}, true},
        {"folder", folder, Kind::facts, "Folder", false},
        {"pipe", pipe, Kind::facts, "Pipe", false},
        {"link to a text file", link, Kind::facts, "Symbolic link", false},
        {"link to a pipe", linkToPipe, Kind::facts, "Symbolic link", false},
        {"missing", dir.filePath("gone"), Kind::facts, "This item is no longer there.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto p = QuickLookPreview::preview(c.path, QSize(400, 300));
        EXPECT_EQ(p.kind, c.kind);
        EXPECT_EQ(p.name, QFileInfo(c.path).fileName());
        // Only the presence of a size is compared, not its wording; folders, pipes, links and
        // missing items have none.
        EXPECT_EQ(!p.size.isEmpty(), c.hasSize);
        if (!c.kindText.isEmpty()) {
            EXPECT_EQ(p.kindText, c.kindText);
        }
    }
    const auto shownImage = QuickLookPreview::preview(image, QSize(400, 300));
    // The picture is 1200 by 600. Fitting the width needs a factor of 1/3 and the height 1/2; the
    // smaller one applies, giving 400 by 200 inside the 400 by 300 box.
    EXPECT_EQ(shownImage.image.size(), QSize(400, 200)) << "scaled to fit, proportions kept";
    EXPECT_EQ(QuickLookPreview::preview(text, QSize(400, 300)).text, "first line\nsecond line\n");
    EXPECT_EQ(QuickLookPreview::preview(longText, QSize(400, 300)).text.size(), QuickLookPreview::kTextHeadBytes);
}

TEST(QuickLookPreviewTest, ArrowKeysStepAndSpaceCloses)
{
    QTemporaryDir dir;
    QStringList paths;
    // Each file contains its own name, so the text on show tells which item was read.
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        paths << dir.filePath(name);
        ASSERT_TRUE(qvtest::writeFile(paths.back(), name));
    }
    QuickLookPreview panel;
    // This test uses the real panel, a local captured by reference, so the registration is cleared
    // at the end before the panel goes out of scope.
    FileActions::setPanel([&panel] { return &panel; });
    FileActions::quickLook(paths);
    ASSERT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.currentIndex(), 0);
    // Each item is read in the background; only the newest reading is shown.
    EXPECT_TRUE(qvtest::waitUntil([&] { return panel.shown().text == "a.txt"; }));
    // Right and Down both step forward. They are pressed without waiting in between, taking the
    // index from 0 to 2, so the reading of `b.txt` may be overtaken and only `c.txt` is awaited.
    QTest::keyClick(&panel, Qt::Key_Right);
    QTest::keyClick(&panel, Qt::Key_Down);
    EXPECT_TRUE(qvtest::waitUntil([&] { return panel.shown().text == "c.txt"; }));
    QTest::keyClick(&panel, Qt::Key_Right);  // stays on the last item
    EXPECT_EQ(panel.currentIndex(), 2);
    QTest::keyClick(&panel, Qt::Key_Left);
    EXPECT_TRUE(qvtest::waitUntil([&] { return panel.shown().name == "b.txt"; }));
    QTest::keyClick(&panel, Qt::Key_Space);
    EXPECT_FALSE(panel.isVisible());

    // Asking again starts at the first item of the new list.
    FileActions::quickLook({paths.at(2)});
    // The closed panel is shown again by the new request, and its count of 1 shows that the old
    // three items were replaced, not added to.
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.count(), 1);
    EXPECT_TRUE(qvtest::waitUntil([&] { return panel.shown().name == "c.txt"; }));
    QTest::keyClick(&panel, Qt::Key_Escape);
    EXPECT_FALSE(panel.isVisible());
    // This test does not use the fixture, so it clears the shared registration and list itself.
    FileActions::setPanel({});
    QuickLookBroker::shared().paths.clear();
}

} // namespace

// Texts shown whole where there is room, at the three window sizes people
// use (1024×640, 1280×800, 1440×900), over a scan of a home: the sidebar's
// notes and review candidates, the Search screen's failure, the Review
// Cleanup sheet's rows, and the breadcrumb's folder name. What is checked is
// what the window draws (DrawnText), not what a label holds.

#include "ShellFixture.hpp"

#include "core/cleanup/CleanupQueue.hpp"
#include "core/foundation/FileNameCodec.hpp"
#include "core/foundation/Formatters.hpp"
#include "core/scan/ScanIndex.hpp"
#include "core/search/IndexNameSearch.hpp"
#include "core/search/SpotlightSearch.hpp"
#include "core/state/AppState.hpp"
#include "ui/charts/FoldersView.hpp"
#include "ui/charts/TopSizesView.hpp"
#include "ui/cleanup/CleanupReview.hpp"
#include "ui/search/SearchTab.hpp"
#include "ui/shell/MainWindow.hpp"
#include "ui/shell/QuitGuard.hpp"
#include "ui/shell/RootView.hpp"
#include "ui/shell/Sidebar.hpp"
#include "ui/shell/TopBar.hpp"
#include "ui/theme/Labels.hpp"

#include "support/DrawnText.hpp"
#include "support/FixtureTools.hpp"
#include "support/ModelTestAccess.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QMimeData>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

using namespace qv;
using qvtest::waitUntil;

namespace {

const QSize kWholeTextSizes[] = {{1024, 640}, {1280, 800}, {1440, 900}};

// Whether the window is one of the two larger sizes, where the sidebar has
// the room to keep its notes and titles on one line.
bool roomy(QSize size) { return size.width() >= 1280; }

// A home with what the review candidates are made of (a Maven repository, a
// Cursor state database, a Cargo crate cache, a Go build cache), a file with
// a 90-character name without spaces, a folder with a long name, and a Trash
// holding a copy.
void makeHome(const QString& home)
{
    qvtest::allocatedFile(home + "/.m2/repository/org/lib/lib-1.0.jar", 3'000'000);
    qvtest::allocatedFile(home + "/.config/Cursor/User/globalStorage/state.vscdb", 2'000'000);
    qvtest::allocatedFile(home + "/.cargo/registry/cache/index/crate-1.0.crate", 1'500'000);
    qvtest::allocatedFile(home + "/.cache/go-build/00/object-d", 1'200'000);
    qvtest::allocatedFile(home + "/Downloads/" + QString(90, QLatin1Char('x')) + ".iso", 4'000'000);
    qvtest::allocatedFile(home + "/Documents/report.pdf", 200'000);
    qvtest::writeFile(home + "/Documents/" + QString(130, QLatin1Char('n')) + "-quarterly-archive/notes.txt", "n");
    qvtest::writeFile(home + "/.local/share/Trash/files/report.pdf", "copy");
    qvtest::writeFile(home + "/.local/share/Trash/info/report.pdf.trashinfo",
                      "[Trash Info]\nPath=" + (home + "/Documents/report.pdf").toUtf8() + "\nDeletionDate=2026-01-01T10:00:00\n");
}

// The real model over the test's home: real scans and index, the name search
// with no locate tool (so, before any scan, no index to search).
struct HomeWindow {
    QString home = QDir::homePath();
    std::unique_ptr<AppState> state;
    QuitGuard guard;
    std::unique_ptr<MainWindow> window;

    HomeWindow()
    {
        makeHome(home);
        AppServices services;
        services.volumeProvider = [] { return std::vector<VolumeInfo>{}; };
        services.fullDiskAccessProbe = [] { return true; };
        services.nameSearch =
            std::make_shared<IndexNameSearch>(IndexNameSearch::newestIndexIn(SpotlightSearch::defaultIndexFolder()));
        state = std::make_unique<AppState>(std::move(services));
        window = std::make_unique<MainWindow>(*state, guard);
        window->show();
    }
    ~HomeWindow()
    {
        window.reset();
        state->shutDown();
    }

    void scan()
    {
        state->startScan(home);
        ASSERT_TRUE(waitUntil([&] { return state->session().scan() && !state->session().isScanning(); }, 60000));
        ASSERT_TRUE(waitUntil([&] { return state->analyses().visibleQuickWins().size() >= 4; }, 30000));
    }

    void resize(QSize size)
    {
        window->resize(size);
        qvtest::settleEvents();
    }

    Sidebar* sidebar() const { return window->findChild<Sidebar*>(); }

    // The Review Cleanup sheet, opened and shown; none if it does not show.
    CleanupReview* openReview()
    {
        state->cleanup().openReview();
        CleanupReview* sheet = nullptr;
        if (!waitUntil([&] {
                sheet = window->findChild<CleanupReview*>();
                return sheet && sheet->isVisible();
            })) {
            return nullptr;
        }
        qvtest::settleEvents();
        return sheet;
    }
};

// Lines a text wraps into at the width given, compared word for word: the
// drawn lines, joined with a space, give the text back (so no word was cut,
// none was left out).
void expectWholeInLines(const QStringList& drawn, const QString& text, const char* where)
{
    EXPECT_EQ(drawn.join(' '), text) << where << ": " << drawn.join(" | ").toStdString();
    for (const QString& line : drawn) {
        EXPECT_FALSE(line.contains(QChar(0x2026))) << where << ": " << line.toStdString();
    }
}

// The drawn lines of a widget that lie in its own rectangle: what is in view
// of that part.
QStringList drawnLines(QWidget* part)
{
    return qvtest::drawnText(part).inside(QRectF(part->rect())).lines();
}

} // namespace

// "Review first", the saved scan's age and every review candidate's title:
// whole on one line at 1280×800 and 1440×900; at 1024×640 wrapped at their
// spaces, never cut. Two candidates that begin alike stay apart.
TEST(WholeTexts, SidebarNotesAndCandidatesAtEachWindowSize)
{
    HomeWindow w;
    w.scan();
    qvtest::writable(*w.state).session().setViewingSavedScanFrom(QDateTime::currentDateTimeUtc().addSecs(-5 * 60));
    const std::vector<QuickWin> wins = w.state->analyses().visibleQuickWins();
    QStringList titles;
    for (const QuickWin& win : wins) {
        titles << win.title;
    }
    for (const char* expected : {"Maven repository", "Cursor state database", "Cargo crate cache",
                                 "Go module & build cache"}) {
        ASSERT_TRUE(titles.contains(expected)) << expected << " in " << titles.join(", ").toStdString();
    }

    for (const QSize size : kWholeTextSizes) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        w.resize(size);
        Sidebar* sidebar = w.sidebar();
        ASSERT_NE(sidebar, nullptr);
        sidebar->rebuild();
        qvtest::settleEvents();
        QWidget* content = sidebar->content();

        for (const char* name : {"reviewFirst", "currentViewCaption"}) {
            auto* note = content->findChild<QLabel*>(name);
            ASSERT_NE(note, nullptr) << name;
            const QString text = note->text();
            const QStringList lines = drawnLines(note);
            expectWholeInLines(lines, text, name);
            if (roomy(size)) {
                EXPECT_EQ(lines.size(), 1) << name;
                // On its heading's line.
                EXPECT_EQ(note->y(), 0) << name;
            }
        }
        EXPECT_EQ(content->findChild<QLabel*>("currentViewCaption")->text(), "saved 5 minutes ago");

        for (const QuickWin& win : wins) {
            auto* row = content->findChild<QAbstractButton*>("candidate:" + win.title);
            ASSERT_NE(row, nullptr) << win.title.toStdString();
            // Title lines, then the count; the size on a line of its own or
            // beside them.
            QStringList lines = drawnLines(row);
            const QString count = Sidebar::itemCountText(win.itemCount);
            const QString sizeText = ByteFormat::string(win.size);
            lines.removeAll(sizeText);
            for (QString& line : lines) {
                if (line.endsWith(sizeText)) {
                    line.chop(sizeText.size());
                }
            }
            ASSERT_FALSE(lines.isEmpty());
            EXPECT_EQ(lines.takeLast(), count) << win.title.toStdString();
            expectWholeInLines(lines, win.title, "candidate");
            if (roomy(size)) {
                EXPECT_EQ(lines.size(), 1) << win.title.toStdString();
            }
        }
    }
}

// With no scan and no locate tool, Search says so in full: the message wraps
// in the results pane and every line of it is drawn.
TEST(WholeTexts, SearchWithoutAnIndexShowsItsWholeMessage)
{
    HomeWindow w;
    w.state->setTab(AppTab::search);
    qvtest::settleEvents();
    w.state->search().setText(QStringLiteral("report"));
    w.state->search().runNow();
    ASSERT_TRUE(waitUntil([&] { return w.state->search().state() == SpotlightSearch::State::failed; }));
    for (const QSize size : kWholeTextSizes) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        w.resize(size);
        auto* tab = w.window->findChild<SearchTab*>();
        ASSERT_NE(tab, nullptr);
        EXPECT_EQ(tab->content(), SearchTab::Content::failure);
        auto* failure = tab->findChild<QLabel*>("searchFailure");
        ASSERT_NE(failure, nullptr);
        ASSERT_TRUE(failure->isVisible());
        EXPECT_EQ(failure->text(), IndexNameSearch::noIndexMessage());
        expectWholeInLines(drawnLines(failure), IndexNameSearch::noIndexMessage(), "search failure");
    }
}

namespace {

DiskNodePtr findNode(const DiskNodePtr& from, const QString& path)
{
    if (!from) {
        return nullptr;
    }
    if (from->path == path) {
        return from;
    }
    for (const DiskNodePtr& child : from->children) {
        if (path.startsWith(child->path + '/') || path == child->path) {
            return findNode(child, path);
        }
    }
    return nullptr;
}

// Stages an item the way the Explore screen does: select it, then "Stage for
// Cleanup".
void stage(AppState& state, const QString& path)
{
    const DiskNodePtr node = findNode(state.session().scan()->root, path);
    ASSERT_NE(node, nullptr) << path.toStdString();
    state.setTab(AppTab::scan);
    state.select(node);
    const size_t before = state.cleanup().items().size();
    state.stageSelection();
    ASSERT_TRUE(waitUntil([&] { return state.cleanup().items().size() == before + 1; }));
}

} // namespace

// Review Cleanup, opened in each window size: a 90-character name without
// spaces is cut in the middle, its size and its Remove button are drawn
// whole inside the list, and the list never scrolls sideways. A short name is
// drawn whole.
TEST(WholeTexts, ReviewRowsKeepTheirSizeAndRemoveButton)
{
    HomeWindow w;
    w.scan();
    const QString longName = QString(90, QLatin1Char('x')) + ".iso";
    stage(*w.state, w.home + "/Downloads/" + longName);
    stage(*w.state, w.home + "/Documents/report.pdf");
    for (const QSize size : kWholeTextSizes) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        w.resize(size);
        CleanupReview* sheet = w.openReview();
        ASSERT_NE(sheet, nullptr);
        auto* scroll = sheet->findChild<QScrollArea*>();
        ASSERT_NE(scroll, nullptr);
        EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
        QWidget* viewport = scroll->viewport();

        for (const CleanupItem& item : w.state->cleanup().items()) {
            QWidget* row = sheet->itemRow(item.id);
            ASSERT_NE(row, nullptr);
            auto* name = row->findChild<ElidingLabel*>("name");
            auto* sizeLabel = row->findChild<QLabel*>("size");
            auto* remove = row->findChild<QPushButton*>("remove");
            ASSERT_TRUE(name && sizeLabel && remove);
            // Each part lies wholly inside the list's visible width.
            for (QWidget* part : {static_cast<QWidget*>(name), static_cast<QWidget*>(sizeLabel),
                                  static_cast<QWidget*>(remove)}) {
                EXPECT_GE(part->mapTo(viewport, QPoint(0, 0)).x(), 0);
                EXPECT_LE(part->mapTo(viewport, QPoint(part->width(), 0)).x(), viewport->width());
            }
            EXPECT_EQ(drawnLines(sizeLabel), QStringList{CleanupReview::itemSizeText(item.allocatedSize)});
            EXPECT_EQ(drawnLines(remove), QStringList{"Remove"});
            const QStringList drawnName = drawnLines(name);
            ASSERT_EQ(drawnName.size(), 1);
            if (item.name == longName) {
                const QString shown = drawnName.front();
                EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
                EXPECT_TRUE(shown.startsWith("xxxx")) << shown.toStdString();
                EXPECT_TRUE(shown.endsWith("x.iso")) << shown.toStdString();
                EXPECT_EQ(name->text(), longName);
            } else {
                EXPECT_EQ(drawnName.front(), item.name);
            }
        }
        sheet->reject();
        ASSERT_TRUE(waitUntil([&] { return !w.window->findChild<CleanupReview*>(); }));
    }
}

// The breadcrumb cuts a long folder name in the middle with "…" (its start
// and its end show) and keeps a short one whole; the bar keeps its height.
TEST(WholeTexts, BreadcrumbCutsALongFolderNameInTheMiddle)
{
    HomeWindow w;
    w.scan();
    const QString longName = QString(130, QLatin1Char('n')) + "-quarterly-archive";
    for (const QSize size : kWholeTextSizes) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        w.resize(size);
        auto* bar = w.window->findChild<TopBar*>();
        ASSERT_NE(bar, nullptr);
        for (const QString& name : {longName, QStringLiteral("Documents")}) {
            const DiskNodePtr folder = findNode(w.state->session().scan()->root,
                                                name == longName ? w.home + "/Documents/" + longName
                                                                 : w.home + "/Documents");
            ASSERT_NE(folder, nullptr);
            w.state->setTab(AppTab::scan);
            w.state->navigate(folder, true);
            qvtest::settleEvents();
            EXPECT_EQ(bar->height(), TopBar::kHeight);
            EXPECT_EQ(bar->folderName()->text(), name);
            const QStringList drawn = drawnLines(bar->folderName());
            ASSERT_EQ(drawn.size(), 1);
            if (name == longName) {
                EXPECT_TRUE(drawn.front().contains(QChar(0x2026))) << drawn.front().toStdString();
                EXPECT_TRUE(drawn.front().startsWith("nnnn")) << drawn.front().toStdString();
                EXPECT_TRUE(drawn.front().endsWith("archive")) << drawn.front().toStdString();
            } else {
                EXPECT_EQ(drawn.front(), name);
            }
        }
    }
}

// A name holding a line feed is drawn on one line, the line feed shown as a
// mark, in Ranked Items, the Folders cards, the breadcrumb, the sidebar and
// the review list; the name itself keeps its exact bytes: in the model, in
// the copied path and in the staged item.
TEST(WholeTexts, ANameWithALineFeedIsDrawnOnOneLineAndKeptExact)
{
    HomeWindow w;
    const QString fileName = QStringLiteral("line\nbreak.txt");
    const QString folderName = QStringLiteral("two\nlines");
    const QString shownFile = FileNameCodec::displayable(fileName);
    const QString shownFolder = FileNameCodec::displayable(folderName);
    EXPECT_EQ(shownFile, QStringLiteral("line\u23CEbreak.txt"));
    qvtest::allocatedFile(w.home + "/Documents/" + fileName, 2'500'000);
    qvtest::allocatedFile(w.home + "/" + folderName + "/inside.bin", 6'000'000);
    w.scan();
    w.resize({1280, 800});
    const DiskNodePtr file = findNode(w.state->session().scan()->root, w.home + "/Documents/" + fileName);
    const DiskNodePtr folder = findNode(w.state->session().scan()->root, w.home + "/" + folderName);
    ASSERT_TRUE(file && folder);
    EXPECT_EQ(file->name, fileName);

    const auto expectOneLine = [](const QStringList& drawn, const QString& shown, const char* where) {
        EXPECT_TRUE(drawn.contains(shown)) << where << ": " << drawn.join(" | ").toStdString();
        for (const QString& line : drawn) {
            EXPECT_FALSE(line.contains('\n')) << where;
            EXPECT_NE(line, "line") << where;
            EXPECT_NE(line, "lines") << where;
        }
    };

    // Ranked Items of Documents.
    w.state->setTab(AppTab::scan);
    w.state->chooseChart(Visualization::topSizes);
    w.state->navigate(findNode(w.state->session().scan()->root, w.home + "/Documents"), true);
    ASSERT_TRUE(waitUntil([&] {
        auto* ranked = w.window->findChild<TopSizesView*>();
        return ranked && ranked->isVisible() && qvtest::drawnText(ranked).contains(shownFile);
    }));
    expectOneLine(qvtest::drawnText(w.window->findChild<TopSizesView*>()).lines(), shownFile, "ranked items");

    // The Folders cards of the home.
    w.state->chooseChart(Visualization::folders);
    w.state->navigate(w.state->session().scan()->root, true);
    ASSERT_TRUE(waitUntil([&] {
        auto* cards = w.window->findChild<FoldersView*>();
        return cards && cards->isVisible() && qvtest::drawnText(cards).contains(shownFolder);
    }));
    expectOneLine(qvtest::drawnText(w.window->findChild<FoldersView*>()).lines(), shownFolder, "folders");

    // Inside that folder: the breadcrumb and the sidebar's current view.
    w.state->navigate(folder, true);
    w.sidebar()->rebuild();
    qvtest::settleEvents();
    auto* bar = w.window->findChild<TopBar*>();
    EXPECT_EQ(bar->folderName()->text(), folderName);
    expectOneLine(drawnLines(bar->folderName()), shownFolder, "breadcrumb");
    auto* current = w.sidebar()->content()->findChild<ElidingLabel*>("currentViewName");
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->text(), folderName);
    expectOneLine(drawnLines(current), shownFolder, "current view");

    // The inspector's path shows the mark where the name has its line feed,
    // and copies the exact path.
    PathText* inspectorPath = nullptr;
    for (PathText* path : w.window->findChildren<PathText*>("inspectorPath")) {
        if (path->isVisible()) {
            inspectorPath = path;
        }
    }
    ASSERT_NE(inspectorPath, nullptr);
    EXPECT_EQ(inspectorPath->toPlainText(), FileNameCodec::displayable(folder->path));
    EXPECT_EQ(inspectorPath->path(), folder->path);
    inspectorPath->selectAll();
    inspectorPath->copy();
    // As text, the one bash word of its bytes (pasted, a line feed ends no
    // command); as a file URI, its exact bytes.
    const QMimeData* copiedPath = QApplication::clipboard()->mimeData();
    ASSERT_NE(copiedPath, nullptr);
    EXPECT_EQ(copiedPath->text(), FileNameCodec::bashWord(folder->path));
    EXPECT_EQ(FileNameCodec::pathFromFileURL(QString::fromLatin1(copiedPath->data("text/uri-list").chopped(2))),
              folder->path);

    // Copied ("Copy Path" of the current view) and staged with its exact
    // bytes; drawn on one line in the review.
    QString copied;
    w.state->setPasteboardWriter([&copied](const QString& text) { copied = text; });
    auto* copy = qvtest::findButton<QPushButton>(w.sidebar()->content(),
                                                 [](const QPushButton& b) { return b.text() == "Copy Path"; });
    ASSERT_NE(copy, nullptr);
    copy->click();
    EXPECT_EQ(FileNameCodec::encode(copied), (w.home + "/").toUtf8() + "two\nlines");
    stage(*w.state, w.home + "/Documents/" + fileName);
    const CleanupItem staged = w.state->cleanup().items().back();
    EXPECT_EQ(staged.name, fileName);
    EXPECT_EQ(FileNameCodec::encode(staged.path), (w.home + "/Documents/").toUtf8() + "line\nbreak.txt");
    CleanupReview* sheet = w.openReview();
    ASSERT_NE(sheet, nullptr);
    QWidget* row = sheet->itemRow(staged.id);
    expectOneLine(drawnLines(row->findChild<ElidingLabel*>("name")), shownFile, "review");
    auto* path = row->findChild<PathText*>("path");
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->toPlainText(), FileNameCodec::displayable(staged.path));
    sheet->reject();
}

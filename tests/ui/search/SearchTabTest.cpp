/*
 * Drives the search screen over a scripted name search and checks that its widgets and the search
 * model stay in step. SearchScreen joins a fake engine, the model and a shown tab: a test sets the
 * engine's answer, runs a search, waits for its state to settle and reads the tab. Results come
 * later, so their checks sit behind waitUntil, while effects due at once are checked straight
 * after the call. The last two tests build their own tab, one on the application state and one on
 * a real cleanup queue.
 */
#include "ui/search/SearchTab.hpp"

#include "core/cleanup/CleanupQueue.hpp"
#include "core/state/AppState.hpp"

#include "core/search/FakeNameSearch.hpp"
#include "core/search/SpotlightSearch.hpp"
#include "support/TestSupport.hpp"
#include "ui/search/SearchPreview.hpp"
#include "ui/search/SearchResultsModel.hpp"
#include "ui/theme/QVButton.hpp"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using qv::SearchTab;
using qv::SpotlightSearch;
using Content = qv::SearchTab::Content;
using State = qv::SpotlightSearch::State;

namespace {

// Member order matters: the engine must exist before the search built from it. The tab comes last
// so that it is destroyed first, while the model it refers to and the lists its callbacks write to
// are still alive.
struct SearchScreen {
    std::shared_ptr<qvtest::FakeNameSearch> engine = std::make_shared<qvtest::FakeNameSearch>();
    SpotlightSearch search{engine};
    QStringList revealed;
    QList<QStringList> looked;
    std::vector<qv::CleanupItem> staged;
    std::unique_ptr<SearchTab> tab;

    // The callbacks capture this, so the object must stay where it was built. The tab is shown
    // because isVisible() is false for every child of a hidden window.
    SearchScreen()
    {
        qv::SearchTabActions actions;
        actions.reveal = [this](const QString& path) { revealed << path; };
        actions.quickLook = [this](const QStringList& paths) { looked << paths; };
        actions.stage = [this](const qv::CleanupItem& item) { staged.push_back(item); };
        tab = std::make_unique<SearchTab>(search, actions);
        tab->resize(1000, 700);
        tab->show();
    }

    // The hits are copied into the callback and returned whatever the request asks, so a query
    // need not match the paths it brings back. A later call replaces the answer for later
    // searches.
    void answer(std::vector<qv::SearchHit> hits)
    {
        engine->setAnswer([hits](const qv::NameSearchRequest&) { return hits; });
    }

    // runNow() skips the typing pause. A failed run also returns true, so a test that needs
    // results must check for them itself.
    bool searchNow(const QString& text)
    {
        search.setText(text);
        search.runNow();
        return qvtest::waitUntil([&] { return search.state() == State::finished || search.state() == State::failed; });
    }

    // Delivers the press straight to the list before returning, so no keyboard focus or active
    // window is needed.
    void sendKey(int key)
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(tab->resultsList(), &press);
    }
};

} // namespace

TEST(SearchTab, AreaUnderTheHeaderFollowsTheSearch)
{
    SearchScreen s;
    EXPECT_EQ(s.tab->content(), Content::hint);
    // One letter, one letter among blanks and blanks alone all leave the hint up, while the two
    // letters "zq" below replace it: surrounding blanks do not count towards the length.
    for (const QString& text : {QStringLiteral("a"), QStringLiteral(" a\t"), QStringLiteral("  ")}) {
        s.search.setText(text);
        EXPECT_EQ(s.tab->content(), Content::hint) << text.toStdString();
    }

    // Holding the answer back keeps the search unfinished, so the screens before it can be checked
    // without a race.
    s.engine->hold();
    s.search.setText(QStringLiteral("zq"));
    EXPECT_EQ(s.tab->content(), Content::results) << "waiting for the pause is not 'no matches'";
    s.search.runNow();
    EXPECT_EQ(s.tab->content(), Content::results);
    EXPECT_TRUE(s.tab->busyIndicator()->isVisible());
    EXPECT_EQ(s.tab->resultsModel()->rowCount(), 0);

    s.engine->release(1);
    ASSERT_TRUE(qvtest::waitUntil([&] { return s.search.state() == State::finished; }));
    EXPECT_EQ(s.tab->content(), Content::noMatches);
    EXPECT_FALSE(s.tab->busyIndicator()->isVisible());

    // No runNow() this time: the search has to start by itself once the typing pause is over.
    s.search.setText(QStringLiteral("zqx"));
    EXPECT_EQ(s.tab->content(), Content::results) << "an older empty answer is not this text's";
    s.engine->release(2);
    ASSERT_TRUE(qvtest::waitUntil([&] { return s.search.state() == State::finished; }));
    EXPECT_EQ(s.tab->content(), Content::noMatches);
}

TEST(SearchTab, FailureShowsItsMessageNotNoMatches)
{
    SearchScreen s;
    // The return type must be written out: a lambda that only throws would be deduced to return
    // void.
    s.engine->setAnswer([](const qv::NameSearchRequest&) -> std::vector<qv::SearchHit> {
        throw qv::NameSearchError(QStringLiteral("No scan to search yet."));
    });
    ASSERT_TRUE(s.searchNow(QStringLiteral("report")));
    EXPECT_EQ(s.tab->content(), Content::failure);
    EXPECT_FALSE(s.tab->busyIndicator()->isVisible());
    const auto labels = s.tab->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel* l) {
        return l->isVisible() && l->text() == QStringLiteral("No scan to search yet.");
    }));
}

TEST(SearchTab, FieldAndScopePickerWriteTheModel)
{
    SearchScreen s;
    QLineEdit* field = s.tab->searchField();
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Search indexed file names…"));
    field->setFocus();
    // The leading dash must reach the model as plain text. The setText() further down checks the
    // other direction, from model to field.
    QTest::keyClicks(field, "-rf notes");
    EXPECT_EQ(s.search.text(), QStringLiteral("-rf notes"));
    s.search.setText(QStringLiteral("other"));
    EXPECT_EQ(field->text(), QStringLiteral("other"));

    QList<QAbstractButton*> buttons = s.tab->scopeButtons()->buttons();
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons[0]->text(), QStringLiteral("Home"));
    EXPECT_EQ(buttons[1]->text(), QStringLiteral("This Computer"));
    EXPECT_TRUE(buttons[0]->isChecked());
    buttons[1]->click();
    EXPECT_EQ(s.search.scope(), qv::SearchScope::everywhere);
    ASSERT_TRUE(qvtest::waitUntil([&] { return s.search.state() == State::finished; }));
    // Both texts were set within the typing pause, so neither had been sent when the scope button
    // was clicked. One request in all means the pending run was dropped, not sent as well.
    EXPECT_EQ(s.engine->requestCount(), 1u) << "the scope's run replaces the pending one";
}

TEST(SearchTab, SelectionIsKeptByPathAcrossNewResults)
{
    SearchScreen s;
    s.answer({qvtest::hit("/home/u/big.mov", 900), qvtest::hit("/home/u/small.txt", 10)});
    ASSERT_TRUE(s.searchNow(QStringLiteral("mo")));
    ASSERT_EQ(s.tab->resultsModel()->rowCount(), 2);

    // Clicking a row selects its hit.
    QListView* list = s.tab->resultsList();
    list->selectionModel()->setCurrentIndex(s.tab->resultsModel()->index(1), QItemSelectionModel::ClearAndSelect);
    ASSERT_TRUE(s.tab->selection().has_value());
    EXPECT_EQ(s.tab->selection()->path, QStringLiteral("/home/u/small.txt"));
    EXPECT_TRUE(s.tab->preview()->showsHit());

    // New results with the same path: kept, with the new values.
    qv::SearchHit grown = qvtest::hit("/home/u/small.txt", 5000);
    grown.modified = QDateTime::currentDateTimeUtc().addDays(-3);
    // The order is swapped, so small.txt moves from row 1 to row 0. A selection kept by row number
    // would now point at big.mov.
    s.answer({grown, qvtest::hit("/home/u/big.mov", 900)});
    s.search.refresh();
    // The first result had size 900 before, so 5000 can only come from the new answer.
    ASSERT_TRUE(qvtest::waitUntil([&] { return s.search.results().front().size == 5000; }));
    ASSERT_TRUE(s.tab->selection().has_value());
    EXPECT_EQ(s.tab->selection()->size, 5000);
    // Sizes use decimal units: 5000 bytes are 5 KB, where units of 1024 would give about 4.9.
    EXPECT_EQ(s.tab->preview()->sizeLabel()->text(), QStringLiteral("5 KB"));
    EXPECT_TRUE(s.tab->preview()->modifiedLabel()->isVisible());
    EXPECT_TRUE(s.tab->preview()->modifiedLabel()->text().startsWith(QStringLiteral("Modified ")));
    EXPECT_EQ(list->selectionModel()->currentIndex().row(), 0);

    // New results without it: the preview empties.
    s.answer({qvtest::hit("/home/u/big.mov", 900)});
    s.search.refresh();
    ASSERT_TRUE(qvtest::waitUntil([&] { return s.search.results().size() == 1; }));
    EXPECT_FALSE(s.tab->selection().has_value());
    EXPECT_FALSE(s.tab->preview()->showsHit());
    EXPECT_EQ(s.tab->preview()->emptyLabel()->text(), QStringLiteral("Select a result"));
}

TEST(SearchTab, TextOrScopeChangeClearsTheSelectionAtOnce)
{
    SearchScreen s;
    s.answer({qvtest::hit("/home/u/notes.txt", 10)});
    ASSERT_TRUE(s.searchNow(QStringLiteral("notes")));
    s.tab->selectPath(QStringLiteral("/home/u/notes.txt"));
    ASSERT_TRUE(s.tab->selection().has_value());
    // Nothing waits between this call and the check, so the selection must be cleared inside
    // setText() and not when new results arrive.
    s.search.setText(QStringLiteral("notes2"));
    EXPECT_FALSE(s.tab->selection().has_value());
    EXPECT_EQ(s.tab->resultsModel()->rowCount(), 1) << "old results stay listed until new ones arrive";

    // The fake gives the same hit for "notes2", so the path can be selected again for the scope's
    // turn.
    ASSERT_TRUE(qvtest::waitUntil([&] { return s.search.state() == State::finished; }));
    s.tab->selectPath(QStringLiteral("/home/u/notes.txt"));
    ASSERT_TRUE(s.tab->selection().has_value());
    s.search.setScope(qv::SearchScope::everywhere);
    EXPECT_FALSE(s.tab->selection().has_value());
}

TEST(SearchTab, SpaceAndReturnActOnlyOnASelection)
{
    SearchScreen s;
    s.answer({qvtest::hit("/home/u/a.txt", 10)});
    ASSERT_TRUE(s.searchNow(QStringLiteral("a.")));
    // Without a selection the keys go on to the list (which may select its current row).
    s.sendKey(Qt::Key_Space);
    EXPECT_TRUE(s.looked.isEmpty());
    // Space may have made the list select its current row, so the selection is dropped before
    // Return is tried.
    s.tab->selectPath(QString());
    s.sendKey(Qt::Key_Return);
    EXPECT_TRUE(s.revealed.isEmpty());

    s.tab->selectPath(QStringLiteral("/home/u/a.txt"));
    s.sendKey(Qt::Key_Space);
    s.sendKey(Qt::Key_Return);
    EXPECT_TRUE(s.tab->selection().has_value()) << "the keys act; they do not change the selection";
    EXPECT_EQ(s.looked, QList<QStringList>{QStringList{"/home/u/a.txt"}});
    EXPECT_EQ(s.revealed, QStringList{"/home/u/a.txt"});
}

TEST(SearchTab, StageHandsOverTheMeasuredItem)
{
    QTemporaryDir temp;
    const QString sparse = temp.filePath("vm.img");
    // The file is 256 MiB long but has next to no blocks on disk, so its length and its allocated
    // size cannot be mistaken for each other in the checks below.
    ASSERT_TRUE(qvtest::makeSparseFile(sparse, 256LL * 1024 * 1024));
    const QString folder = temp.filePath("Build");
    ASSERT_TRUE(qvtest::writeFile(folder + "/out.o", QByteArray(100000, 'o')));
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(sparse).constData(), &st), 0);
    // st_blocks counts units of 512 bytes, whatever the block size of the file system.
    const qint64 sparseBlocks = qint64(st.st_blocks) * 512;

    SearchScreen s;
    // The folder's hit carries size 0, so a staged size above 0 has to come from measuring it.
    s.answer({qvtest::hit(sparse, 256LL * 1024 * 1024), qvtest::hit(folder, 0, /*directory=*/true)});
    ASSERT_TRUE(s.searchNow(QStringLiteral("vm")));

    QSignalSpy handed(s.tab.get(), &SearchTab::stageHandedOver);
    s.tab->selectPath(sparse);
    s.tab->preview()->stageButton()->click();
    // Staging finishes later. Waiting for the first handover before starting the second fixes the
    // order of staged[0] and staged[1].
    ASSERT_TRUE(qvtest::waitUntil([&] { return handed.count() == 1; }));
    s.tab->selectPath(folder);
    s.tab->preview()->stageButton()->click();
    ASSERT_TRUE(qvtest::waitUntil([&] { return handed.count() == 2; }));

    ASSERT_EQ(s.staged.size(), 2u);
    EXPECT_EQ(s.staged[0].path, sparse);
    EXPECT_EQ(s.staged[0].allocatedSize, sparseBlocks);
    EXPECT_EQ(s.staged[0].kind, qv::CleanupItem::Kind::file);
    EXPECT_EQ(s.staged[0].reason, QStringLiteral("Staged from search"));
    EXPECT_TRUE(s.staged[0].identity.has_value());
    EXPECT_EQ(s.staged[1].kind, qv::CleanupItem::Kind::folder);
    EXPECT_GT(s.staged[1].allocatedSize, 0) << "a folder found without a scan is measured";
}

TEST(SearchTab, RowsShowNameParentAndAccessibleLabel)
{
    SearchScreen s;
    s.answer({qvtest::hit("/home/u/docs/report.pdf", 1500, false), qvtest::hit("/home/u/docs", 0, true)});
    ASSERT_TRUE(s.searchNow(QStringLiteral("re")));
    const QModelIndex first = s.tab->resultsModel()->index(0);
    EXPECT_EQ(first.data(Qt::AccessibleTextRole).toString(), QStringLiteral("report.pdf, /home/u/docs/report.pdf"));
    EXPECT_EQ(qv::SearchRowDelegate::parentPath(QStringLiteral("/home/u/docs/report.pdf")), QStringLiteral("/home/u/docs"));
    // Cutting "/etc" at its last slash would leave an empty string, so the root needs a case of
    // its own.
    EXPECT_EQ(qv::SearchRowDelegate::parentPath(QStringLiteral("/etc")), QStringLiteral("/"));
    // Painting a row must not need anything but the hit.
    QPixmap canvas(400, 60);
    // Declared after the pixmap so that it is destroyed first: a painter must not outlive what it
    // paints on.
    QPainter painter(&canvas);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 400, 44);
    option.widget = s.tab->resultsList();
    s.tab->resultsList()->itemDelegate()->paint(&painter, option, first);
    SUCCEED();
}

TEST(SearchTab, ComingBackToTheScreenStartsWithoutASelection)
{
    SearchScreen s;
    s.answer({qvtest::hit("/home/u/kept.txt", 10)});
    ASSERT_TRUE(s.searchNow(QStringLiteral("kept")));
    s.tab->selectPath(QStringLiteral("/home/u/kept.txt"));
    ASSERT_TRUE(s.tab->preview()->showsHit());
    // Hiding and showing the tab stands for leaving the screen and coming back.
    s.tab->hide();
    s.tab->show();
    EXPECT_FALSE(s.tab->selection().has_value());
    EXPECT_FALSE(s.tab->preview()->showsHit());
    EXPECT_EQ(s.tab->resultsModel()->rowCount(), 1) << "the search and its results outlive the screen";
    EXPECT_EQ(s.tab->searchField()->text(), QStringLiteral("kept"));
}

TEST(SearchTab, EveryFocusRequestOfTheModelFocusesTheField)
{
    qv::AppState state;
    SearchTab tab(state, {});
    tab.show();
    QApplication::setActiveWindow(&tab);
    // A widget has focus only in the active window, and activation can take a few turns of the
    // event loop.
    ASSERT_TRUE(qvtest::waitUntil([&] { return tab.isActiveWindow(); }));
    QAbstractButton* elsewhere = tab.scopeButtons()->buttons().first();
    elsewhere->setFocus();
    ASSERT_FALSE(tab.searchField()->hasFocus());
    state.showSearch();
    EXPECT_TRUE(tab.searchField()->hasFocus());
    EXPECT_EQ(state.shell().tab(), qv::AppTab::search);
    // The search tab is already current now, so the second request changes no tab. The field must
    // still take the focus back, which a reaction to tab changes alone would miss.
    elsewhere->setFocus();
    ASSERT_FALSE(tab.searchField()->hasFocus());
    state.showSearch();
    EXPECT_TRUE(tab.searchField()->hasFocus());
}

TEST(SearchTab, StagingIntoTheReviewQueueAddsOnceAndReportsRefusals)
{
    QTemporaryDir temp;
    const QString journal = temp.filePath("CleanupHistory");
    qv::CleanupQueue queue(journal);
    const QString file = QDir::homePath() + "/Downloads/old-installer.iso";
    ASSERT_TRUE(qvtest::writeFile(file, QByteArray(70000, 'i')));

    auto engine = std::make_shared<qvtest::FakeNameSearch>();
    engine->setAnswer([file](const qv::NameSearchRequest&) {
        return std::vector<qv::SearchHit>{qvtest::hit(file, 70000), qvtest::hit("/etc/passwd", 2000)};
    });
    SpotlightSearch search(engine);
    qv::SearchTabActions actions;
    actions.stage = [&queue](const qv::CleanupItem& item) { queue.stage(item); };
    SearchTab tab(search, actions);
    QSignalSpy handed(&tab, &SearchTab::stageHandedOver);
    search.setText(QStringLiteral("ss"));
    search.runNow();
    ASSERT_TRUE(qvtest::waitUntil([&] { return search.state() == State::finished; }));

    tab.selectPath(file);
    // Two calls without a wait between them: both are handed over, so the count reaches 2, but the
    // queue keeps one item for the path.
    tab.stageSelection();
    tab.stageSelection();
    ASSERT_TRUE(qvtest::waitUntil([&] { return handed.count() == 2; }));
    ASSERT_EQ(queue.items().size(), 1u) << "the same hit is staged once";
    EXPECT_EQ(queue.items()[0].path, file);
    EXPECT_EQ(queue.items()[0].reason, QStringLiteral("Staged from search"));

    tab.selectPath(QStringLiteral("/etc/passwd"));
    tab.stageSelection();
    // The signal is sent for a refused item too. It tells that the item was handed over, not that
    // it was accepted; the refusal is read from the queue's lastError().
    ASSERT_TRUE(qvtest::waitUntil([&] { return handed.count() == 3; }));
    EXPECT_EQ(queue.items().size(), 1u);
    ASSERT_TRUE(queue.lastError().has_value());
    EXPECT_TRUE(queue.lastError()->startsWith(QStringLiteral("passwd: "))) << queue.lastError()->toStdString();
}

// A folder or file whose name is 200 characters long, or holds a line feed,
// on the screens that show one name large: Saved Comparisons, the search
// preview and the Quick Look panel. At each window size, in each theme, the
// name is cut in the middle on its lines, a path wraps anywhere, and every
// figure and button stays inside the window or the screen.

#include "core/comparison/SnapshotStore.hpp"
#include "core/foundation/FileNameCodec.hpp"
#include "core/search/SpotlightSearch.hpp"
#include "core/state/AppState.hpp"
#include "ui/comparison/SavedComparisonsTab.hpp"
#include "ui/search/SearchPreview.hpp"
#include "ui/search/SearchTab.hpp"
#include "ui/shell/MainWindow.hpp"
#include "ui/shell/QuickLookPreview.hpp"
#include "ui/shell/QuorvaneApp.hpp"
#include "ui/theme/Labels.hpp"
#include "ui/theme/QVButton.hpp"

#include "support/DrawnText.hpp"
#include "support/FixtureTools.hpp"
#include "support/ShownApp.hpp"
#include "support/TestSupport.hpp"
#include "support/WidgetFinders.hpp"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

using namespace qv;
using namespace qvtest;

namespace {

const QSize kLongNameSizes[] = {{1024, 640}, {1280, 800}, {1440, 900}};

const struct LongNameCase {
    const char* what;
    QString name;
} kLongNames[] = {
    {"200 characters", QString(100, QLatin1Char('c')) + QString(100, QLatin1Char('z'))},
    {"a line feed", QStringLiteral("first line\nsecond line")},
};

// A home with its Trash, holding a folder of that name with a file of that
// name inside.
QString buildLongNameHome(const QString& name)
{
    const QString home = QDir::homePath();
    writeFile(home + "/.local/share/Trash/files/old.txt", QByteArray(3000, 't'));
    const QString folder = home + "/Archive/" + name;
    writeFile(folder + "/" + name, QByteArray(90'000, '\0'));  // no text: the panel shows its facts
    writeFile(folder + "/notes.txt", QByteArray(20'000, 'n'));
    return folder;
}

QRect placeInWindow(const QWidget* w)
{
    return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size());
}

// Wholly inside the visible part of the scroll area and of the window.
void expectLongNameInView(const QWidget* w, const QScrollArea* area, const std::string& what)
{
    ASSERT_TRUE(w->isVisible()) << what;
    const QRect shown = placeInWindow(w);
    EXPECT_TRUE(w->window()->rect().contains(shown)) << what << " right edge " << shown.right();
    if (area) {
        EXPECT_LE(shown.right(), placeInWindow(area->viewport()).right()) << what;
        EXPECT_GE(shown.left(), placeInWindow(area->viewport()).left()) << what;
    }
}

// The one line of a name cut in the middle: its start and its end shown,
// line feeds as marks.
void expectNameCutInTheMiddle(const QStringList& lines, const QString& name, const std::string& what)
{
    const QString shown = lines.join(QString());
    const QString whole = FileNameCodec::displayable(name);
    EXPECT_FALSE(shown.contains(QLatin1Char('\n'))) << what;
    if (shown == whole) {
        return;
    }
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << what;
    EXPECT_TRUE(shown.startsWith(whole.left(4))) << what << ": " << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(whole.right(4))) << what << ": " << shown.toStdString();
}

} // namespace

// The card of a comparison point: its name on one line cut in the middle,
// its size beside it whole, its path wrapped anywhere, its buttons and the
// "Comparison point saved for …" notice in view.
TEST(LongNamesInView, SavedComparisonsKeepsTheSizePathAndButtonsInView)
{
    for (const LongNameCase& c : kLongNames) {
        SCOPED_TRACE(c.what);
        const QString folder = buildLongNameHome(c.name);
        for (const char* theme : {"paper", "slate"}) {
            SCOPED_TRACE(theme);
            ShownApp a(theme, QSize(1280, 800));
            ASSERT_TRUE(a.scan(folder));
            a.state().captureSnapshot();
            ASSERT_TRUE(waitUntil([&] { return a.state().snapshots().lastNotice().has_value(); }));
            auto* tab = a.window->findChild<SavedComparisonsTab*>();
            ASSERT_NE(tab, nullptr);
            for (const QSize size : kLongNameSizes) {
                const std::string at = std::to_string(size.width()) + "x" + std::to_string(size.height());
                a.window->resize(size);
                settleEvents();
                ASSERT_EQ(a.window->size(), size);
                auto* area = tab->findChild<QScrollArea*>();
                ASSERT_NE(area, nullptr);
                EXPECT_LE(tab->listContent()->width(), area->viewport()->width()) << at << ": no page wider than the window";

                auto* name = tab->findChild<ElidingLabel*>("comparisonName");
                ASSERT_NE(name, nullptr) << at;
                expectLongNameInView(name, area, at + " name");
                expectNameCutInTheMiddle({name->shownText()}, c.name, at);
                auto* figure = tab->findChild<QLabel*>("comparisonSize");
                ASSERT_NE(figure, nullptr) << at;
                expectLongNameInView(figure, area, at + " size");
                EXPECT_EQ(drawnText(figure).lines(), QStringList{figure->text()}) << at;
                EXPECT_TRUE(figure->text().endsWith(" KB")) << figure->text().toStdString();
                auto* path = tab->findChild<PathText*>("comparisonPath");
                ASSERT_NE(path, nullptr) << at;
                expectLongNameInView(path, area, at + " path");
                EXPECT_EQ(path->path(), folder);
                EXPECT_EQ(path->text(), FileNameCodec::displayable(folder)) << "one piece, line feeds as marks";
                EXPECT_GE(path->height(), path->heightForWidth(path->width())) << at << ": every line of the path";
                for (const QString& title : {QStringLiteral("Compare with current scan"), QStringLiteral("Delete")}) {
                    QPushButton* button = buttonWithText(*tab, title);
                    ASSERT_NE(button, nullptr) << at;
                    expectLongNameInView(button, area, at + " " + title.toStdString());
                }
                WrapAnywhereText* notice = nullptr;
                for (WrapAnywhereText* text : tab->findChildren<WrapAnywhereText*>()) {
                    notice = text->text().startsWith("Comparison point saved for ") ? text : notice;
                }
                ASSERT_NE(notice, nullptr) << at;
                expectLongNameInView(notice, nullptr, at + " notice");
                EXPECT_EQ(notice->text(),
                          "Comparison point saved for " + FileNameCodec::displayable(folder.section('/', -1)) + ".");
                EXPECT_GE(notice->height(), notice->heightForWidth(notice->width())) << at << ": the whole notice";
            }
        }
    }
}

// The search preview of a hit of that name: the name on at most two lines
// cut in the middle, the path wrapped, the size and the Reveal, Quick Look
// and Stage buttons inside the window; Quick Look opens a panel inside the
// screen's free area that cuts the title in the middle and shows the name
// whole on its lines.
TEST(LongNamesInView, SearchPreviewAndQuickLookKeepTheNameAndButtonsInView)
{
    for (const LongNameCase& c : kLongNames) {
        SCOPED_TRACE(c.what);
        const QString folder = buildLongNameHome(c.name);
        const QString file = folder + "/" + c.name;
        for (const char* theme : {"paper", "slate"}) {
            SCOPED_TRACE(theme);
            ShownApp a(theme, QSize(1280, 800));
            ASSERT_TRUE(a.scan(QDir::homePath()));
            a.state().setTab(AppTab::search);
            a.state().search().setText(c.name.left(10));
            ASSERT_TRUE(waitUntil([&] {
                const auto& hits = a.state().search().results();
                return !a.state().search().isSearching() &&
                       std::any_of(hits.begin(), hits.end(), [&](const SearchHit& h) { return h.path == file; });
            }));
            auto* search = a.window->findChild<SearchTab*>();
            ASSERT_NE(search, nullptr);
            search->selectPath(file);
            SearchPreview* preview = search->preview();
            ASSERT_TRUE(preview->showsHit());
            for (const QSize size : kLongNameSizes) {
                const std::string at = std::to_string(size.width()) + "x" + std::to_string(size.height());
                a.window->resize(size);
                settleEvents();
                auto* area = preview->findChild<QScrollArea*>();
                ASSERT_NE(area, nullptr);
                ElidingLabel* name = preview->nameLabel();
                expectLongNameInView(name, area, at + " name");
                const QStringList lines = name->shownLines(name->contentsRect().width());
                EXPECT_LE(lines.size(), 2) << at;
                EXPECT_GE(name->height(), int(lines.size()) * name->fontMetrics().lineSpacing()) << at;
                expectNameCutInTheMiddle(lines, c.name, at);
                expectLongNameInView(preview->sizeLabel(), area, at + " size");
                EXPECT_EQ(preview->sizeLabel()->text(), "90 KB");
                expectLongNameInView(preview->pathLabel(), area, at + " path");
                EXPECT_GE(preview->pathLabel()->height(),
                          preview->pathLabel()->heightForWidth(preview->pathLabel()->width())) << at;
                for (QVButton* button : {static_cast<QVButton*>(preview->revealButton()),
                                         static_cast<QVButton*>(preview->quickLookButton()),
                                         static_cast<QVButton*>(preview->stageButton())}) {
                    expectLongNameInView(button, area, at + " " + button->text().toStdString());
                    EXPECT_EQ(drawnText(button).lines(), QStringList{button->text()}) << at;
                }
            }

            a.window->activateWindow();
            preview->quickLookButton()->click();
            QuickLookPreview* panel = QuickLookPreview::shared();
            ASSERT_TRUE(waitUntil([&] { return panel->isVisible() && panel->shown().name == c.name; }));
            settleEvents();
            const QRect screen = panel->screen()->availableGeometry();
            EXPECT_TRUE(screen.contains(panel->frameGeometry())) << "inside the screen's free area";
            EXPECT_LE(panel->width(), QuickLookPreview::kPreferredSize.width()) << "its width never follows the name";
            auto* title = panel->findChild<ElidingLabel*>("quickLookTitle");
            ASSERT_NE(title, nullptr);
            EXPECT_TRUE(QRect(QPoint(0, 0), panel->size()).contains(QRect(title->mapTo(panel, QPoint(0, 0)),
                                                                          title->size())));
            expectNameCutInTheMiddle({title->shownText()}, c.name, "panel title");
            auto* facts = panel->findChild<ElidingLabel*>("quickLookName");
            ASSERT_NE(facts, nullptr);
            const QStringList factLines = facts->shownLines(facts->contentsRect().width());
            EXPECT_EQ(factLines.join(QString()), FileNameCodec::displayable(c.name)) << "the whole name on its lines";
            EXPECT_GE(facts->height(), int(factLines.size()) * facts->fontMetrics().lineSpacing());
            EXPECT_LE(facts->width(), panel->width());
            panel->hide();
        }
    }
}

// A home whose Trash lies inside the scan: after three items move to the
// Trash, every screen a person reads shows what a fresh scan of the home
// shows. Two models side by side, each with the application's own screens:
// one that scanned before the cleanup and ran it, one that scanned after.

#include "core/scan/DiskScanner.hpp"
#include "core/search/IndexNameSearch.hpp"
#include "core/state/AppState.hpp"
#include "core/foundation/Formatters.hpp"
#include "ui/charts/AgeMapView.hpp"
#include "ui/charts/ChartActions.hpp"
#include "ui/cleanup/CleanupPresenter.hpp"
#include "core/layout/ChartFilter.hpp"
#include "ui/charts/TopSizesView.hpp"
#include "ui/charts/TreemapView.hpp"
#include "ui/charts/VisualizationStage.hpp"
#include "ui/evidence/InspectorPanel.hpp"
#include "ui/explore/ExploreHeader.hpp"
#include "ui/explore/ExploreTab.hpp"
#include "ui/search/SearchResultsModel.hpp"
#include "ui/search/SearchTab.hpp"
#include "ui/shell/ShellScreens.hpp"
#include "ui/theme/StatRow.hpp"

#include "support/AppFixture.hpp"
#include "support/TestSupport.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>

#include <gtest/gtest.h>

#include <cerrno>
#include <unistd.h>

using namespace qv;
using namespace qvtest;

namespace {

// Where the desktop's Trash lies against the scanned home.
enum class TrashPlace { insideTheScan, outsideTheScan };

// The XDG folders of a person who keeps settings, caches and the
// application's data apart from the home it scans, so a fresh scan of the
// home sees what the cleanup changed there and nothing the application wrote
// for itself. The desktop's Trash is either the home's own
// ~/.local/share/Trash, reached through a link, or a folder beside the home.
// Either way the home holds a ~/.local/share/Trash with a copy in it.
class DataKeptApart {
public:
    DataKeptApart(const QString& home, TrashPlace place)
    {
        const QString apart = QDir(sandboxRoot()).filePath("apart");
        QDir().mkpath(home + "/.local/share/Trash/files");
        QDir().mkpath(home + "/.local/share/Trash/info");
        QDir().mkpath(apart + "/data");
        if (place == TrashPlace::insideTheScan) {
            QFile::link(home + "/.local/share/Trash", apart + "/data/Trash");
            trash_ = home + "/.local/share/Trash";
        } else {
            QDir().mkpath(apart + "/data/Trash/files");
            QDir().mkpath(apart + "/data/Trash/info");
            trash_ = apart + "/data/Trash";
        }
        for (const auto& [name, path] : std::vector<std::pair<const char*, QString>>{
                 {"XDG_DATA_HOME", apart + "/data"},
                 {"XDG_CONFIG_HOME", apart + "/config"},
                 {"XDG_STATE_HOME", apart + "/state"},
                 {"XDG_CACHE_HOME", apart + "/cache"}}) {
            saved_.emplace_back(name, qgetenv(name));
            QDir().mkpath(path);
            qputenv(name, path.toUtf8());
        }
        // The settings follow XDG_CONFIG_HOME once told (they read it once per process).
        for (const auto format : {QSettings::NativeFormat, QSettings::IniFormat}) {
            QSettings::setPath(format, QSettings::UserScope, apart + "/config");
        }
    }
    ~DataKeptApart()
    {
        for (const auto& [name, value] : saved_) {
            qputenv(name, value);
        }
        for (const auto format : {QSettings::NativeFormat, QSettings::IniFormat}) {
            QSettings::setPath(format, QSettings::UserScope, QDir::homePath() + "/.config");
        }
    }

    // Where the cleanup moves items to.
    const QString& trash() const { return trash_; }

private:
    QString trash_;
    std::vector<std::pair<const char*, QByteArray>> saved_;
};

void put(const QString& path, int bytes, char fill, int daysOld = 0)
{
    ASSERT_TRUE(writeFile(path, QByteArray(bytes, fill))) << path.toStdString();
    if (daysOld > 0) {
        age(path, daysOld);
    }
}

void putTrashRecord(const QString& home, const QString& name, const QString& from)
{
    ASSERT_TRUE(writeFile(home + "/.local/share/Trash/info/" + name + ".trashinfo",
                          "[Trash Info]\nPath=" + from.toUtf8() + "\nDeletionDate=2025-03-02T10:00:00\n"));
}

// What a person reads on a screen: its labels and buttons, top to bottom and
// left to right, with each button's state.
QStringList shownTexts(QWidget* root)
{
    struct Shown {
        QPoint at;
        QString text;
    };
    std::vector<Shown> shown;
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(root)) {
            continue;
        }
        QString text;
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            text = label->text();
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            text = (button->text().isEmpty() ? button->accessibleName() + " [" + button->toolTip() + "]"
                                             : button->text()) +
                   (button->isEnabled() ? "" : " (off)");
        }
        if (!text.isEmpty()) {
            shown.push_back({widget->mapTo(root, QPoint(0, 0)), text});
        }
    }
    std::stable_sort(shown.begin(), shown.end(), [](const Shown& a, const Shown& b) {
        return a.at.y() != b.at.y() ? a.at.y() < b.at.y() : a.at.x() < b.at.x();
    });
    QStringList texts;
    for (const Shown& s : shown) {
        texts << s.text;
    }
    return texts;
}

// One model with the application's own screens of it.
struct Screens {
    std::shared_ptr<QString> index = std::make_shared<QString>();
    std::unique_ptr<AppState> model;
    std::unique_ptr<QWidget> explore;
    std::unique_ptr<QWidget> search;
    std::unique_ptr<QWidget> duplicates;
    CleanupPresenter* presenter = nullptr;

    explicit Screens(std::shared_ptr<DiskScanner> scanner)
    {
        AppServices services;
        services.nameSearch = std::make_shared<IndexNameSearch>([file = index]() -> std::optional<QString> {
            return file->isEmpty() ? std::nullopt : std::optional<QString>(*file);
        });
        services.scanRunner = [scanner](const QString& root, bool, const std::function<void(const ScanProgress&)>& progress,
                                        std::stop_token token) {
            return scanner->scan(root, ScanConfiguration::defaults(), DiskScanner::defaultIndexFactory(), progress,
                                 token);
        };
        model = std::make_unique<AppState>(std::move(services));
        explore.reset(ShellScreens::makeTabScreen(AppTab::scan, *model, nullptr));
        explore->resize(1280, 800);
        explore->show();
        // Refusals show in the window's alert, as in the application.
        presenter = new CleanupPresenter(model->cleanupModel(), explore.get());
        search.reset(ShellScreens::makeTabScreen(AppTab::search, *model, nullptr));
        search->resize(1000, 700);
        search->show();
        duplicates.reset(ShellScreens::makeTabScreen(AppTab::duplicates, *model, nullptr));
        duplicates->resize(1000, 700);
        duplicates->show();
    }
    ~Screens()
    {
        explore.reset();
        search.reset();
        duplicates.reset();
        model.reset();
    }

    void scan(const QString& root)
    {
        model->startScan(root);
        ASSERT_TRUE(waitUntil([&] {
            return model->session().scan() && !model->session().isScanning() &&
                   !model->analyses().isDiscoveringOpportunities() && model->analyses().age();
        }, 60000)) << model->session().scanError().value_or("").toStdString();
        *index = model->session().scan()->indexPath.value_or(QString());
    }

    ExploreTab& tab() const { return *qobject_cast<ExploreTab*>(explore.get()); }

    bool settledOn(const QString& path) const
    {
        const DiskNodePtr focus = model->navigation().focus();
        const bool root = model->session().scan() && model->session().scan()->root->path == path;
        return focus && focus->path == path && !model->navigation().isLoadingFolder() &&
               (root || model->navigation().focusFolderCount());
    }

    // Opens a folder as a person does: from the scan root, one folder at a time.
    void open(const QString& path)
    {
        model->resetFocus();
        const QString root = model->session().scan()->root->path;
        ASSERT_TRUE(waitUntil([&] { return settledOn(root); }));
        QString at = root;
        for (const QString& step : path.mid(root.size() + 1).split('/', Qt::SkipEmptyParts)) {
            at += "/" + step;
            DiskNodePtr child;
            for (const DiskNodePtr& c : model->navigation().focus()->children) {
                if (c->path == at) {
                    child = c;
                }
            }
            ASSERT_TRUE(child) << "no " << at.toStdString() << " below the open folder";
            model->navigate(child, true);
            ASSERT_TRUE(waitUntil([&] { return settledOn(at); })) << at.toStdString();
        }
    }

    // Adds an item to the cleanup as its row's "+" does: from the folder
    // that holds it, opened.
    void stage(const QString& path)
    {
        open(path.section('/', 0, -2));
        const size_t staged = model->cleanup().items().size();
        DiskNodePtr item;
        for (const DiskNodePtr& child : model->navigation().focus()->children) {
            if (child->path == path) {
                item = child;
            }
        }
        ASSERT_TRUE(item) << "no " << path.toStdString() << " in its folder";
        tab().actions().stage(item);
        ASSERT_TRUE(waitUntil([&] { return model->cleanup().items().size() == staged + 1; }))
            << model->cleanup().lastError().value_or("").toStdString();
    }

    // Whether the Explore screen shows the folder in the chart asked for.
    bool shows(const QString& folder, const char* chartClass) const
    {
        return tab().header()->titleLabel()->text() == folder.section('/', -1) && tab().stage()->chart() &&
               QString(tab().stage()->chart()->metaObject()->className()) == chartClass;
    }

    // The header and what the shown chart draws, in drawn order: the ranked
    // rows' names and sizes, the treemap's tiles with their places and labels.
    QStringList chart() const
    {
        ExploreHeader* header = tab().header();
        QStringList shown{header->titleLabel()->text(), header->sizeLabel()->text(), header->countsLabel()->text()};
        if (auto* ranked = qobject_cast<TopSizesView*>(tab().stage()->chart())) {
            for (const DiskNodePtr& node : ranked->items()) {
                shown << node->name + "  " + ChartText::size(node->allocatedSize);
            }
        } else if (auto* treemap = qobject_cast<TreemapView*>(tab().stage()->chart())) {
            for (const TreemapTile& tile : treemap->tiles()) {
                const QRect at = tile.rect.toRect();
                QString label = tile.nests || tile.label != TreemapTile::Label::none ? tile.node->name : QString();
                if (tile.nests || tile.label == TreemapTile::Label::nameAndSize) {
                    label += "  " + ChartText::size(tile.node->allocatedSize);
                }
                shown << QString(tile.depth * 2, ' ') + label +
                             QString("  (%1,%2 %3×%4)").arg(at.x()).arg(at.y()).arg(at.width()).arg(at.height());
            }
        }
        return shown;
    }

    // Whether the inspector describes the item (its name shown among its texts).
    bool inspects(const QString& name) const
    {
        InspectorPanel* panel = explore->findChild<InspectorPanel*>();
        return panel && panel->isVisibleTo(explore.get()) && shownTexts(panel).contains(name);
    }

    // The inspector's figures for the selection (dates aside: a folder that
    // lost or gained an item was modified then).
    QStringList inspector() const
    {
        QStringList figures;
        for (StatRow* row : explore->findChildren<StatRow*>()) {
            const QString text = row->accessibleName();
            if (row->isVisibleTo(explore.get()) && !text.startsWith("Modified") && !text.startsWith("Created")) {
                figures << text;
            }
        }
        return figures;
    }

    AgeMapView* ageMap() const { return qobject_cast<AgeMapView*>(tab().stage()->chart()); }

    // What "Big & untouched" lists, top to bottom: the names of its rows
    // (the labels that carry the full name as their tooltip).
    QStringList untouched() const
    {
        std::vector<std::pair<int, QString>> rows;
        for (QLabel* label : ageMap()->findChildren<QLabel*>()) {
            if (label->isVisibleTo(ageMap()) && !label->toolTip().isEmpty()) {
                rows.emplace_back(label->mapTo(ageMap(), QPoint(0, 0)).y(), label->text());
            }
        }
        std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        QStringList names;
        for (const auto& [y, name] : rows) {
            names << name;
        }
        return names;
    }

    QStringList searchRows() const
    {
        QStringList rows;
        const auto* list = search->findChild<QListView*>();
        for (int row = 0; list && row < list->model()->rowCount(); ++row) {
            const QModelIndex at = list->model()->index(row, 0);
            const SearchHit hit = at.data(SearchResultsModel::HitRole).value<SearchHit>();
            rows << at.data(Qt::AccessibleTextRole).toString() + " · " + ByteFormat::string(hit.size);
        }
        return rows;
    }
};

std::string listed(const QStringList& lines)
{
    return ("\n  " + lines.join("\n  ")).toStdString();
}

// Waits for two readings to agree, then holds them equal (a mismatch shows both).
void expectSame(const std::function<QStringList()>& after, const std::function<QStringList()>& fresh,
                const std::string& where)
{
    waitUntil([&] { return after() == fresh(); }, 5000);
    EXPECT_EQ(after(), fresh()) << where << "\nafter the cleanup:" << listed(after()) << "\nfresh scan:"
                                << listed(fresh());
}

// A home as people have one, with German and French user folders: documents
// and downloads, a project with its dependencies, old videos and pictures, a
// Trash that already holds a copy of a download and a second name of a
// document, a backup
// key copied into ~/.ssh, an unreadable folder. The cleanup moves the project's
// dependencies, an old document whose name the Trash already holds, and two
// big old videos.
class AfterCleanupScreens : public ::testing::TestWithParam<TrashPlace> {
protected:
    const QString home = QDir(QDir::homePath()).canonicalPath();
    const DataKeptApart apart{home, GetParam()};
    const QString homeTrash = home + "/.local/share/Trash";
    const QString trash = apart.trash();
    const QStringList moved{home + "/Projekte/webapp/node_modules",
                            home + "/Dokumente/Archiv/2019/Steuern/Erklärung.pdf",
                            home + "/Vidéos/vacances-2015.mkv", home + "/Vidéos/mariage.mkv"};
    std::shared_ptr<DiskScanner> scanner;

    void SetUp() override
    {
        put(home + "/Dokumente/Archiv/2019/Steuern/Erklärung.pdf", 250'000, 't', 900);
        put(home + "/Dokumente/Archiv/2019/Steuern/Belege.zip", 80'000, 'z', 900);
        put(home + "/Dokumente/Archiv/sauvegarde-2017.tar", 12 << 20, 'a', 1400);
        put(home + "/Dokumente/Brief.txt", 3'000, 'l');
        put(home + "/Dokumente/Budget.csv", 70'000, 'b');
        // A second name of the budget in the Trash: the name outside it is measured.
        ASSERT_EQ(::link(QFile::encodeName(home + "/Dokumente/Budget.csv").constData(),
                         QFile::encodeName(homeTrash + "/files/Budget (alt).csv").constData()),
                  0);
        putTrashRecord(home, "Budget (alt).csv", home + "/Dokumente/Budget%20(alt).csv");
        put(home + "/Dokumente/schlüssel.bak", 90'000, 'k');
        put(home + "/.ssh/schlüssel.bak", 90'000, 'k');
        put(home + "/Téléchargements/Erklärung.pdf", 120'000, 'r');
        put(homeTrash + "/files/Erklärung.pdf", 120'000, 'r');
        putTrashRecord(home, "Erklärung.pdf", home + "/T%C3%A9l%C3%A9chargements/Erkl%C3%A4rung.pdf");
        put(home + "/Projekte/webapp/package.json", 900, 'p');
        put(home + "/Projekte/webapp/src/app.js", 14'000, 'a');
        put(home + "/Projekte/webapp/node_modules/react/index.js", 90'000, 'i');
        put(home + "/Projekte/webapp/node_modules/react/cjs/react.development.js", 120'000, 'd');
        put(home + "/Projekte/webapp/node_modules/lodash/lodash.js", 540'000, 'o');
        for (int i = 0; i < 40; ++i) {
            put(home + QString("/Projekte/webapp/node_modules/tiny/m%1.js").arg(i), 5'000 * (i + 1), 'm');
        }
        put(home + "/Vidéos/vacances-2015.mkv", 9 << 20, 'v', 1100);
        put(home + "/Vidéos/mariage.mkv", 10 << 20, 'w', 1500);
        put(home + "/Vidéos/clip.mp4", 2 << 20, 'c', 10);
        put(home + "/Bilder/2018/scan.raw", 17 << 19, 's', 2000);
        put(home + "/Privat/Tagebuch.txt", 6'000, 'x');
        put(home + "/.cache/fontconfig/cache-7", 40'000, 'f');

        // ~/Privat cannot be opened (root reads everything, so the scanner is told).
        auto faults = std::make_shared<ScanFaults>();
        faults->openDirectory = [unreadable = (home + "/Privat").toStdString()](std::string_view path) {
            return path == unreadable ? EACCES : 0;
        };
        scanner = std::make_shared<DiskScanner>(DiskScanner::Environment{{}, {}, faults});
    }

    // Stages the paths through their rows and moves them to the Trash as the
    // review's confirmation does.
    void cleanUp(Screens& screens, const QStringList& paths)
    {
        for (const QString& path : paths) {
            screens.stage(path);
        }
        ASSERT_TRUE(screens.model->cleanupModel().moveToTrash(screens.model->cleanup().items()));
        ASSERT_TRUE(waitUntil([&] {
            return !screens.model->cleanup().isRunning() &&
                   std::all_of(paths.begin(), paths.end(),
                               [&](const QString& path) { return screens.model->gonePaths().covers(path); });
        })) << screens.model->cleanup().lastError().value_or("").toStdString();
        for (const QString& path : paths) {
            ASSERT_FALSE(QFileInfo::exists(path)) << path.toStdString();
        }
    }

    void showAgeMap(Screens& screens)
    {
        screens.model->chooseChart(Visualization::ageMap);
        screens.open(home);
        ASSERT_TRUE(waitUntil([&] { return screens.shows(home, "qv::AgeMapView"); }));
    }
};

INSTANTIATE_TEST_SUITE_P(Trash, AfterCleanupScreens,
                         ::testing::Values(TrashPlace::insideTheScan, TrashPlace::outsideTheScan),
                         [](const auto& info) {
                             return info.param == TrashPlace::insideTheScan ? "InsideTheScan" : "OutsideTheScan";
                         });

TEST_P(AfterCleanupScreens, EveryScreenReadsWhatAFreshScanOfTheHomeReads)
{
    Screens after(scanner);
    after.scan(home);
    showAgeMap(after);
    EXPECT_EQ(after.untouched(),
              QStringList({"sauvegarde-2017.tar", "mariage.mkv", "vacances-2015.mkv", "scan.raw"}));
    after.model->chooseChart(Visualization::topSizes);
    after.open(home);
    ASSERT_TRUE(waitUntil([&] { return after.shows(home, "qv::TopSizesView"); }));
    const QStringList homeBefore = after.chart();
    after.model->chooseChart(Visualization::treemap);
    // Opened before the cleanup, so its copies and Back hold the old sizes.
    after.open(home + "/Projekte/webapp");

    cleanUp(after, moved);
    const bool inside = GetParam() == TrashPlace::insideTheScan;
    // The home's Trash already held an Erklärung.pdf.
    const QString document = inside ? "Erklärung.pdf.2" : "Erklärung.pdf";
    ASSERT_TRUE(QFileInfo::exists(trash + "/files/" + document));

    Screens fresh(scanner);
    fresh.scan(home);

    // Every folder on the paths of what moved, the home's Trash and, when it
    // receives what moved, what moved into it.
    QStringList folders{home,
                        home + "/Projekte",
                        home + "/Projekte/webapp",
                        home + "/Dokumente",
                        home + "/Dokumente/Archiv/2019/Steuern",
                        home + "/Vidéos",
                        home + "/.local",
                        home + "/.local/share",
                        homeTrash,
                        homeTrash + "/files",
                        homeTrash + "/info"};
    if (inside) {
        folders << trash + "/files/node_modules" << trash + "/files/node_modules/react";
    }
    std::map<QString, QStringList> ranked;
    const std::vector<std::pair<Visualization, const char*>> charts{{Visualization::topSizes, "qv::TopSizesView"},
                                                                     {Visualization::treemap, "qv::TreemapView"}};
    // The treemap is drawn for the folders whose items moved (its tiles
    // follow the same sizes as the ranked rows, which every folder shows).
    const QStringList drawn{home, home + "/Projekte/webapp", home + "/Vidéos", homeTrash + "/files"};
    for (const auto& [chart, chartClass] : charts) {
        after.model->chooseChart(chart);
        fresh.model->chooseChart(chart);
        for (const QString& folder : chart == Visualization::treemap ? drawn : folders) {
            after.open(folder);
            fresh.open(folder);
            ASSERT_TRUE(waitUntil([&] { return after.shows(folder, chartClass) && fresh.shows(folder, chartClass); }))
                << folder.toStdString();
            expectSame([&] { return after.chart(); }, [&] { return fresh.chart(); },
                       Visualizations::rawValue(chart).toStdString() + " of " + folder.toStdString());
            EXPECT_GT(fresh.chart().size(), 3) << "a header and items";
            if (chart == Visualization::topSizes) {
                ranked[folder] = after.chart();
            }
        }
    }
    const auto rowNames = [](const QStringList& shown) {
        QStringList names;
        for (const QString& row : shown.mid(3)) {
            names << row.section("  ", 0, 0);
        }
        return names;
    };
    if (inside) {
        // What moved lies in the Trash, each with its record; the copy and the
        // second name that were there stay.
        for (const char* name : {"node_modules", "Erklärung.pdf", "Erklärung.pdf.2", "mariage.mkv",
                                    "vacances-2015.mkv"}) {
            EXPECT_TRUE(rowNames(ranked[trash + "/files"]).contains(name)) << name
                                                                          << listed(ranked[trash + "/files"]);
        }
        for (const char* name : {"node_modules.trashinfo", "Erklärung.pdf.trashinfo", "Erklärung.pdf.2.trashinfo",
                                    "mariage.mkv.trashinfo", "vacances-2015.mkv.trashinfo"}) {
            EXPECT_TRUE(rowNames(ranked[trash + "/info"]).contains(name)) << name
                                                                         << listed(ranked[trash + "/info"]);
        }
    } else {
        // What moved left the scan: the home reads less, and its Trash holds
        // only the copy it held.
        EXPECT_NE(ranked[home].mid(1, 2), homeBefore.mid(1, 2)) << listed(homeBefore) << listed(ranked[home]);
        EXPECT_EQ(rowNames(ranked[homeTrash + "/files"]), QStringList{"Erklärung.pdf"})
            << listed(ranked[homeTrash + "/files"]);
    }
    EXPECT_EQ(rowNames(ranked[home + "/Vidéos"]), QStringList{"clip.mp4"});

    // The inspector of each of the home's items: its share of the home.
    after.open(home);
    fresh.open(home);
    for (const DiskNodePtr& item : fresh.model->navigation().focus()->children) {
        if (item->isSynthetic) {
            continue;
        }
        for (Screens* screens : {&after, &fresh}) {
            for (const DiskNodePtr& child : screens->model->navigation().focus()->children) {
                if (child->path == item->path) {
                    screens->model->select(child);
                }
            }
        }
        ASSERT_TRUE(waitUntil([&] { return after.inspects(item->name) && fresh.inspects(item->name); }))
            << item->path.toStdString();
        expectSame([&] { return after.inspector(); }, [&] { return fresh.inspector(); },
                   "inspector of " + item->path.toStdString());
        // An unreadable folder has no measured share to show.
        EXPECT_EQ(fresh.inspector().filter("Of parent: ").size(), item->path == home + "/Privat" ? 0 : 1)
            << item->path.toStdString() << listed(fresh.inspector());
    }

    // The Age Map: its bands, its months and what is big and untouched, the
    // moved videos gone from it; its bands total the header.
    showAgeMap(after);
    showAgeMap(fresh);
    expectSame([&] { return shownTexts(after.ageMap()); }, [&] { return shownTexts(fresh.ageMap()); }, "age map");
    EXPECT_EQ(after.untouched(), QStringList({"sauvegarde-2017.tar", "scan.raw"}));
    EXPECT_EQ(after.ageMap()->stageAllButton()->text(), "Stage top 2 for cleanup");
    const QStringList ageMap = shownTexts(after.ageMap());
    ASSERT_TRUE(ageMap.contains("HOW OLD ARE THESE BYTES?")) << listed(ageMap);
    EXPECT_EQ(ageMap[ageMap.indexOf("HOW OLD ARE THESE BYTES?") + 1], ranked[home][1]) << listed(ageMap);

    // Search, by the names of what moved and of the Trash's records.
    const struct {
        const char* text;
        bool inHomeWhenTrashOutside;
    } searches[]{{"Erklärung", true}, {"node_modules", false}, {"react", false}, {"vacances", false},
                 {"trashinfo", true},  {"Budget", true},        {"Trash", true}};
    for (const auto& [text, inHomeWhenTrashOutside] : searches) {
        for (Screens* screens : {&after, &fresh}) {
            screens->model->search().setText(text);
            screens->model->search().runNow();
        }
        ASSERT_TRUE(waitUntil([&] {
            return after.model->search().state() == SpotlightSearch::State::finished &&
                   fresh.model->search().state() == SpotlightSearch::State::finished;
        }));
        ASSERT_TRUE(waitUntil([&] {
            return after.searchRows().size() == qsizetype(after.model->search().results().size()) &&
                   fresh.searchRows().size() == qsizetype(fresh.model->search().results().size());
        }));
        EXPECT_EQ(fresh.searchRows().isEmpty(), !inside && !inHomeWhenTrashOutside) << text;
        expectSame([&] { return after.searchRows(); }, [&] { return fresh.searchRows(); },
                   "search for " + QString(text).toStdString());
    }

    // Duplicates.
    for (Screens* screens : {&after, &fresh}) {
        screens->model->findDuplicates();
    }
    ASSERT_TRUE(waitUntil([&] {
        return !after.model->analyses().isFindingDuplicates() && !fresh.model->analyses().isFindingDuplicates();
    }, 30000));
    ASSERT_TRUE(waitUntil([&] {
        return shownTexts(after.duplicates.get()).join('\n').contains("schlüssel.bak") &&
               shownTexts(fresh.duplicates.get()).join('\n').contains("schlüssel.bak");
    }));
    expectSame([&] { return shownTexts(after.duplicates.get()); }, [&] { return shownTexts(fresh.duplicates.get()); },
               "duplicates");
}

// After a cleanup the Age Map lists what is left; when those files are gone
// too (removed outside the application), staging its top items reports a
// refusal for each of them, not only the last.
TEST_P(AfterCleanupScreens, StagingTheAgeMapsTopItemsReportsEveryRefusal)
{
    Screens screens(scanner);
    screens.scan(home);
    cleanUp(screens, {home + "/Vidéos/vacances-2015.mkv", home + "/Vidéos/mariage.mkv"});
    showAgeMap(screens);
    ASSERT_TRUE(waitUntil([&] { return screens.untouched() == QStringList({"sauvegarde-2017.tar", "scan.raw"}); }))
        << listed(screens.untouched());
    QPushButton* stageTop = screens.ageMap()->stageAllButton();
    ASSERT_EQ(stageTop->text(), "Stage top 2 for cleanup");
    ASSERT_TRUE(stageTop->isEnabled());

    ASSERT_TRUE(QFile::remove(home + "/Dokumente/Archiv/sauvegarde-2017.tar"));
    ASSERT_TRUE(QFile::remove(home + "/Bilder/2018/scan.raw"));
    stageTop->click();
    QMessageBox* alert = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (alert = screens.explore->findChild<QMessageBox*>("stagingRefusedAlert")); }));
    EXPECT_EQ(alert->text(), "Could not stage item");
    const QStringList refusals = alert->informativeText().split('\n');
    ASSERT_EQ(refusals.size(), 2) << alert->informativeText().toStdString();
    EXPECT_TRUE(refusals[0].startsWith("sauvegarde-2017.tar: ")) << refusals[0].toStdString();
    EXPECT_TRUE(refusals[1].startsWith("scan.raw: ")) << refusals[1].toStdString();
    EXPECT_EQ(refusals[0].section(": ", 1), refusals[1].section(": ", 1)) << "one reason: both are gone";
    EXPECT_TRUE(screens.model->cleanup().items().empty());
}

} // namespace

// A home where an invoice lives under two names (Documents and the localized
// download folder share one file) and a Trash holds a third. Without a
// locate database the search reads the scan, which measured the file under
// one name: every name is still found, each at its own path, and the Review
// Queue and the results of its run count the file's bytes once however many
// of its names are staged.

#include "core/cleanup/CleanupQueue.hpp"
#include "core/foundation/Formatters.hpp"
#include "core/search/SpotlightSearch.hpp"
#include "core/state/AppState.hpp"
#include "ui/cleanup/CleanupBar.hpp"
#include "ui/cleanup/CleanupSessionResultsView.hpp"
#include "ui/search/SearchResultsModel.hpp"
#include "ui/search/SearchTab.hpp"

#include "support/DrawnText.hpp"
#include "support/LinkedHome.hpp"
#include "support/TestSupport.hpp"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListView>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace qv;
using namespace qvtest;

namespace {

// The rows as the list draws them, top to bottom: "name · folder · size".
QStringList drawnRows(SearchTab& search)
{
    QStringList rows;
    QListView* list = search.resultsList();
    for (int row = 0; row < search.resultsModel()->rowCount(); ++row) {
        const QRect area = list->visualRect(search.resultsModel()->index(row));
        const DrawnText drawn = drawnText(list->viewport()).inside(QRectF(area));
        QStringList parts;
        for (const DrawnRun& run : drawn.runs) {
            parts << run.text;
        }
        rows << parts.join(" · ");
    }
    return rows;
}

} // namespace

TEST(EveryNameSearch, EachNameOfAHardLinkedFileIsAHitAndItsBytesCountOnce)
{
    const QString home = QDir::homePath();
    const QByteArray invoice(300'000, 'i');
    ASSERT_TRUE(writeFile(home + "/.config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"\n"));
    ASSERT_TRUE(writeFile(home + "/Documents/invoice.pdf", invoice));
    hardLink(home + "/Documents/invoice.pdf", home + "/Téléchargements/invoice.pdf");
    ASSERT_TRUE(writeFile(home + "/Documents/invoice-2023.pdf", QByteArray(120'000, 'o')));
    ASSERT_TRUE(writeFile(home + "/.local/share/Trash/files/notes.txt", "n"));
    ASSERT_TRUE(writeFile(home + "/.local/share/Trash/info/notes.txt.trashinfo",
                          "[Trash Info]\nPath=" + home.toUtf8() + "/notes.txt\nDeletionDate=2026-01-02T03:04:05\n"));

    AppState model(indexSearchServices());
    model.startScan(home);
    ASSERT_TRUE(waitUntil([&] { return model.session().scan() && !model.session().isScanning(); }, 60000))
        << model.session().scanError().value_or("").toStdString();

    SearchTabActions actions;
    actions.stage = [&model](const CleanupItem& item) { model.cleanup().stage(item); };
    SearchTab search(model, actions);
    search.resize(1000, 700);
    search.show();
    model.search().setText(QStringLiteral("invoice"));
    model.search().runNow();
    ASSERT_TRUE(waitUntil([&] { return model.search().state() == SpotlightSearch::State::finished; }))
        << model.search().errorMessage().value_or("").toStdString();
    QApplication::processEvents();

    // Both names with the file's size, each under its own folder, then the
    // smaller invoice.
    const QString size = ByteFormat::string(300'000);
    EXPECT_EQ(drawnRows(search), QStringList({size + " · invoice.pdf · " + home + "/Documents",
                                              size + " · invoice.pdf · " + home + "/Téléchargements",
                                              ByteFormat::string(120'000) + " · invoice-2023.pdf · " + home +
                                                  "/Documents"}));

    // Both names staged: the queue lists two items and counts the file once.
    QSignalSpy handed(&search, &SearchTab::stageHandedOver);
    for (const QString& path : {home + "/Documents/invoice.pdf", home + "/Téléchargements/invoice.pdf"}) {
        search.selectPath(path);
        search.stageSelection();
    }
    ASSERT_TRUE(waitUntil([&] { return handed.count() == 2; }));
    ASSERT_EQ(model.cleanup().items().size(), 2u) << model.cleanup().lastError().value_or("").toStdString();
    CleanupBar bar(model.cleanupModel());
    bar.refresh();
    const qint64 blocks = *model.search().results().front().allocatedSize;
    EXPECT_EQ(bar.countText(), "2 items staged");
    EXPECT_EQ(bar.sizeText(), CleanupBar::sizeLine(blocks));

    // The run moves what it can verify; nothing is lost, and the results
    // count the file's bytes once.
    ASSERT_FALSE(model.cleanup().trashAll(model.cleanup().items()));
    ASSERT_TRUE(waitUntil([&] { return !model.cleanup().isRunning(); }, 30000));
    ASSERT_TRUE(waitUntil([&] { return !model.cleanup().sessions().sessions().empty(); }));
    const QString trashed = home + "/.local/share/Trash/files/invoice.pdf";
    ASSERT_TRUE(QFile::exists(trashed));
    QFile kept(trashed);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), invoice);
    CleanupSessionResultsView results(model.cleanupModel(), model.cleanup().sessions().sessions().front().id, false);
    results.resize(700, 600);
    results.show();
    QApplication::processEvents();
    const QStringList shown = textsAsDrawn(results);
    const qsizetype reviewed = shown.indexOf("Reviewed measured allocation");
    ASSERT_GE(reviewed, 0) << shown.join(" | ").toStdString();
    EXPECT_EQ(shown.value(reviewed + 1), ByteFormat::string(blocks)) << shown.join(" | ").toStdString();
}

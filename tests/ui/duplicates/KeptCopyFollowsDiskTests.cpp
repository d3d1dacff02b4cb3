// The Duplicates screen follows the disk after the search: a kept copy that
// was deleted or moved to the Trash meanwhile stops reading "Keep this copy"
// once a staging is refused for it, or when the person comes back to the
// screen, and the copy that can stay now is kept instead, so no "Stage extra"
// is offered that could only fail again.

#include "core/platform/FreedesktopTrash.hpp"
#include "core/state/AppState.hpp"
#include "ui/shell/MainWindow.hpp"
#include "ui/shell/QuorvaneApp.hpp"
#include "ui/theme/QVCard.hpp"

#include "support/DrawnText.hpp"
#include "support/TestSupport.hpp"
#include "support/WidgetFinders.hpp"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace qv;
using namespace qvtest;

namespace keptcopydisk {

QString home() { return QDir::homePath(); }
QString at(const QString& relative) { return home() + "/" + relative; }

struct Case {
    const char* name;
    std::function<void()> change;  // what happens to the kept copy after the search
    bool stageFirst;               // "Stage extra" on the other copy, and OK on the alert; else away and back
    QString refusal;               // the alert's message when staging first ("~/" is the home folder)
    QString keptCopyNow;           // what the old kept copy's row reads afterwards
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

std::vector<Case> cases()
{
    const auto deleted = [] { ASSERT_TRUE(QFile::remove(at("Dokumente/bericht.pdf"))); };
    const auto trashed = [] { ASSERT_NO_THROW(FreedesktopTrash().moveToTrash(at("Dokumente/bericht.pdf"))); };
    const QString choose = " Choose another copy to keep.";
    return {
        {"deleted, then Stage extra on the other copy", deleted, true,
         "bericht.pdf: Its kept copy ~/Dokumente/bericht.pdf is missing or inaccessible." + choose, "Missing"},
        {"moved to the Trash, then Stage extra on the other copy", trashed, true,
         "bericht.pdf: Its kept copy ~/Dokumente/bericht.pdf is in the Trash." + choose, "In the Trash"},
        {"deleted while another screen was shown", deleted, false, {}, "Missing"},
        {"moved to the Trash while another screen was shown", trashed, false, {}, "In the Trash"},
    };
}

// The drawn lines of the one group card shown.
QStringList cardLines(const QuorvaneApp& app)
{
    for (QVCard* card : app.mainWindow()->findChildren<QVCard*>()) {
        if (card->isVisible() && card->objectName().startsWith("group.")) {
            return drawnText(card).lines();
        }
    }
    return {};
}

class KeptCopyFollowsDisk : public ::testing::TestWithParam<Case> {};

void AKeptCopyThatWentReadsSoAndTheOtherStays(const Case& c)
{
    QDir().mkpath(at(".local/share/Trash/files"));
    const QByteArray content(150'000, 'q');
    ASSERT_TRUE(writeFile(at("Dokumente/bericht.pdf"), content));
    ASSERT_TRUE(writeFile(at("Downloads/bericht.pdf"), content));

    QuorvaneApp app;
    app.start();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app.mainWindow()));
    AppState& state = app.state();
    state.startScan(home(), {.acceptStorageWarning = true});
    ASSERT_TRUE(waitUntil([&] { return state.session().scan().has_value() && !state.session().isScanning(); }, 60000));
    state.setTab(AppTab::duplicates);
    ASSERT_TRUE(waitUntil([&] { return shownButton(*app.mainWindow(), "findDuplicates") != nullptr; }));
    shownButton(*app.mainWindow(), "findDuplicates")->click();
    ASSERT_TRUE(waitUntil([&] {
        const QStringList lines = cardLines(app);
        return lines.contains("Keep this copy") && lines.contains("Stage extra");
    }, 30000)) << cardLines(app).join('\n').toStdString();
    ASSERT_EQ(state.duplicateKeeper(state.analyses().duplicates().front()), at("Dokumente/bericht.pdf"))
        << "the first copy stays";

    c.change();
    if (c.stageFirst) {
        shownButton(*app.mainWindow(), "stageExtra")->click();
        QMessageBox* alert = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            return (alert = shownChild<QMessageBox>(*app.mainWindow(), "stagingRefusedAlert")) != nullptr;
        }));
        QString refusal = c.refusal;
        EXPECT_EQ(alert->informativeText(), refusal.replace("~/", home() + "/"));
        alert->buttons().first()->click();
    } else {
        state.setTab(AppTab::home);
        ASSERT_TRUE(waitUntil([&] { return cardLines(app).isEmpty(); }));
        state.setTab(AppTab::duplicates);
    }

    // The old kept copy reads what it is now; the other copy is the one that
    // stays, and nothing offers a press that could only fail.
    ASSERT_TRUE(waitUntil([&] { return cardLines(app).contains(c.keptCopyNow); }, 10000))
        << cardLines(app).join('\n').toStdString();
    const QStringList lines = cardLines(app);
    EXPECT_TRUE(lines.contains("Keep this copy")) << lines.join('\n').toStdString();
    EXPECT_FALSE(lines.contains("Stage extra")) << lines.join('\n').toStdString();
    EXPECT_FALSE(lines.contains("Keep instead")) << lines.join('\n').toStdString();
    EXPECT_TRUE(state.cleanup().items().empty());
    EXPECT_EQ(state.duplicateKeeper(state.analyses().duplicates().front()), at("Downloads/bericht.pdf"));
}

} // namespace keptcopydisk

using keptcopydisk::KeptCopyFollowsDisk;

TEST_P(KeptCopyFollowsDisk, AKeptCopyThatWentReadsSoAndTheOtherStays)
{
    keptcopydisk::AKeptCopyThatWentReadsSoAndTheOtherStays(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Home, KeptCopyFollowsDisk, ::testing::ValuesIn(keptcopydisk::cases()),
                         [](const auto& info) { return qvtest::caseName(info.param.name); });

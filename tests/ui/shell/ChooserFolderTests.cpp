// Each file chooser opens in home (the export in the documents folder), never
// in the process's working folder, and next time in the folder last chosen
// in it; each chooser keeps its own.

#include "core/history/ScanExport.hpp"
#include "ui/cleanup/VerifiedArchiveView.hpp"
#include "ui/history/ScanExportSheet.hpp"
#include "ui/shell/QuorvaneApp.hpp"

#include "support/TestSupport.hpp"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace qv;

namespace {

// Runs open (which shows a modal chooser) and, once the chooser is up, notes
// the folder it opened in and lets answer pick something in it.
QString openedIn(const std::function<void()>& open, const std::function<void(QFileDialog&)>& answer)
{
    QString folder;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!panel || !panel->isVisible()) {
            return;
        }
        poll.stop();
        folder = panel->directory().absolutePath();
        answer(*panel);
    });
    poll.start();
    open();
    return folder;
}

} // namespace

TEST(ChooserFolders, EachChooserOpensInHomeThenWhereItsLastChoiceWas)
{
    const QString home = QDir::homePath();
    ASSERT_TRUE(qvtest::writeFile(home + "/.local/share/Trash/files/old.txt", "x"));
    ASSERT_TRUE(QDir().mkpath(home + "/Documents"));
    ASSERT_TRUE(QDir().mkpath(home + "/Proyectos/web"));
    ASSERT_TRUE(QDir().mkpath(home + "/Informes"));
    ASSERT_TRUE(qvtest::writeFile(home + "/Fotos/viaje.jpg", "jpg"));
    ASSERT_TRUE(QDir().mkpath(home + "/Copias"));
    // The process works elsewhere: no chooser may open there.
    const QString working = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(qvtest::sandboxRoot()));

    struct Chooser {
        const char* label;
        std::function<void()> open;
        QString firstFolder;
        std::function<void(QFileDialog&)> choose; // picks something in chosenFolder
        QString chosenFolder;
    };
    const Chooser choosers[] = {
        {"Scan a Folder…", [] { QuorvaneApp::chooseFolderToScan(nullptr); }, home,
         [&](QFileDialog& panel) {
             panel.setDirectory(home + "/Proyectos/web");
             static_cast<QDialog&>(panel).accept();
         },
         home + "/Proyectos/web"},
        {"export", [] { ScanExportSheet::chooseDestination(nullptr, ScanExport::Format::csv); }, home + "/Documents",
         [&](QFileDialog& panel) {
             panel.selectFile(home + "/Informes/scan.csv");
             static_cast<QDialog&>(panel).accept();
         },
         home + "/Informes"},
        {"copy source", [] { VerifiedArchiveView::choose(nullptr, false); }, home,
         [&](QFileDialog& panel) {
             panel.selectFile(home + "/Fotos/viaje.jpg");
             static_cast<QDialog&>(panel).accept();
         },
         home + "/Fotos"},
        {"copy destination", [] { VerifiedArchiveView::choose(nullptr, true); }, home,
         [&](QFileDialog& panel) {
             panel.setDirectory(home + "/Copias");
             static_cast<QDialog&>(panel).accept();
         },
         home + "/Copias"},
    };
    for (const Chooser& c : choosers) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(openedIn(c.open, c.choose), c.firstFolder);
    }
    for (const Chooser& c : choosers) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(openedIn(c.open, [](QFileDialog& panel) { panel.reject(); }), c.chosenFolder);
    }
    // A remembered folder that is gone: home again (the export: Documents).
    ASSERT_TRUE(QDir(home + "/Proyectos").removeRecursively());
    EXPECT_EQ(openedIn(choosers[0].open, [](QFileDialog& panel) { panel.reject(); }), home);
    QDir::setCurrent(working);
}

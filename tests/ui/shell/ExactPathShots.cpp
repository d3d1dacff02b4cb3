// A name that is not UTF-8 as the application shows and copies it after a
// real scan of a home, and where the file choosers open, saved as images at
// the size of the virtual screen (disabled in the normal test run).
//
// Run, as one line:
//
//   DISPLAY=:25 QT_QPA_PLATFORM=xcb QV_SCREENSHOT_THEME=slate QV_SCREENSHOT_DIR=out
//   QV_SCREENSHOT_ROOT=/home/someone build/bin/test_ui --gtest_also_run_disabled_tests
//   --gtest_filter='ExactPathShots.*'
//
// QV_SCREENSHOT_ROOT names the home to scan (default: a small home made
// here); what was copied is printed.

#include "core/foundation/FileNameCodec.hpp"
#include "core/history/ScanExport.hpp"
#include "core/history/ScanExportController.hpp"
#include "core/state/AppState.hpp"
#include "ui/history/ScanExportSheet.hpp"
#include "ui/search/SearchPreview.hpp"
#include "ui/search/SearchResultsModel.hpp"
#include "ui/search/SearchTab.hpp"
#include "ui/shell/MainWindow.hpp"
#include "ui/shell/QuorvaneApp.hpp"
#include "ui/theme/Labels.hpp"

#include "support/TestSupport.hpp"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QListView>
#include <QMimeData>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using namespace qv;
using qvtest::waitUntil;

TEST(ExactPathShots, DISABLED_SearchPreviewCopyAndChoosersOnAHome)
{
    QString root = qEnvironmentVariable("QV_SCREENSHOT_ROOT");
    if (root.isEmpty()) {
        root = QDir::homePath();
        const QByteArray names = FileNameCodec::encode(root) + "/Names";
        ::mkdir(names.constData(), 0755);
        for (const QByteArray& name : {QByteArray("latin1-caf\xe9.txt"), QByteArray("bad-\xff\xfe.bin")}) {
            const int fd = ::open((names + "/" + name).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::write(fd, "bytes", 5), 5);
            ::close(fd);
        }
        ASSERT_TRUE(qvtest::writeFile(root + "/.local/share/Trash/files/old.txt", "x"));
    }
    const QString dir = qEnvironmentVariable("QV_SCREENSHOT_DIR", qvtest::sandboxRoot() + "/screenshots");
    const QString theme = qEnvironmentVariable("QV_SCREENSHOT_THEME", "paper");
    QDir().mkpath(dir);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QString size = QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height());
    const auto shoot = [&](const QString& name) {
        QTest::qWait(400);
        const QImage image = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        const QString path = dir + '/' + name + '-' + theme + '-' + size + ".png";
        ASSERT_TRUE(image.save(path)) << path.toStdString();
    };

    QuorvaneApp app;
    app.start();
    MainWindow* window = app.mainWindow();
    ASSERT_NE(window, nullptr);
    window->setMinimumSize(0, 0);
    window->setGeometry(screen);
    AppState& state = app.state();
    state.setThemeID(theme);
    state.startScan(root);
    ASSERT_TRUE(waitUntil([&] { return state.session().scan().has_value() && !state.session().isScanning(); }, 240000));

    // The search finds the Latin-1 name; its preview shows the path.
    state.search().setHomePath(root);
    state.showSearchFor(QStringLiteral("latin1"));
    auto* search = window->findChild<SearchTab*>();
    ASSERT_TRUE(search);
    ASSERT_TRUE(waitUntil([&] { return !state.search().isSearching() && !state.search().results().empty(); }, 60000));
    search->resultsList()->setCurrentIndex(search->resultsModel()->index(0, 0));
    ASSERT_TRUE(waitUntil([&] { return search->preview()->showsHit(); }));
    shoot("search-preview");

    // What the preview's path copies, pasted into bash.
    PathText* path = search->preview()->pathLabel();
    path->selectAll();
    path->copy();
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(copied);
    std::printf("copied uri-list: %s\n", copied->data("text/uri-list").constData());
    std::printf("copied text: %s\n", copied->text().toUtf8().constData());
    QProcess bash;
    bash.start("/bin/bash", {"--norc", "--noprofile"});
    ASSERT_TRUE(bash.waitForStarted());
    bash.write("ls -d " + copied->text().toUtf8() + " | od -c | head -3\n");
    bash.closeWriteChannel();
    ASSERT_TRUE(bash.waitForFinished(20000));
    std::printf("ls -d of the pasted text:\n%s%s\n", bash.readAllStandardOutput().constData(),
                bash.readAllStandardError().constData());

    // The export sheet's CSV of this scan, read by a strict UTF-8 reader.
    {
        ScanExportSheet sheet(state, *state.session().scan(), window);
        const QString csv = QDir(qvtest::sandboxRoot()).filePath("home-export.csv");
        QFile::remove(csv);
        sheet.setChooser([&](QWidget*, ScanExport::Format) { return std::optional<QString>(csv); });
        sheet.setFormat(ScanExport::Format::csv);
        sheet.save();
        ASSERT_TRUE(waitUntil([&] { return !sheet.controller().working(); }, 120000));
        QProcess python;
        python.start("python3", {"-c", "import csv, sys\n"
                                       "rows = list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8', errors='strict')))\n"
                                       "print('strict UTF-8 read:', len(rows), 'rows')\n"
                                       "for r in rows:\n"
                                       "    if r[7].startswith('Path not UTF-8'):\n"
                                       "        print(r[1], '|', r[7])\n",
                                 csv});
        ASSERT_TRUE(python.waitForFinished(60000));
        std::printf("%s%s\n", python.readAllStandardOutput().constData(), python.readAllStandardError().constData());
    }

    // Where Scan a Folder… opens.
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(waitUntil([] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); }));
        auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        std::printf("Scan a Folder… opens in %s\n", panel->directory().absolutePath().toUtf8().constData());
        shoot("scan-folder-chooser");
        // The scanned home as Qt's chooser lists it (a folder whose name is not UTF-8 among them).
        panel->setDirectory(root);
        shoot("scan-folder-chooser-root");
        panel->reject();
    });
    QuorvaneApp::chooseFolderToScan(window);
}

// Every alert draws every line of its message, built by the code its screen
// uses: words wrap inside the box, a path or a name without spaces breaks
// where it must, and the box is tall enough for all its lines.

#include "core/comparison/SnapshotStore.hpp"
#include "core/scan/DiskNode.hpp"
#include "core/state/AppState.hpp"
#include "ui/comparison/SavedComparisonsTab.hpp"
#include "ui/history/ScanExportSheet.hpp"
#include "ui/shell/FullDiskAccessSheet.hpp"
#include "ui/shell/MainWindow.hpp"
#include "ui/shell/QuitGuard.hpp"
#include "ui/shell/RootView.hpp"

#include "support/DrawnText.hpp"
#include "support/SavedPoints.hpp"
#include "support/TestSupport.hpp"
#include "support/WidgetFinders.hpp"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

using namespace qv;
using qvtest::waitUntil;

namespace {

const QSize kAlertSizes[] = {{1024, 640}, {1440, 900}};

// A home-shaped tree: its root holds a Trash.
QString alertHomeRoot(const qvtest::ScopedHome& home)
{
    QDir().mkpath(home.home() + "/.local/share/Trash/files");
    QDir().mkpath(home.home() + "/Documents");
    return home.home();
}

QString withoutSpaces(QString text, const QString& spaces) {
    for (const QChar c : spaces) {
        text.remove(c);
    }
    return text;
}

// What the box shows of its message: every drawn line of the message's
// label lies inside the label, and together they read the message.
void expectWholeAlertMessage(QMessageBox* box, const QString& message)
{
    ASSERT_TRUE(box->isVisible());
    QLabel* label = box->findChild<QLabel*>(box->informativeText().isEmpty() ? "qt_msgbox_label"
                                                                             : "qt_msgbox_informativelabel");
    ASSERT_NE(label, nullptr);
    const QRect area(label->mapTo(box, QPoint(0, 0)), label->size());
    // The message's lines: below the top of its label and above the buttons.
    int buttonsTop = box->height();
    for (const QAbstractButton* button : box->buttons()) {
        buttonsTop = std::min(buttonsTop, button->mapTo(box, QPoint(0, 0)).y());
    }
    const qvtest::DrawnText drawn = qvtest::drawnText(box);
    QString read;
    int lines = 0;
    const QFontMetrics metrics(label->font());
    for (const qvtest::DrawnRun& run : drawn.runs) {
        if (run.at.y() <= area.top() || run.at.y() >= buttonsTop) {
            continue;
        }
        ++lines;
        read += run.text;
        EXPECT_GE(run.at.x(), area.left() - 1) << run.text.toStdString();
        EXPECT_LE(run.at.x() + run.width, area.right() + 2) << "cut at the side: " << run.text.toStdString();
        EXPECT_LE(run.at.y() + metrics.descent(), area.bottom() + 2) << "cut at the bottom: " << run.text.toStdString();
    }
    // Wrapped lines drop the spaces they break at.
    EXPECT_EQ(withoutSpaces(read, " \n"), withoutSpaces(message, " \n")) << lines << " lines drawn";
    EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "the box is shorter than its text";
    const QRect screen = box->screen()->availableGeometry();
    EXPECT_LE(box->frameGeometry().width(), screen.width()) << "wider than the screen";
}

// Runs open(), which shows a box and may wait for it; checks the first box
// shown, then closes it.
void checkNextAlertBox(const std::function<void()>& open, const std::function<void(QMessageBox*)>& check)
{
    bool seen = false;
    std::function<void()> look = [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) {
            QTimer::singleShot(10, look);
            return;
        }
        seen = true;
        check(box);
        box->reject();
    };
    QTimer::singleShot(0, look);
    open();
    EXPECT_TRUE(waitUntil([&] { return seen; }));
    QCoreApplication::processEvents();
}


} // namespace

// "Delete saved comparison point?" over the saved comparisons screen, for a
// short folder name and for one of 120 characters without a space.
TEST(WholeAlerts, TheComparisonPointDeletionShowsItsWholeQuestion)
{
    for (const QString& folder : {QStringLiteral("home"), QStringLiteral("Progetti_").repeated(13).left(120)}) {
        for (const QSize& size : kAlertSizes) {
            SCOPED_TRACE(folder.size());
            SCOPED_TRACE(size.width());
            qvtest::ScopedHome home;
            const QString root = alertHomeRoot(home) + "/" + folder;
            ASSERT_TRUE(QDir().mkpath(root));
            auto model = std::make_unique<AppState>();
            model->snapshots().capture(qvtest::folderScanOf(root));
            ASSERT_TRUE(waitUntil([&] { return model->snapshots().snapshots().size() == 1; }));
            SavedComparisonsTab tab(*model);
            tab.resize(size);
            tab.show();
            ASSERT_TRUE(waitUntil([&] { return qvtest::buttonWithText(tab, "Delete") != nullptr; }));
            checkNextAlertBox([&] { qvtest::buttonWithText(tab, "Delete")->click(); },
                         [&](QMessageBox* box) {
                             EXPECT_EQ(box->windowTitle(), "Delete saved comparison point?");
                             EXPECT_TRUE(box->informativeText().startsWith("Delete the comparison for " + folder));
                             EXPECT_TRUE(box->informativeText().endsWith(
                                 "? This cannot be undone. Your files and other saved scans are unchanged."));
                             expectWholeAlertMessage(box, box->informativeText());
                         });
            EXPECT_EQ(model->snapshots().snapshots().size(), 1u) << "closing it deletes nothing";
        }
    }
}

// The export panel's choice of a file that exists: the name, 200
// characters without a space, and "choose another name" are all shown.
TEST(WholeAlerts, TheExportsExistingFileAlertShowsTheNameAndWhatToDo)
{
    const QString names[] = {QStringLiteral("copia-grande.bin"), QStringLiteral("esportazione").repeated(17).left(196) +
                                                                      QStringLiteral(".csv")};
    for (const QString& name : names) {
        for (const QSize& size : kAlertSizes) {
            SCOPED_TRACE(name.size());
            SCOPED_TRACE(size.width());
            QWidget window;
            window.resize(size);
            window.show();
            std::unique_ptr<QMessageBox> box(ScanExportSheet::existingFileAlert(name, &window));
            box->open();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
            const QString message = "“" + name + "” already exists. Exports never replace a file; choose another name.";
            EXPECT_EQ(box->informativeText(), message);
            expectWholeAlertMessage(box.get(), message);
        }
    }
}

// A scan of a folder with a 200-character path that is gone: the "Scan
// failed" alert over the main window shows the whole path and the reason.
TEST(WholeAlerts, AScanFailureWithALongPathIsShownWhole)
{
    for (const QSize& size : kAlertSizes) {
        SCOPED_TRACE(size.width());
        qvtest::ScopedHome home;
        const QString root = alertHomeRoot(home);
        QString missing = root + "/";
        while (missing.size() < 200) {
            missing += QStringLiteral("cartella-senza-spazi/");
        }
        missing.chop(1);
        auto model = std::make_unique<AppState>();
        ASSERT_TRUE(waitUntil([&] { return model->scanStore().isReady(); }));
        QuitGuard guard;
        MainWindow window(*model, guard);
        window.resize(size);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        model->startScan(missing);
        ASSERT_TRUE(waitUntil([&] { return window.root()->scanFailedAlert() != nullptr; }));
        QMessageBox* alert = window.root()->scanFailedAlert();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(alert));
        EXPECT_EQ(alert->windowTitle(), "Scan failed");
        EXPECT_TRUE(alert->informativeText().contains(missing)) << alert->informativeText().toStdString();
        expectWholeAlertMessage(alert, alert->informativeText());
        alert->reject();
        QApplication::processEvents();
        ASSERT_TRUE(qvtest::settled(*model));
    }
}

// An alert whose message is its first line (no message below it): the note
// "Scan Full Computer" ▸ "Open Settings" gives where no such setting exists
// wraps onto as many lines as it needs.
TEST(WholeAlerts, AFirstLineLongerThanTheBoxWraps)
{
    for (const QSize& size : kAlertSizes) {
        SCOPED_TRACE(size.width());
        qvtest::ScopedHome home;
        alertHomeRoot(home);
        auto model = std::make_unique<AppState>();
        model->services().fullDiskAccessProbe = [] { return false; };
        ASSERT_TRUE(waitUntil([&] { return model->scanStore().isReady(); }));
        QuitGuard guard;
        MainWindow window(*model, guard);
        window.resize(size);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        model->scanFullComputer();
        ASSERT_TRUE(waitUntil([&] { return window.root()->fullDiskAccessSheet() != nullptr; }));
        window.root()->fullDiskAccessSheet()->openSettingsButton()->click();
        auto* note = window.root()->fullDiskAccessSheet()->findChild<QMessageBox*>("fullDiskAccessNote");
        ASSERT_NE(note, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(note));
        EXPECT_TRUE(note->informativeText().isEmpty());
        expectWholeAlertMessage(note, note->text());
        note->accept();
        window.root()->fullDiskAccessSheet()->reject();
        QApplication::processEvents();
    }
}

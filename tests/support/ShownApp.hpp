#pragma once
// The application started as a user starts it, for the window tests and
// screenshots: its main window shown in a theme, at a size or maximised, and
// scans of the test's own home run to their end.
//
//   qvtest::ShownApp a("slate", QSize(1024, 640));
//   ASSERT_TRUE(a.scan(QDir::homePath()));

#include "core/state/AppState.hpp"
#include "ui/shell/MainWindow.hpp"
#include "ui/shell/QuorvaneApp.hpp"

#include "support/ScreenGrab.hpp"
#include "support/TestSupport.hpp"

#include <QSize>
#include <QString>
#include <QTest>

#include <optional>

#include <gtest/gtest.h>

namespace qvtest {

struct ShownApp {
    qv::QuorvaneApp app;
    qv::MainWindow* window = nullptr;

    // Maximised without a size.
    ShownApp(const QString& theme, std::optional<QSize> size)
    {
        app.start();
        window = app.mainWindow();
        app.state().setThemeID(theme);
        if (size) {
            window->resize(*size);
        } else {
            window->setWindowState(Qt::WindowMaximized);
        }
        window->show();
        if (!QTest::qWaitForWindowExposed(window)) {
            ADD_FAILURE() << "the main window was never shown";
        }
        settleScreen(size ? 100 : 600);
    }

    qv::AppState& state() { return app.state(); }

    // Scans root; true once its result is shown and its opportunities found.
    bool scan(const QString& root)
    {
        state().startScan(root, {.exactFolder = false, .acceptStorageWarning = true});
        return waitUntil([&] {
            return state().session().scan() && !state().session().isScanning() &&
                   state().session().scan()->root->path == root && !state().analyses().isDiscoveringOpportunities();
        }, 60000);
    }
};

} // namespace qvtest

#pragma once
// A window as the screen shows it, with the sheets and alerts over it, saved
// as name.png under the screenshot folder (FixtureTools::screenshotPath);
// or the whole screen, named by its size and theme.

#include "support/FixtureTools.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace qvtest {

// Lets the window manager place and draw what changed.
inline void settleScreen(int ms = 600)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

// The theme screenshots are taken in: QV_SCREENSHOT_THEME, paper by default.
inline QString screenshotTheme()
{
    return qEnvironmentVariable("QV_SCREENSHOT_THEME", "paper");
}

// The whole screen, saved as name-<screen size>-<theme>.png.
inline void shootWholeScreen(const QString& name)
{
    settleScreen();
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    const QSize size = screen->geometry().size();
    const QString theme = screenshotTheme();
    const QImage image = screen->grabWindow(0).toImage();
    ASSERT_FALSE(image.isNull());
    const QString file = name + QStringLiteral("-%1x%2-%3.png").arg(size.width()).arg(size.height()).arg(theme);
    ASSERT_TRUE(image.save(screenshotPath(file))) << file.toStdString();
}

inline void shootScreen(QWidget& window, const QString& name)
{
    QTest::qWait(300);
    settleEvents();
    const QRect frame = window.frameGeometry();
    window.screen()
        ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
        .toImage()
        .save(screenshotPath(name + ".png"));
}

} // namespace qvtest

#pragma once
// A window as the screen shows it, with the sheets and alerts over it, saved
// as name.png under the screenshot folder (FixtureTools::screenshotPath); or
// the whole screen, saved as name-<screen size>-<theme>.png (the theme named
// by QV_SCREENSHOT_THEME, paper by default).

#include "support/FixtureTools.hpp"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWidget>

namespace qvtest {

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

inline void shootWholeScreen(const QString& name)
{
    QTest::qWait(300);
    settleEvents();
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        return;
    }
    const QSize size = screen->geometry().size();
    const QString theme = qEnvironmentVariable("QV_SCREENSHOT_THEME", "paper");
    screen->grabWindow(0).toImage().save(
        screenshotPath(name + QStringLiteral("-%1x%2-%3.png").arg(size.width()).arg(size.height()).arg(theme)));
}

} // namespace qvtest

#pragma once
// A window as the screen shows it, with the sheets and alerts over it, saved
// as name.png under the screenshot folder (FixtureTools::screenshotPath).

#include "support/FixtureTools.hpp"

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

} // namespace qvtest

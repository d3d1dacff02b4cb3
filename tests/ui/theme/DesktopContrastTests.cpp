/*
 * Checks how the desktop's contrast setting is worked out from two sources and how it reaches the
 * main window. The tests play the portal themselves by calling portalAbsent, portalAnswered and
 * settingChanged, and pass in a function that stands for the GNOME read. A portal answer takes
 * precedence over that read, even when the read finishes later. Signal spies record what is
 * announced, and the last test follows the value into the theme of the root view.
 */
#include "support/TestSupport.hpp"
#include "ui/shell/MainWindow.hpp"
#include "ui/shell/QuorvaneApp.hpp"
#include "ui/shell/RootView.hpp"
#include "ui/theme/DesktopContrast.hpp"

#include <QDBusVariant>
#include <QSignalSpy>
#include <atomic>
#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

using namespace qv;

namespace {

QVariant portal(quint32 value) { return QVariant::fromValue(QDBusVariant(QVariant(value))); }

} // namespace

TEST(DesktopContrastTest, FollowsThePortalAndFallsBackToGnome)
{
    // Without a portal: GNOME's setting, read in the background.
    DesktopContrast gnomeOnly(nullptr, [] { return std::optional<bool>(true); }, false);
    QSignalSpy gnomeSpy(&gnomeOnly, &DesktopContrast::increasedContrastChanged);
    gnomeOnly.portalAbsent();
    // A read that ends before its continuation is attached answers at once.
    ASSERT_TRUE(!gnomeSpy.isEmpty() || gnomeSpy.wait(10000));
    EXPECT_TRUE(gnomeSpy.takeFirst().at(0).toBool());

    // The portal answers (wrapped once by ReadOne, twice by Read), then changes.
    DesktopContrast contrast(nullptr, [] { return std::optional<bool>(true); }, false);
    QSignalSpy spy(&contrast, &DesktopContrast::increasedContrastChanged);
    // portal(0) is already wrapped once, so this is the twice-wrapped form; the later tests pass
    // the once-wrapped one.
    contrast.portalAnswered(QVariant::fromValue(QDBusVariant(portal(0))));
    // The first answer is announced even though it is false.
    ASSERT_EQ(spy.size(), 1);
    EXPECT_FALSE(spy.takeFirst().at(0).toBool()) << "the portal wins over GNOME";
    // Each of these two calls matches only half of the key, the namespace here and the name in the
    // next, and both carry 1, so checking one half alone would turn the contrast on.
    contrast.settingChanged("org.freedesktop.appearance", "color-scheme", QDBusVariant(QVariant(quint32(1))));
    contrast.settingChanged("org.other", "contrast", QDBusVariant(QVariant(quint32(1))));
    EXPECT_TRUE(spy.isEmpty()) << "other keys are not the contrast";
    contrast.settingChanged("org.freedesktop.appearance", "contrast", QDBusVariant(QVariant(quint32(1))));
    ASSERT_EQ(spy.size(), 1);
    EXPECT_TRUE(spy.takeFirst().at(0).toBool());
    EXPECT_TRUE(contrast.increasedContrast());
    contrast.settingChanged("org.freedesktop.appearance", "contrast", QDBusVariant(QVariant(quint32(1))));
    EXPECT_TRUE(spy.isEmpty()) << "no change, no signal";

    // A GNOME read still running when the portal speaks does not override it;
    // the read is held until the portal has answered.
    std::atomic<bool> release{false};
    // Both flags are shared with the thread that runs the read, hence atomic, and they are
    // declared before the object whose reader refers to them.
    std::atomic<bool> read{false};
    DesktopContrast late(nullptr, [&] {
        while (!release) {
            QThread::msleep(1);
        }
        read = true;
        return std::optional<bool>(true);
    }, false);
    QSignalSpy lateSpy(&late, &DesktopContrast::increasedContrastChanged);
    late.portalAbsent();
    late.portalAnswered(portal(0));
    ASSERT_EQ(lateSpy.size(), 1);
    EXPECT_FALSE(lateSpy.takeFirst().at(0).toBool());
    release = true;
    // Without this wait the checks below could pass merely because the read had not finished.
    ASSERT_TRUE(qvtest::settled(late)) << "the read's answer came back";
    // Proves that the reader ran to its end, so the silence checked next is a result that was
    // ignored and not a read that never started.
    EXPECT_TRUE(read);
    EXPECT_TRUE(lateSpy.isEmpty());
    EXPECT_FALSE(late.increasedContrast());
}

TEST(DesktopContrastTest, TheMainWindowTakesTheAccessibleTheme)
{
    QuorvaneApp app;
    app.start();
    RootView* root = app.mainWindow()->root();
    ASSERT_NE(app.desktopContrast(), nullptr);
    app.desktopContrast()->portalAnswered(portal(1));
    EXPECT_EQ(root->contentTheme(), root->sceneTheme().accessible(true, false));
    // Guards the line above: if the accessible theme equalled the scene theme, that comparison
    // would hold without any change having arrived.
    EXPECT_FALSE(root->contentTheme() == root->sceneTheme());
    app.desktopContrast()->portalAnswered(portal(0));
    EXPECT_EQ(root->contentTheme(), root->sceneTheme());
}

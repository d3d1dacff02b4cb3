#include "support/TestSupport.hpp"
#include "ui/shell/MainWindow.hpp"
#include "ui/shell/QuorvaneApp.hpp"
#include "ui/shell/RootView.hpp"
#include "ui/theme/DesktopContrast.hpp"

#include <QDBusVariant>
#include <QSignalSpy>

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
    ASSERT_TRUE(gnomeSpy.wait(10000));
    EXPECT_TRUE(gnomeSpy.takeFirst().at(0).toBool());

    // The portal answers (wrapped once by ReadOne, twice by Read), then changes.
    DesktopContrast contrast(nullptr, [] { return std::optional<bool>(true); }, false);
    QSignalSpy spy(&contrast, &DesktopContrast::increasedContrastChanged);
    contrast.portalAnswered(QVariant::fromValue(QDBusVariant(portal(0))));
    ASSERT_EQ(spy.size(), 1);
    EXPECT_FALSE(spy.takeFirst().at(0).toBool()) << "the portal wins over GNOME";
    contrast.settingChanged("org.freedesktop.appearance", "color-scheme", QDBusVariant(QVariant(quint32(1))));
    contrast.settingChanged("org.other", "contrast", QDBusVariant(QVariant(quint32(1))));
    EXPECT_TRUE(spy.isEmpty()) << "other keys are not the contrast";
    contrast.settingChanged("org.freedesktop.appearance", "contrast", QDBusVariant(QVariant(quint32(1))));
    ASSERT_EQ(spy.size(), 1);
    EXPECT_TRUE(spy.takeFirst().at(0).toBool());
    EXPECT_TRUE(contrast.increasedContrast());
    contrast.settingChanged("org.freedesktop.appearance", "contrast", QDBusVariant(QVariant(quint32(1))));
    EXPECT_TRUE(spy.isEmpty()) << "no change, no signal";

    // A GNOME read still running when the portal speaks does not override it.
    DesktopContrast late(nullptr, [] { return std::optional<bool>(true); }, false);
    QSignalSpy lateSpy(&late, &DesktopContrast::increasedContrastChanged);
    late.portalAbsent();
    late.portalAnswered(portal(0));
    ASSERT_EQ(lateSpy.size(), 1);
    EXPECT_FALSE(lateSpy.takeFirst().at(0).toBool());
    EXPECT_FALSE(lateSpy.wait(200));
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
    EXPECT_FALSE(root->contentTheme() == root->sceneTheme());
    app.desktopContrast()->portalAnswered(portal(0));
    EXPECT_EQ(root->contentTheme(), root->sceneTheme());
}

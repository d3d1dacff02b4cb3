// The guardian's tray icon is made when the desktop's tray appears, also
// when a panel comes up after the application did.

#include "ui/shell/TrayWatch.hpp"

#include "support/TestSupport.hpp"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace qv;
using namespace qvtest;

// Each case drives one TrayWatch through a probe the test controls: the flag it returns plays the
// tray, and its call count shows whether the watch is still asking.
TEST(TrayWatch, TellsOnceWhenTheTrayIsThereOrAppearsLater)
{
    const struct {
        const char* what;
        bool atStart;
    } cases[] = {{"there at start", true}, {"appears later", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bool available = c.atStart;
        int asked = 0;
        // The probe captures both locals by reference, so they are declared before the watch and
        // outlive it.
        TrayWatch watch(nullptr, [&] { ++asked; return available; }, 1);
        QSignalSpy appeared(&watch, &TrayWatch::appeared);
        watch.start();
        if (!c.atStart) {
            EXPECT_EQ(appeared.count(), 0);
            EXPECT_TRUE(watch.isWatching());
            ASSERT_TRUE(waitUntil([&] { return asked >= 3; })) << "it keeps asking while there is none";
            EXPECT_EQ(appeared.count(), 0);
            available = true;
            ASSERT_TRUE(waitUntil([&] { return appeared.count() > 0; }));
        }
        // When the tray is there at start, no event loop has run since start(), so the signal must
        // come from within that call.
        EXPECT_EQ(appeared.count(), 1);
        EXPECT_FALSE(watch.isWatching()) << "no asking once it is there";
        const int after = asked;
        QCoreApplication::processEvents();
        EXPECT_EQ(asked, after);
        EXPECT_EQ(appeared.count(), 1);
    }
}

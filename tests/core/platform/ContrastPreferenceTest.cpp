/*
 * Checks how a request for more contrast is worked out from two sources, a number from the desktop
 * portal and a GNOME setting read by running gsettings. The first test covers the decision and the
 * conversion of the portal's raw value. The second runs a fake gsettings script that logs its
 * arguments and then behaves as the case asks. Its cases share one script path and one log path,
 * so both files are removed before each run.
 */
#include "core/platform/ContrastPreference.hpp"
#include "support/TestSupport.hpp"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qv;
namespace CP = ContrastPreference;

TEST(ContrastPreferenceTest, ThePortalDecidesWhenItAnswersElseGnome)
{
    const struct {
        std::optional<quint32> portal;
        std::optional<bool> gnome;
        bool increased;
    } cases[] = {
        {1u, true, true},   {1u, false, true},   {1u, std::nullopt, true},
        {0u, true, false},  {0u, false, false},  {0u, std::nullopt, false},
        {2u, true, false}, // an unknown value is no preference
        {std::nullopt, true, true}, {std::nullopt, false, false}, {std::nullopt, std::nullopt, false},
    };
    for (const auto& c : cases) {
        // A source that gave no answer is printed as -1 in a failure message, which keeps it apart
        // from a real 0.
        EXPECT_EQ(CP::increasedContrast(c.portal, c.gnome), c.increased)
            << (c.portal ? int(*c.portal) : -1) << " " << (c.gnome ? int(*c.gnome) : -1);
    }

    EXPECT_EQ(CP::portalValue(QVariant(quint32(1))), 1u);
    EXPECT_EQ(CP::portalValue(QVariant(int(0))), 0u);
    // QVariant could convert this text to the number 1, so the check has to look at the stored
    // type and not just at whether a conversion works.
    EXPECT_EQ(CP::portalValue(QVariant(QStringLiteral("1"))), std::nullopt);
    EXPECT_EQ(CP::portalValue(QVariant()), std::nullopt);
}

TEST(ContrastPreferenceTest, GnomeIsReadThroughGsettings)
{
    QTemporaryDir dir;
    const QString calls = dir.filePath("calls");
    const struct {
        const char* script; // body of the fake gsettings; empty: none installed
        std::optional<bool> read;
    } cases[] = {
        {"echo true", true},
        {"echo false", false},
        {"printf 'true'", true},
        {"echo 'No such schema “org.gnome.desktop.a11y.interface”' >&2; exit 1", std::nullopt},
        {"echo 1", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        QFile::remove(calls);
        const QString tool = dir.filePath("gsettings");
        QFile::remove(tool);
        if (*c.script) {
            // The log line comes before the case's own body, so a script that ends with exit 1 has
            // still recorded its arguments.
            qvtest::writeScript(tool, QString("echo \"$*\" > '%1'\n%2").arg(calls, c.script));
        }
        // The first candidate never exists, so each case also shows that the search goes on to the
        // next path. With an empty script neither exists and the answer is nullopt.
        EXPECT_EQ(CP::readGnome({dir.filePath("missing/gsettings"), tool}), c.read) << c.script;
        QFile log(calls);
        // A script that was installed but left no log falls through to the else branch and fails
        // there. An empty script passes there, as nothing could run.
        if (*c.script && log.open(QIODevice::ReadOnly)) {
            EXPECT_EQ(log.readAll(), "get org.gnome.desktop.a11y.interface high-contrast\n") << c.script;
        } else {
            EXPECT_FALSE(*c.script) << "the tool was not run: " << c.script;
        }
    }
}

// The local crash reporter: the report text, where and how a report is
// stored, the listing of reports, installing once, and real crashes in a
// forked child with reporting switched on and off.

#include "core/diagnostics/CrashReporter.hpp"

#include "core/foundation/RuntimePaths.hpp"
#include "core/foundation/UserDefaults.hpp"

#include "support/TestSupport.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <csignal>
#include <exception>
#include <stdexcept>

#include <gtest/gtest.h>

using namespace qv;

namespace {

// No value removes the key, which is a different state from a stored false. The crash tests need
// both, because reporting has to stay off in either case.
void setReporting(std::optional<bool> on)
{
    UserDefaults defaults;
    if (on) {
        defaults.setValue(CrashReporter::kDefaultsKey, *on);
    } else {
        defaults.remove(CrashReporter::kDefaultsKey);
    }
    defaults.sync();
}

// Removes the folder itself and not just its files, so a test can later tell from its existence
// whether anything was written.
void clearReports() { QDir(RuntimePaths::logsDirectory()).removeRecursively(); }

QString readAll(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty text, so the comparison in the calling test
    // fails with a readable message.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST(CrashReporterTest, ReportTextLinesUpItsValuesAndMarksWhatIsMissing)
{
    const QString header = "Date:    2026-03-01T14:05:09Z\nApp:     Quorvane ? (?)\nLinux:   X\nArch:    y";
    struct Case {
        const char* name;
        std::optional<QString> reason;
        QStringList stack;
        QString expected;
    };
    const QString top = "Quorvane crash report\nKind:    uncaught exception\nName:    std::runtime_error\n";
    // The rows cover the two optional parts. A missing reason is shown as a dash so its line stays
    // in place, and an empty stack keeps its heading, so the layout is the same for each report.
    const Case cases[] = {
        {"reason and stack", QString("disk full"), {"0 a", "1 b"},
         top + "Reason:  disk full\n\n" + header + "\n\nCall stack:\n0 a\n1 b"},
        {"no reason", std::nullopt, {"0 a"}, top + "Reason:  —\n\n" + header + "\n\nCall stack:\n0 a"},
        {"empty stack", QString("x"), {}, top + "Reason:  x\n\n" + header + "\n\nCall stack:\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CrashReporter::reportText("uncaught exception", "std::runtime_error", c.reason, c.stack, header),
                  c.expected);
    }
}

TEST(CrashReporterTest, HeaderNamesTheMomentInUtcAndUnknownVersions)
{
    // The extra 700 milliseconds must vanish: the date line ends in 09Z, neither rounded up nor
    // given a fraction.
    const QString header = CrashReporter::header(QDateTime(QDate(2026, 3, 1), QTime(14, 5, 9, 700), Qt::UTC));
    const QStringList lines = header.split('\n');
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], "Date:    2026-03-01T14:05:09Z");
    EXPECT_EQ(lines[1], "App:     Quorvane ? (?)");  // the test process has no version
    EXPECT_TRUE(lines[2].startsWith("Linux:   "));
    EXPECT_TRUE(lines[3].startsWith("Arch:    "));
    // The label with its padding is 9 characters long, so anything longer proves that an
    // architecture follows it.
    EXPECT_GT(lines[3].size(), 9);

    // The application names its version and build at start-up.
    const QString organization = QCoreApplication::organizationName();
    // The identity belongs to the whole process. These values are kept because the next step
    // overwrites them and other tests rely on them.
    const QString name = QCoreApplication::applicationName();
    const QVariant bundle = qApp->property("bundleIdentifier");
    RuntimePaths::setApplicationIdentity();
    const QString named = CrashReporter::header(QDateTime(QDate(2026, 3, 1), QTime(14, 5, 9), Qt::UTC));
    EXPECT_EQ(named.split('\n').value(1),
              "App:     Quorvane " + RuntimePaths::version() + " (" + RuntimePaths::buildNumber() + ")");
    EXPECT_FALSE(RuntimePaths::version().isEmpty());
    // Version and build are emptied instead of restored, since the process starts without them and
    // the header is expected to show question marks in that state.
    QCoreApplication::setApplicationVersion(QString());
    qApp->setProperty("buildVersion", QVariant());
    qApp->setProperty("bundleIdentifier", bundle);
    QCoreApplication::setOrganizationName(organization);
    QCoreApplication::setApplicationName(name);
}

TEST(CrashReporterTest, WrittenReportsArePrivateAndListedNewestFirst)
{
    clearReports();
    EXPECT_TRUE(CrashReporter::recentReports().isEmpty());
    EXPECT_TRUE(QFileInfo(RuntimePaths::logsDirectory()).isDir()) << "listing creates the folder";

    // This moment is 2026-03-01 14:05:09 UTC. The file name carries the plain count of seconds, so
    // it does not depend on the time zone.
    const QDateTime at = QDateTime::fromSecsSinceEpoch(1'772'373'909, Qt::UTC);
    CrashReporter::write("report", at);
    const QString written = RuntimePaths::logsDirectory() + "/crash-1772373909.log";
    EXPECT_EQ(readAll(written), "report");
    // Qt reports the owner's rights twice, as owner and as current user. The mask also covers
    // group and others, so equality proves that they have no access.
    EXPECT_EQ(QFileInfo(written).permissions() & 0x7777,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);

    const QString dir = RuntimePaths::logsDirectory();
    // Three of these names must not be listed: the uppercase extension, the hidden file and the
    // text file. They keep their current modification time, so they would head the list if they
    // were let in.
    for (const char* name : {"crash-1.log", "crash-2.LOG", ".crash-3.log", "notes.txt", "crash-4.log"}) {
        ASSERT_TRUE(qvtest::writeFile(dir + "/" + name, "x"));
    }
    auto age = [&](const char* name, qint64 secs) {
        // Qt sets a file's time through an open handle, so the file has to be opened first.
        QFile file(dir + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::fromSecsSinceEpoch(secs), QFileDevice::FileModificationTime));
    };
    age("crash-1.log", 1'000'000);
    age("crash-4.log", 2'000'000);
    // The times make the report written above the newest of the three. Sorting by name in either
    // direction would give another order, so the list must follow modification time.
    age("crash-1772373909.log", 3'000'000);
    EXPECT_EQ(CrashReporter::recentReports(),
              (QStringList{written, dir + "/crash-4.log", dir + "/crash-1.log"}));
    clearReports();
}

TEST(CrashReporterTest, InstallingTwiceRegistersTheHandlerOnce)
{
    CrashReporter::install();
    EXPECT_TRUE(CrashReporter::isInstalled());
    // Kept so the reporter's handler can be put back at the end. The handler is shared by the
    // process, and a leftover one would affect later tests.
    const std::terminate_handler ours = std::get_terminate();
    // Something else takes over; a second install must not take it back.
    const std::terminate_handler other = [] { std::abort(); };
    std::set_terminate(other);
    CrashReporter::install();
    EXPECT_EQ(std::get_terminate(), other);
    std::set_terminate(ours);
}

// Explicitly allowed to throw, so the exception leaves this function normally and meets the
// noexcept boundary in its caller.
[[noreturn]] void throwUncaught() noexcept(false)
{
    throw std::runtime_error("the disk vanished");
}

// Runs in the forked child, which installs the handlers itself and so does not depend on which
// tests ran before.
void crashWithUncaughtException()
{
    CrashReporter::install();
    // Leaving a noexcept function by an exception ends in std::terminate.
    [&]() noexcept { throwUncaught(); }();
}

void crashWithSegfault()
{
    CrashReporter::install();
    // The signal is raised directly instead of through a bad memory access, which makes the crash
    // the same on each run.
    std::raise(SIGSEGV);
}

TEST(CrashReporterDeathTest, AnUncaughtExceptionLeavesOneReportOnlyWhenSwitchedOn)
{
    // In the fast style the child is forked and runs the statement at once, so it sees the setting
    // and the folder just as the parent prepared them.
    GTEST_FLAG_SET(death_test_style, "fast");
    // A setting that was not stored and one stored as false are both tried, since reporting needs
    // an explicit yes.
    for (std::optional<bool> setting : {std::optional<bool>(), std::optional<bool>(false)}) {
        SCOPED_TRACE(setting ? "off" : "absent");
        clearReports();
        setReporting(setting);
        EXPECT_EXIT(crashWithUncaughtException(), testing::KilledBySignal(SIGABRT), "");
        // The folder is tested directly, because asking for the recent reports would create it and
        // spoil the check.
        EXPECT_FALSE(QFileInfo::exists(RuntimePaths::logsDirectory())) << "no folder either";
    }

    clearReports();
    setReporting(true);
    // The child must still die of SIGABRT with reporting on: writing the report may not swallow
    // the crash.
    EXPECT_EXIT(crashWithUncaughtException(), testing::KilledBySignal(SIGABRT), "");
    const QStringList reports = CrashReporter::recentReports();
    ASSERT_EQ(reports.size(), 1) << "abort() after the report writes no second one";
    EXPECT_TRUE(QRegularExpression("/crash-[0-9]+\\.log$").match(reports.front()).hasMatch());
    const QString text = readAll(reports.front());
    EXPECT_TRUE(text.startsWith("Quorvane crash report\nKind:    uncaught exception\nName:    std::runtime_error\n"
                                "Reason:  the disk vanished\n\nDate:    "))
        << text.toStdString();
    // The frames differ between builds and machines, so just the heading is checked.
    EXPECT_TRUE(text.contains("\n\nCall stack:\n"));
    clearReports();
    setReporting(std::nullopt);
}

TEST(CrashReporterDeathTest, AFatalSignalLeavesAReportWhenSwitchedOn)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    clearReports();
    setReporting(true);
    // The child still ends by SIGSEGV, so whoever started the process sees the true cause of death
    // even though a report was written first.
    EXPECT_EXIT(crashWithSegfault(), testing::KilledBySignal(SIGSEGV), "");
    const QStringList reports = CrashReporter::recentReports();
    ASSERT_EQ(reports.size(), 1);
    const QString text = readAll(reports.front());
    EXPECT_TRUE(text.startsWith("Quorvane crash report\nKind:    fatal signal\nName:    SIGSEGV\n"
                                "Reason:  Segmentation fault\n\nDate:    "))
        << text.toStdString();
    // The time of the crash is not known in advance, so the pattern checks its shape: whole
    // seconds, UTC, followed directly by the app line.
    EXPECT_TRUE(QRegularExpression("\nDate:    [0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z\nApp:     ")
                    .match(text)
                    .hasMatch())
        << text.toStdString();
    EXPECT_EQ(QFileInfo(reports.front()).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);

    clearReports();
    setReporting(false);
    // The same crash with reporting off ends in the same way but must leave neither a report nor a
    // folder.
    EXPECT_EXIT(crashWithSegfault(), testing::KilledBySignal(SIGSEGV), "");
    EXPECT_FALSE(QFileInfo::exists(RuntimePaths::logsDirectory()));
    setReporting(std::nullopt);
}

} // namespace

/*
 * Checks the JSON support report and the privacy of the files that the diagnostics code writes.
 * Reports are built from version strings and an optional scan, then parsed back so that keys and
 * cleaned values can be compared. The saving test writes one to a temporary folder and looks at
 * its mode, its bytes and what a failed save leaves behind. The last test writes two crash reports
 * for the same second and checks that both survive with private modes.
 */
#include "core/diagnostics/CrashReporter.hpp"
#include "core/diagnostics/SupportReport.hpp"
#include "support/TestSupport.hpp"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace qv;

namespace {
// Gives the permission bits without the file type, or 0 when the file cannot be examined. As 0
// equals neither 0600 nor 0700, a missing file fails the check.
mode_t permissionsOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 0777 : 0;
}
} // namespace

TEST(SupportReport, KeysAndVersionCleaning)
{
    const SupportReport bare = SupportReport::make("1.2.3", "", "6.1.0-18-amd64", false, std::nullopt);
    const QJsonObject o = QJsonDocument::fromJson(bare.data()).object();
    // A QJsonObject returns its keys sorted, so this compares the exact set of keys and not the
    // order in which they were written. Without a scan there are eight.
    EXPECT_EQ(o.keys(), QStringList({"app", "architecture", "build", "macOS", "scanPresent", "scanning", "schema",
                                     "version"}));
    EXPECT_EQ(o["schema"].toInt(), 1);
    EXPECT_EQ(o["macOS"].toString(), "6.1.0");
    EXPECT_EQ(o["build"].toString(), "unknown");
    EXPECT_FALSE(bare.data().contains("null"));
    // Asking twice must give identical bytes, so what is shown and what is saved cannot differ.
    EXPECT_EQ(bare.data(), bare.data());

    ScanResult scan;
    scan.filesWalked = 10;
    scan.foldersWalked = 3;
    scan.skippedCount = 1;
    const QJsonObject full = QJsonDocument::fromJson(SupportReport::make("1", "2", "k", true, scan).data()).object();
    // A scan adds four keys to the eight, and values that are false are written out instead of
    // omitted.
    EXPECT_EQ(full.size(), 12);
    EXPECT_EQ(full["summaryOnly"], QJsonValue(false));
    EXPECT_EQ(full["files"].toInt(), 10);

    // Digits and dots pass. Letters, commas and empty text do not, nor do full-width digits, which
    // a general Unicode digit test would accept. The length limit is 32: that many nines pass and
    // 33 become unknown.
    const struct {
        QString in;
        QString out;
    } versions[] = {{"1.2.3", "1.2.3"}, {"1.2.3-beta", "unknown"}, {"1,2", "unknown"}, {"", "unknown"},
                    {QString::fromUtf8("\uff11.\uff12"), "unknown"}, {QString(32, '9'), QString(32, '9')},
                    {QString(33, '9'), "unknown"}};
    for (const auto& v : versions) {
        EXPECT_EQ(SupportReport::numeric(v.in), v.out) << v.in.toStdString();
    }
}

// The platform's key keeps its name and holds the kernel's major, minor and
// patch numbers, whatever a distribution appends to them.
TEST(SupportReport, TheSystemVersionIsTheKernelsThreeNumbers)
{
    // Missing numbers count as 0, so 6.1 becomes 6.1.0 and empty text 0.0.0. A fourth number is
    // dropped, and leading zeros go: 6.08.03 becomes 6.8.3.
    const struct {
        QString release;
        QString shown;
    } cases[] = {
        {"6.18.44-fc-v2836", "6.18.44"}, {"6.1.0-18-amd64", "6.1.0"},   {"5.15.0-91-generic", "5.15.0"},
        {"6.10-rc1", "6.10.0"},          {"6.1", "6.1.0"},              {"4.19.260.1-x", "4.19.260"},
        {"6.08.03", "6.8.3"},            {"", "0.0.0"},
    };
    for (const auto& c : cases) {
        const QJsonObject o =
            QJsonDocument::fromJson(SupportReport::make("1", "2", c.release, false, std::nullopt).data()).object();
        EXPECT_EQ(o["macOS"].toString(), c.shown) << c.release.toStdString();
    }
}

TEST(SupportReport, SavedPrivateAndWhole)
{
    QTemporaryDir dir(qvtest::sandboxRoot() + "/report-XXXXXX");
    const SupportReport report = SupportReport::make("1.0", "7", "6.1", false, std::nullopt);
    const QString path = dir.path() + "/Quorvane-support.json";
    ASSERT_TRUE(report.save(path));
    EXPECT_EQ(permissionsOf(path), 0600u);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), report.data());
    // The parent folders do not exist. Saving reports failure and does not create them.
    EXPECT_FALSE(report.save(dir.path() + "/missing/folder/report.json"));
    // Hidden files are listed too, so a temporary file left by either save would show up here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Quorvane-support.json"});
}

TEST(CrashReports, SameSecondReportsAreKeptInAPrivateFolder)
{
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    // Both calls carry the same second, which would lead to the same name. The second report has
    // to take another one instead of overwriting the first.
    CrashReporter::write("first", now);
    CrashReporter::write("second", now);
    const QString folder = CrashReporter::logDirectory();
    EXPECT_EQ(permissionsOf(folder), 0700u);
    // The wildcard after the seconds allows for whatever tells the second name apart, so the test
    // does not fix its form.
    const QStringList reports = QDir(folder).entryList({"crash-1800000000*.log"}, QDir::Files);
    ASSERT_EQ(reports.size(), 2) << reports.join(", ").toStdString();
    QStringList contents;
    for (const QString& name : reports) {
        EXPECT_EQ(permissionsOf(folder + "/" + name), 0600u);
        QFile f(folder + "/" + name);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        contents << QString::fromUtf8(f.readAll());
    }
    // Which name holds which text is left open, so the contents are sorted before they are
    // compared.
    contents.sort();
    EXPECT_EQ(contents, QStringList({"first", "second"}));
}

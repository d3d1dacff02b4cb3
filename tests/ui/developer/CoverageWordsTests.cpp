// What Developer Storage's coverage line and the Projects & Worktrees sheet
// say about a scan's reach, on a home scanned for real. Links, FIFOs and
// sockets are never measured by any scan: they are no "could not be read".
// An unreadable folder is, made so through the scanner's fault seam (the
// tests run as root, who may read anything).

#include "core/opportunities/RecommendationVisibilityStore.hpp"
#include "core/scan/DiskScanner.hpp"
#include "core/scan/WalkContext.hpp"
#include "core/state/AppState.hpp"
#include "ui/developer/DeveloperStorageView.hpp"
#include "ui/developer/ProjectStorageSheet.hpp"

#include "support/TestSupport.hpp"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace qv;

namespace {

const QString kCoverageLimited = QStringLiteral("Scan coverage is limited. Some checkouts, sizes or contents may be missing.");

// A home with a Trash, a project, a symbolic link, a FIFO and a socket.
QString coverageHome(const QString& base)
{
    const QString home = base + "/home";
    EXPECT_TRUE(qvtest::writeFile(home + "/.local/share/Trash/files/old.txt", QByteArray(3000, 'o')));
    EXPECT_TRUE(qvtest::writeFile(home + "/Code/app/package.json", "{}"));
    EXPECT_TRUE(qvtest::writeFile(home + "/Code/app/node_modules/x/index.js", QByteArray(9000, 'x')));
    EXPECT_TRUE(qvtest::writeFile(home + "/Privat/tagebuch.txt", QByteArray(7000, 't')));
    EXPECT_TRUE(QFile::link(home + "/Code/app", home + "/Desktop-link"));
    EXPECT_EQ(::mkfifo(QFile::encodeName(home + "/pipe").constData(), 0600), 0);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketPath = QFile::encodeName(home + "/agent.sock");
    EXPECT_LT(socketPath.size(), int(sizeof address.sun_path));
    std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    return home;
}

ScanResult scanCoverageHome(const QString& home, const QString& refused)
{
    DiskScanner::Environment environment;
    if (!refused.isEmpty()) {
        auto faults = std::make_shared<ScanFaults>();
        faults->openDirectory = [path = refused.toStdString()](std::string_view p) { return p == path ? EACCES : 0; };
        environment.faults = faults;
    }
    return DiskScanner(environment).scan(home, ScanConfiguration::defaults(), DiskScanner::defaultIndexFactory());
}

// The coverage line as Developer Storage draws it, and whether the Projects
// & Worktrees sheet shows its limited-coverage line.
std::pair<QString, bool> shownCoverage(const ScanResult& scan)
{
    QTemporaryDir data;
    AppState state(std::make_unique<RecommendationVisibilityStore>(data.path()));
    state.services().volumeProvider = [] { return std::vector<VolumeInfo>{}; };
    state.apply(scan, false);
    EXPECT_TRUE(qvtest::settled(state));
    DeveloperStorageView view(state);
    view.resize(1000, 700);
    view.show();
    QApplication::processEvents();
    view.refresh();
    const QString line = view.coverageText();

    ProjectStorageSheet sheet(state, scan);
    bool limited = false;
    for (QLabel* label : sheet.findChildren<QLabel*>()) {
        limited = limited || (label->text() == kCoverageLimited && label->isVisibleTo(&sheet));
    }
    EXPECT_TRUE(qvtest::waitUntil([&] { return sheet.isLoaded(); }, 30000));
    return {line, limited};
}

} // namespace

TEST(CoverageWords, OnlyWhatCouldNotBeReadOrMeasuredCounts)
{
    QTemporaryDir dir;
    const QString home = coverageHome(QDir(dir.path()).canonicalPath());

    const ScanResult readable = scanCoverageHome(home, {});
    ASSERT_EQ(readable.skippedCount, 3) << "the link, the FIFO and the socket are excluded";
    const auto [line, limited] = shownCoverage(readable);
    EXPECT_TRUE(line.startsWith("Scan of home · ")) << line.toStdString();
    EXPECT_FALSE(line.contains("could not be read")) << line.toStdString();
    EXPECT_FALSE(limited);

    const ScanResult partial = scanCoverageHome(home, home + "/Privat");
    ASSERT_EQ(partial.skippedCount, 4);
    const auto [partialLine, partialLimited] = shownCoverage(partial);
    EXPECT_TRUE(partialLine.contains(" · 1 location could not be read · ")) << partialLine.toStdString();
    EXPECT_TRUE(partialLimited);
}

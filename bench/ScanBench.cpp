// Scan benchmarks: a deterministic synthetic tree and a full scan of a path.
//
//   quorvane-bench make-tree DIR N
//   quorvane-bench make-links DIR N   (N files with two names each)
//   quorvane-bench scan [--data-dir DIR] PATH
//   quorvane-bench index-rows N   (the index writer alone, fed prepared rows)

#include "Bench.hpp"
#include "core/foundation/FileNameCodec.hpp"

#include "core/scan/DiskScanner.hpp"
#include "core/scan/ScanIndex.hpp"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <deque>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// A small fixed generator so every run builds the same tree.
struct Lcg {
    // The whole state of the generator. Each user starts it from a constant of its own, so its
    // sequence does not depend on the others.
    quint64 state;
    // The multiplication wraps modulo 2^64, as unsigned arithmetic does. Only the top 31 bits are
    // returned, because the low bits of such a generator repeat after short periods. Adding,
    // removing or reordering a call changes every value after it, and so the tree that is built.
    quint64 next()
    {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return state >> 33;
    }
};

// Builds the tree level by level from a queue of folders until N entries exist. Files, links and
// folders all count towards N; the root does not. Existing folders and links are accepted and
// files are rewritten, so a second run over the same DIR can succeed.
int makeTree(const QStringList& args)
{
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: quorvane-bench make-tree DIR N\n");
        return 2;
    }
    bool ok = false;
    const qint64 target = args[1].toLongLong(&ok);
    if (!ok || target < 1) {
        std::fprintf(stderr, "make-tree: N must be a positive number\n");
        return 2;
    }
    const std::string root = qv::FileNameCodec::encode(QDir::cleanPath(QFileInfo(args[0]).absoluteFilePath())).toStdString();
    if (::mkdir(root.c_str(), 0755) != 0 && errno != EEXIST) {
        std::perror("make-tree: mkdir");
        return 1;
    }
    Lcg random{42};
    // Shared content for all files. The largest write below is 8192 + 57343 = 65535 bytes, which
    // still fits; raising the sizes means enlarging this too.
    static char data[65536];
    for (size_t i = 0; i < sizeof(data); ++i) {
        data[i] = char('a' + i % 26);
    }
    // Each item is a folder's path and its depth. Taking from the front and adding at the back
    // fills a level before the next one starts.
    std::deque<std::pair<std::string, int>> folders{{root, 0}};
    qint64 made = 0;
    std::string firstFile;
    while (!folders.empty() && made < target) {
        // Copied, not referenced, because pop_front destroys the element on the next line.
        auto [folder, depth] = folders.front();
        folders.pop_front();
        // From 2 to 8 subfolders, and none at depth 6, so a path goes at most six folders below
        // the root.
        const int subfolders = depth < 6 ? int(2 + random.next() % 7) : 0;
        const int files = int(4 + random.next() % 40);
        for (int f = 0; f < files && made < target; ++f) {
            // The running count makes the name unique in the whole tree, not just in its folder.
            const std::string path = folder + "/file-" + std::to_string(made) + (f % 3 == 0 ? ".txt" : ".bin");
            // Out of 100 values, 0 makes a hard link, 1 a symbolic link, 2 to 79 a small file, 80
            // to 96 a medium one and 97 to 99 a sparse one. A 0 drawn before any regular file
            // exists makes a small file instead.
            const quint64 kind = random.next() % 100;
            if (kind == 0 && !firstFile.empty()) {
                if (::link(firstFile.c_str(), path.c_str()) != 0 && errno != EEXIST) {
                    std::perror("make-tree: link");
                    return 1;
                }
            } else if (kind == 1) {
                // The link leads to the parent of the folder that holds it, so a walker that
                // followed such links would go round in circles.
                if (::symlink("../", path.c_str()) != 0 && errno != EEXIST) {
                    std::perror("make-tree: symlink");
                    return 1;
                }
            } else {
                const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
                if (fd < 0) {
                    std::perror("make-tree: open");
                    return 1;
                }
                if (kind < 80) {
                    // From 0 to 5999 bytes, so empty files can occur as well.
                    const size_t size = size_t(random.next() % 6000);
                    if (::write(fd, data, size) != ssize_t(size)) {
                        std::perror("make-tree: write");
                    }
                } else if (kind < 97) {
                    const size_t size = size_t(8192 + random.next() % 57344);
                    if (::write(fd, data, size) != ssize_t(size)) {
                        std::perror("make-tree: write");
                    }
                } else if (::ftruncate(fd, off_t(1 + random.next() % (64 << 20))) != 0) {
                    std::perror("make-tree: ftruncate"); // sparse: large logical, small allocation
                }
                ::close(fd);
                // The first regular file is the target of all later hard links, so they all share
                // one inode.
                if (firstFile.empty()) {
                    firstFile = path;
                }
            }
            ++made;
        }
        // Folders draw on the same count as files, so the limit can also be reached in the middle
        // of this loop.
        for (int s = 0; s < subfolders && made < target; ++s) {
            const std::string path = folder + "/dir-" + std::to_string(made);
            if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
                std::perror("make-tree: mkdir");
                return 1;
            }
            ++made;
            folders.push_back({path, depth + 1});
        }
        if (folders.empty() && made < target) {
            folders.push_back({root, 0}); // keep filling: another round of folders below the root
        }
    }
    std::printf("entries=%lld\n", static_cast<long long>(made));
    return 0;
}

// N files with two names each: "DIR/one/dNNNN/file-I" and the same in
// "DIR/two/", 100 files a folder. The two trees are walked side by side, so
// about half the time the name that is not measured is met first.
int makeLinks(const QStringList& args)
{
    bool ok = false;
    // With the wrong number of arguments toLongLong is not called and ok stays false, so one test
    // below covers both mistakes.
    const qint64 count = args.size() == 2 ? args[1].toLongLong(&ok) : 0;
    if (!ok || count < 1) {
        std::fprintf(stderr, "usage: quorvane-bench make-links DIR N\n");
        return 2;
    }
    const std::string root = qv::FileNameCodec::encode(QDir::cleanPath(QFileInfo(args[0]).absoluteFilePath())).toStdString();
    // The root comes first because mkdir creates only one level at a time.
    for (const std::string& folder : {root, root + "/one", root + "/two"}) {
        if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
            std::perror("make-links: mkdir");
            return 1;
        }
    }
    Lcg random{53};
    static char data[8192];
    for (size_t i = 0; i < sizeof(data); ++i) {
        data[i] = char('a' + i % 26);
    }
    for (qint64 i = 0; i < count; ++i) {
        // File 250 goes to "/d2/file-250", under both "one" and "two".
        const std::string folder = "/d" + std::to_string(i / 100);
        const std::string name = folder + "/file-" + std::to_string(i);
        const std::string first = root + "/one" + name;
        const std::string second = root + "/two" + name;
        // The first file of each hundred creates its folder in both trees, before anything is
        // opened or linked there.
        if (i % 100 == 0) {
            for (const std::string& parent : {root + "/one" + folder, root + "/two" + folder}) {
                if (::mkdir(parent.c_str(), 0755) != 0 && errno != EEXIST) {
                    std::perror("make-links: mkdir");
                    return 1;
                }
            }
        }
        const int fd = ::open(first.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) {
            std::perror("make-links: open");
            return 1;
        }
        // From 1 to 8192 bytes: never empty, and never more than data holds.
        const size_t size = size_t(1 + random.next() % sizeof(data));
        if (::write(fd, data, size) != ssize_t(size)) {
            std::perror("make-links: write");
        }
        ::close(fd);
        // A hard link cannot cross file systems, so both trees must lie on the same one.
        if (::link(first.c_str(), second.c_str()) != 0 && errno != EEXIST) {
            std::perror("make-links: link");
            return 1;
        }
    }
    std::printf("files=%lld names=%lld\n", static_cast<long long>(count), static_cast<long long>(2 * count));
    return 0;
}

// Times one scan, with the index built along the way by the factory passed to the scanner. The
// options are taken off the front in a fixed order, so --summary has to come before --data-dir;
// the other way round, the count check below rejects the arguments.
int scan(const QStringList& arguments)
{
    QStringList args = arguments;
    QString dataDir;
    qv::ScanConfiguration configuration = qv::ScanConfiguration::defaults();
    if (!args.isEmpty() && args[0] == "--summary") { // walk only, no index: separates walk from index cost
        configuration.summaryOnly = true;
        args = args.mid(1);
    }
    if (args.size() >= 2 && args[0] == "--data-dir") {
        dataDir = args[1];
        args = args.mid(2);
    }
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: quorvane-bench scan [--data-dir DIR] PATH\n");
        return 2;
    }
    // Held out here so that the folder lasts until the index files have been measured. It stays
    // null with --data-dir, and nothing here then removes the index.
    std::unique_ptr<QTemporaryDir> temporary;
    if (dataDir.isEmpty()) {
        temporary = std::make_unique<QTemporaryDir>();
        dataDir = temporary->path();
    }
    const QString indexes = QDir(dataDir).filePath("Indexes");
    qv::DiskScanner scanner;
    QElapsedTimer timer;
    timer.start();
    qv::ScanResult result;
    qint64 indexBytes = 0;
    try {
        result = scanner.scan(args[0], configuration,
                              [&](const QString& root) { return std::make_unique<qv::ScanIndex>(root, indexes); });
    } catch (const std::exception& error) {
        std::fprintf(stderr, "scan failed: %s\n", error.what());
        return 1;
    }
    // Taken before the index files are looked up, so that work stays out of the rate.
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (result.indexPath) {
        // SQLite can keep recent data in the -wal and -shm files beside the database. QFileInfo
        // gives size 0 for a file that does not exist, so missing ones add nothing.
        for (const char* suffix : {"", "-wal", "-shm"}) {
            indexBytes += QFileInfo(*result.indexPath + suffix).size();
        }
    }
    // On Linux ru_maxrss is in KiB, hence the division by 1024 below. It is the peak of the whole
    // process, not of the scan alone.
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    const qint64 entries = result.filesWalked + result.foldersWalked;
    std::printf("entries=%lld files=%lld folders=%lld seconds=%.3f entries_per_s=%.0f peak_rss_mb=%.1f "
                "index_bytes=%lld excluded=%lld\n",
                static_cast<long long>(entries), static_cast<long long>(result.filesWalked),
                static_cast<long long>(result.foldersWalked), seconds, seconds > 0 ? double(entries) / seconds : 0.0,
                double(usage.ru_maxrss) / 1024.0, static_cast<long long>(indexBytes),
                static_cast<long long>(result.skippedCount));
    return 0;
}

// Feeds N prepared rows to a fresh index and times only the writer: the rows
// are built before the clock starts, so no walk shares the figure. Four
// subtrees arrive interleaved, in 2,048-row batches, as walkers send them.
int indexRows(const QStringList& args)
{
    bool ok = false;
    const qint64 count = args.size() == 1 ? args[0].toLongLong(&ok) : 0;
    if (!ok || count <= 0) {
        std::fprintf(stderr, "usage: quorvane-bench index-rows N\n");
        return 2;
    }
    QTemporaryDir temporary;
    const QString root = temporary.path() + "/tree";
    const std::string rootUtf8 = root.toStdString();
    Lcg random{7};
    constexpr int kWalkers = 4;
    constexpr size_t kBatchRows = 2048;
    // One queue per walker, so the timed loop can take batches from the front without shifting the
    // rest.
    std::vector<std::deque<qv::ScanIndex::Batch>> perWalker(kWalkers);
    for (qint64 i = 0; i < count; ++i) {
        const int walker = int(i % kWalkers);
        auto& batches = perWalker[size_t(walker)];
        if (batches.empty() || batches.back().size() >= kBatchRows) {
            batches.emplace_back();
        }
        // The row's number within its own walker: i = 9 is row 2 of walker 1.
        const qint64 n = i / kWalkers;
        // Each ninth row of a walker is a folder, beginning with its first.
        const bool directory = n % 9 == 0;
        const std::string name = (directory ? "folder-" : "file-name-") + std::to_string(n % 97) + "-"
            + std::to_string(random.next() % 100000) + (directory ? "" : ".dat");
        // A "part" takes 30 rows in a row and a "sub" 900, so part runs from 0 to 29 in each sub.
        // Row n = 1000 lands in sub-1/part-3, as 1000 / 30 is 33 and 33 % 30 is 3.
        const std::string path = rootUtf8 + "/top-" + std::to_string(walker) + "/sub-" + std::to_string(n / 900)
            + "/part-" + std::to_string((n / 30) % 30) + "/" + name;
        const qint64 logical = qint64(random.next() % 1000000);
        // The allocated size is the logical one rounded up to whole 4096-byte blocks: 5000 becomes
        // 8192, and 0 stays 0.
        batches.back().add(path, name, directory, false, logical, (logical + 4095) / 4096 * 4096,
                           directory ? 30 : 1, 7.0e8 + double(n), std::nullopt, false);
    }
    // Only the root folder is created; the rows name files that are not on disk.
    QDir().mkpath(root);
    QElapsedTimer timer;
    timer.start();
    try {
        // Opening the index is inside the timed part. So is its destruction, because it goes out
        // of scope before the clock is read.
        qv::ScanIndex index(root, temporary.path() + "/Indexes");
        // Each pass takes one batch from every walker that still has some, which interleaves the
        // subtrees. The loop ends after a pass that finds all queues empty.
        for (bool more = true; more;) {
            more = false;
            for (auto& batches : perWalker) {
                if (!batches.empty()) {
                    // Moved so that this loop makes no copy of the rows; the slot left behind is
                    // then dropped.
                    index.record(std::move(batches.front()));
                    batches.pop_front();
                    more = true;
                }
            }
        }
        // Called once the last batch is recorded and before the clock is read, so its cost is part
        // of the figure.
        index.finish();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "index-rows failed: %s\n", error.what());
        return 1;
    }
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    std::printf("rows=%lld seconds=%.3f us_per_row=%.2f\n", static_cast<long long>(count), seconds,
                seconds * 1e6 / double(count));
    return 0;
}

} // namespace

QV_BENCH("make-tree", "DIR N", makeTree);
QV_BENCH("make-links", "DIR N", makeLinks);
QV_BENCH("scan", "[--summary] [--data-dir DIR] PATH", scan);
QV_BENCH("index-rows", "N", indexRows);

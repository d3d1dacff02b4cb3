// quorvane-bench export INDEX csv|json [--make N]
// Exports every record of a scan index (at most 10,000,000) and, in the same
// run, times `sqlite3 -csv` dumping the same rows, so the two figures share
// the page cache. --make builds a finished index of N rows at INDEX first
// when it does not exist.

#include "Bench.hpp"

#include "core/history/ScanExport.hpp"
#include "core/scan/DiskNode.hpp"
#include "core/foundation/SQLiteDatabase.hpp"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>

namespace {

void makeIndex(const QString& path, qint64 rows)
{
    qv::SQLiteDatabase db(path);
    db.execute("CREATE TABLE entries(path TEXT PRIMARY KEY, parent TEXT, name TEXT NOT NULL, directory INTEGER NOT "
               "NULL, package INTEGER NOT NULL, logical INTEGER NOT NULL, allocated INTEGER NOT NULL, files INTEGER "
               "NOT NULL, modified REAL, created REAL, estimated INTEGER NOT NULL);"
               "CREATE TABLE metadata(complete INTEGER NOT NULL, volume TEXT);"
               "INSERT INTO metadata VALUES (1, 'Bench');");
    // All inserts share one transaction; in SQLite each would otherwise commit by itself, which is
    // far slower over millions of rows.
    db.immediateTransaction([&] {
        qv::SQLiteStatement insert = db.prepare("INSERT INTO entries VALUES (?,?,?,?,0,?,?,1,700000000.5,NULL,0)");
        for (qint64 i = 0; i < rows; ++i) {
            const QString folder = QStringLiteral("/home/bench/projects/folder-%1").arg(i / 1000);
            const QString name = QStringLiteral("file-%1.dat").arg(i);
            // The six values fill the placeholders in order: path, parent, name, directory,
            // logical, allocated. The logical size wraps below 1,000,000: row 27,027 gets 999,999
            // and row 27,028 gets 36. The allocated size is 4,096 more.
            insert.bind({qv::SQLiteValue(folder + '/' + name), qv::SQLiteValue(folder), qv::SQLiteValue(name),
                         qv::SQLiteValue(int(i % 50 == 0)), qv::SQLiteValue(std::int64_t(i * 37 % 1'000'000)),
                         qv::SQLiteValue(std::int64_t(i * 37 % 1'000'000 + 4096))});
            insert.step();
        }
        // Releases the insert inside the callback, while the transaction is still open.
        insert.finalize();
    });
}

int exportBench(const QStringList& args)
{
    if (args.size() < 2 || (args[1] != "csv" && args[1] != "json")) {
        std::fprintf(stderr, "usage: quorvane-bench export INDEX csv|json [--make N]\n");
        return 2;
    }
    const QString index = QFileInfo(args[0]).absoluteFilePath();
    const qv::ScanExport::Format format = args[1] == "json" ? qv::ScanExport::Format::json : qv::ScanExport::Format::csv;
    // An index that already exists is kept and N is then ignored, so repeated runs measure the
    // same rows.
    if (args.size() >= 4 && args[2] == "--make" && !QFileInfo::exists(index)) {
        makeIndex(index, args[3].toLongLong());
    }
    QTemporaryDir out;
    qv::ScanResult scan;
    scan.indexPath = index;
    // The root has no children, so the exported records can come only from the index.
    scan.root = qv::DiskNode::create({.id = QUuid::createUuid(), .path = "/", .name = "/", .isDirectory = true});
    scan.finishedAt = QDateTime::currentDateTimeUtc();

    QElapsedTimer timer;
    timer.start();
    qv::ScanExportReport report;
    try {
        report = qv::ScanExport::write(scan, out.filePath("export." + args[1]), format, qv::ScanExport::kMaxRowLimit);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "export failed: %s\n", error.what());
        return 1;
    }
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    // Taken before the shell starts, and for this process alone. The peak covers the whole process
    // life, including makeIndex when it ran. Linux gives it in KiB, hence the division by 1024.
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    const qint64 bytes = QFileInfo(out.filePath("export." + args[1])).size();

    // The same rows through the sqlite3 shell, written to a file as well.
    double shellSeconds = -1;
    QProcess shell;
    shell.setStandardOutputFile(out.filePath("shell.csv"));
    timer.restart();
    shell.start("sqlite3", {"-readonly", "-csv", index, "SELECT path,name,directory,logical,allocated,estimated FROM "
                                                        "entries LIMIT 10000000"});
    // A shell that is absent, fails or needs more than ten minutes leaves shellSeconds at -1, and
    // the ratio then prints as 0.00. Otherwise 3 s against 2 s prints 1.50.
    if (shell.waitForFinished(600000) && shell.exitCode() == 0) {
        shellSeconds = double(timer.nsecsElapsed()) / 1e9;
    }
    std::printf("records=%lld truncated=%s bytes=%lld seconds=%.3f peak_rss_mb=%.1f sqlite3_csv_seconds=%.3f "
                "ratio=%.2f\n",
                static_cast<long long>(report.rows), report.truncated ? "true" : "false",
                static_cast<long long>(bytes), seconds, double(usage.ru_maxrss) / 1024.0, shellSeconds,
                shellSeconds > 0 ? seconds / shellSeconds : 0.0);
    return 0;
}

} // namespace

QV_BENCH("export", "INDEX csv|json [--make N]", exportBench);

#pragma once
// Export of one scan's records to a file the user chose: CSV for
// spreadsheets, JSON for developer tools.
//
// Records come from the scan's finished index file when the scan has one
// (every row of `entries`, in the order SQLite returns them), else from the
// loaded tree, depth first, root first. Output streams through a 1 MiB
// buffer into a private temporary file (".quorvane-export-<UUID>", mode
// 0600) beside the destination; once synced it is published with an
// exclusive rename that never replaces an existing file. Any failure or a
// cancellation removes the temporary file and leaves the destination as it
// was.
//
//   ScanExport::Options options;
//   options.stop = stopSource.get_token();
//   ScanExportReport r = ScanExport::write(scan, "/home/me/scan.csv", ScanExport::Format::csv, 1'000'000, options);
//
// CSV: header, one "metadata" record, the "entry" records, one "summary"
// record; every line ends in CR LF; every text cell is quoted, quotes
// doubled, and a value whose first non-blank character is = + - or @ gets a
// leading apostrophe so spreadsheets never read it as a formula.
// JSON: one line {"metadata":{…},"entries":[…],"exportedRows":N,"truncated":b}
// with sorted keys inside the objects and every "/" escaped.
//
// Both files are UTF-8 text. JSON keeps every path and name exactly: a byte
// that is not valid UTF-8 is escaped as "\udcNN". CSV writes a path or name
// that is valid UTF-8 as it is; in one that is not, each such byte shows as
// U+FFFD, and the record's note (the metadata note, for the root) holds the
// exact path as a file URI, its bytes percent-encoded:
// "Path not UTF-8; exact path: file:///home/me/informe-%E9%FF.txt".
//
// Blocking; any thread. The stop token is tested before every piece of
// output and just before the rename.

#include "core/scan/ScanModels.hpp"

#include <QString>

#include <exception>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>

namespace qv {

// A failure of the export itself (the file, the limits); database failures
// arrive as SQLiteError, lease failures as FileError, a stop as
// CancellationError.
class ScanExportError : public std::exception {
public:
    enum class Code {
        invalidRowLimit,    // the row limit is outside 1 to 10,000,000
        destinationIsIndex, // the destination is the scan's own index file
        cannotCreate,       // the temporary file could not be created
        sizeCapReached,     // the next piece would take the file past the byte cap
        fileExists,         // the destination exists at publish time
        publishFailed,      // the rename failed for another reason
        writeFailed,        // writing, syncing or closing failed
    };

    ScanExportError(Code code, QString path, int posixError = 0, qint64 byteCap = 0);
    Code code() const { return code_; }
    QString description() const;
    const char* what() const noexcept override { return what_.c_str(); }

private:
    Code code_;
    QString path_;
    int posixError_;
    qint64 byteCap_;
    std::string what_;
};

struct ScanExportReport {
    qint64 rows = 0;        // entry records written
    bool truncated = false; // at least one more record existed after `rows`
    bool operator==(const ScanExportReport&) const = default;
};

namespace ScanExport {

enum class Format { csv, json };

// "csv" or "json": the raw value, also the file extension.
QString rawValue(Format format);
// "Quorvane-scan.csv" / "Quorvane-scan.json".
QString defaultFileName(Format format);

inline constexpr qint64 kMinRowLimit = 1;
inline constexpr qint64 kMaxRowLimit = 10'000'000;
inline constexpr qint64 kSheetRowLimit = 1'000'000;
inline constexpr qint64 kByteCap = 1'073'741'824;

// Carried by every export and shown in the sheet.
extern const char* const kCaveat;

struct Options {
    std::stop_token stop;
    // At most this many bytes go into one file; tests lower it.
    qint64 byteCap = kByteCap;
    // Called on the exporting thread with the records written so far, every
    // few thousand records.
    std::function<void(qint64 rows)> progress;
};

// Writes the export and publishes it at destination. Throws as listed above;
// ScanExportError invalidRowLimit and destinationIsIndex before any file is
// made.
ScanExportReport write(const ScanResult& scan, const QString& destination, Format format, qint64 rowLimit,
                       const Options& options = {});

// One quoted CSV text cell (formula guard, quotes doubled).
QString csvCell(const QString& value);
// The same over the raw bytes of a value, appended to out.
void appendCsvCell(std::string& out, std::string_view value);

// The statement that streams a finished index's records (one table pass, no
// sort); hasEstimated: the file has the estimated column.
namespace Statement {
QString records(bool hasEstimated);
} // namespace Statement

} // namespace ScanExport
} // namespace qv

/*
 * Turns a scan into a CSV or JSON file that shows up at the destination complete or not at all.
 * write() opens a temporary file and sends a head, the records and a trailer through one Sink,
 * which holds the running byte total and the buffer. Index rows and tree nodes are both turned
 * into a Record for the same RecordWriter, whose row count serves as limit test, progress figure
 * and reported total. The closing steps depend on their order: flush, sync, close, last stop test,
 * publish, and only then does the temporary file's guard let go of the name.
 */
#include "core/history/ScanExport.hpp"
#include "core/platform/FileSafety.hpp"
#include "core/foundation/FileNameCodec.hpp"
#include "core/foundation/JsonValue.hpp"

#include "core/foundation/Cancellation.hpp"
#include "core/foundation/FileError.hpp"
#include "core/foundation/SQLiteDatabase.hpp"
#include "core/scan/ScanIndex.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace qv {

ScanExportError::ScanExportError(Code code, QString path, int posixError, qint64 byteCap)
    : code_(code), path_(std::move(path)), posixError_(posixError), byteCap_(byteCap)
{
    // Built last because description() reads the members set above; what() can then hand out a
    // stored string without allocating.
    what_ = description().toStdString();
}

QString ScanExportError::description() const
{
    const QString quoted = FileError::quotedName(path_);
    QString text;
    switch (code_) {
    case Code::invalidRowLimit:
        text = QStringLiteral("The number of records must be between 1 and 10,000,000.");
        break;
    case Code::destinationIsIndex:
        text = QString::fromUtf8("The export can\u2019t replace the scan\u2019s own index file ") + quoted + ".";
        break;
    case Code::cannotCreate:
        text = QString::fromUtf8("The export file couldn\u2019t be created beside ") + quoted + ".";
        break;
    case Code::sizeCapReached: {
        // A cap that is a whole multiple of 1,073,741,824 reads in GB, so the default gives "1
        // GB"; a lowered cap such as 1000 gives "1000 bytes".
        const QString cap = byteCap_ % 1'073'741'824 == 0
            ? QString::number(byteCap_ / 1'073'741'824) + QStringLiteral(" GB")
            : QString::number(byteCap_) + QStringLiteral(" bytes");
        // The cap, not the disk: the disk may have plenty of room.
        text = QStringLiteral("The export reached the ") + cap +
               QStringLiteral(" size limit for one export file, so nothing was saved.");
        break;
    }
    case Code::fileExists:
        text = QStringLiteral("A file named ") + quoted +
               QStringLiteral(" already exists. The export never replaces a file; choose another name.");
        break;
    case Code::publishFailed:
        text = QString::fromUtf8("The export couldn\u2019t be saved as ") + quoted + ".";
        break;
    case Code::writeFailed:
        text = QString::fromUtf8("The export file ") + quoted + QString::fromUtf8(" couldn\u2019t be written.");
        break;
    }
    // Zero means the system gave no reason, so nothing is added in brackets.
    if (posixError_ != 0) {
        text += " (" + QString::fromLocal8Bit(std::strerror(posixError_)) + ")";
    }
    return text;
}

namespace ScanExport {

const char* const kCaveat =
    "Filesystem-reported allocation is not unique or reclaimable bytes. Directory rows include descendants: do not "
    "sum all rows. Excluded entries remain unknown. Paths may contain private information.";

QString rawValue(Format format) { return format == Format::json ? QStringLiteral("json") : QStringLiteral("csv"); }

QString defaultFileName(Format format) { return QStringLiteral("Quorvane-scan.") + rawValue(format); }

namespace {

// Decodes one UTF-8 character at s[i]; returns its length, 0 when the bytes
// there are not valid UTF-8.
int decodeUtf8(std::string_view s, size_t i, char32_t& c)
{
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
        c = b;
        return 1;
    }
    int length = 0;
    // The smallest value that needs this many bytes. The final range test uses it to refuse
    // overlong forms: C0 AF would decode to 0x2F, which is below 0x80.
    char32_t min = 0;
    if ((b & 0xE0) == 0xC0) {
        length = 2;
        c = b & 0x1F;
        min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        length = 3;
        c = b & 0x0F;
        min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        length = 4;
        c = b & 0x07;
        min = 0x10000;
    } else {
        // A continuation byte (0x80 to 0xBF) or 0xF8 and above cannot start a character.
        return 0;
    }
    // A sequence cut off by the end of the text is invalid; testing here keeps the loop below
    // inside s.
    if (i + size_t(length) > s.size()) {
        return 0;
    }
    for (int k = 1; k < length; ++k) {
        const auto t = static_cast<unsigned char>(s[i + size_t(k)]);
        if ((t & 0xC0) != 0x80) {
            return 0;
        }
        // Each continuation byte adds six bits: C3 A9 starts as 3, then (3 << 6) | 0x29 gives
        // 0xE9.
        c = (c << 6) | (t & 0x3F);
    }
    // Besides overlong forms this refuses values past U+10FFFF and the surrogates U+D800 to
    // U+DFFF, which UTF-8 may not carry.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) {
        return 0;
    }
    return length;
}

// Decides which leading characters appendCsvCell looks past when it searches for a formula sign;
// besides the ASCII blanks it covers the no-break space and the wider Unicode spaces.
bool isBlank(char32_t c)
{
    switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

void appendNumber(std::string& out, qint64 value)
{
    // The longest qint64, -9223372036854775808, takes 20 characters, so the conversion cannot run
    // out of room and its error code needs no test.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, size_t(result.ptr - buffer));
}

void appendBool(std::string& out, bool value) { out += value ? "true" : "false"; }

bool isUtf8(std::string_view s)
{
    size_t i = 0;
    while (i < s.size()) {
        // Most names are ASCII: eight bytes at a time while no high bit is set.
        if (i + 8 <= s.size()) {
            std::uint64_t word;
            // Copied rather than read through a cast pointer, since the position need not be
            // aligned for a 64-bit load.
            std::memcpy(&word, s.data() + i, sizeof word);
            // The mask picks the top bit of each of the eight bytes, so byte order does not
            // matter. One set bit sends the loop to the single-character path below until eight
            // plain bytes follow again.
            if ((word & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        char32_t c = 0;
        const int length = decodeUtf8(s, i, c);
        if (length == 0) {
            return false;
        }
        i += size_t(length);
    }
    return true;
}

// The bytes with each one that is not part of valid UTF-8 shown as U+FFFD.
std::string replacingInvalid(std::string_view s)
{
    std::string out;
    // A replaced byte grows from one to three, so the extra eight leave room for four of them
    // before the string must grow.
    out.reserve(s.size() + 8);
    size_t i = 0;
    while (i < s.size()) {
        char32_t c = 0;
        const int length = decodeUtf8(s, i, c);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            // Only one byte is skipped, so a good character right after a bad byte survives: E9 41
            // becomes U+FFFD followed by "A".
            ++i;
        } else {
            out.append(s.data() + i, size_t(length));
            i += size_t(length);
        }
    }
    return out;
}

// What the note of a CSV record says when its path is not UTF-8: the exact
// bytes as a file URI, which percent-encodes them.
std::string exactPathNote(std::string_view pathBytes)
{
    return "Path not UTF-8; exact path: "
           + FileNameCodec::fileURL(FileNameCodec::decode(pathBytes)).toStdString();
}

// The stream into the temporary file: every piece passes the stop test and
// the byte cap before it is buffered.
class Sink {
public:
    // The descriptor is borrowed and options is kept by reference, so both must outlive the sink.
    // The path is the user's destination and serves only for error messages.
    Sink(int fd, const QString& path, const Options& options) : fd_(fd), path_(path), options_(options)
    {
        buffer_.reserve(kFlushAt + 4096);
    }

    void put(std::string_view piece)
    {
        checkCancellation(options_.stop);
        // The total counts bytes accepted, buffered or already written. Landing exactly on the cap
        // is allowed: with a cap of 100 and 90 used, a piece of 10 passes and one of 11 throws.
        if (total_ + qint64(piece.size()) > options_.byteCap) {
            throw ScanExportError(ScanExportError::Code::sizeCapReached, path_, 0, options_.byteCap);
        }
        total_ += qint64(piece.size());
        buffer_.append(piece);
        // Pieces are never split, so the buffer may pass the threshold by up to one piece before
        // it is written out.
        if (buffer_.size() >= kFlushAt) {
            flush();
        }
    }

    // put() calls this only at the threshold and there is no flush on destruction, so the last
    // part of the output reaches the file only through the explicit call at the end of write().
    void flush()
    {
        if (!FileSafety::writeAll(fd_, buffer_.data(), buffer_.size())) {
            throw ScanExportError(ScanExportError::Code::writeFailed, path_, errno);
        }
        buffer_.clear();
    }

private:
    static constexpr size_t kFlushAt = 1 << 20;
    int fd_;
    QString path_;
    const Options& options_;
    std::string buffer_;
    qint64 total_ = 0;
};

// Removes the temporary file and closes its descriptor on every way out.
struct TemporaryFile {
    // Non-empty while the file on disk is still this object's to remove; write() clears it after
    // publishing.
    QByteArray path;
    // Set to -1 before write() closes the descriptor itself. A second close of the same number
    // could hit a descriptor that another thread has just been given.
    int fd = -1;
    ~TemporaryFile()
    {
        if (fd >= 0) {
            ::close(fd);
        }
        if (!path.isEmpty()) {
            ::unlink(path.constData());
        }
    }
};

// Gives two spellings of one file the same text for comparison, following symbolic links where the
// path or at least its folder exists.
QString resolved(const QString& path)
{
    const QByteArray encoded = FileNameCodec::encode(path);
    if (char* full = ::realpath(encoded.constData(), nullptr)) {
        const QString out = FileNameCodec::decode(full);
        // realpath allocates its result when given a null buffer, so it must be released with
        // free.
        std::free(full);
        return QDir::cleanPath(out);
    }
    // A destination that does not exist yet: resolve its folder.
    const QFileInfo info(path);
    const QByteArray folder = FileNameCodec::encode(info.absolutePath());
    if (char* full = ::realpath(folder.constData(), nullptr)) {
        // Only the folder can be resolved here. If /home/me/out links to /data, then
        // /home/me/out/scan.csv becomes /data/scan.csv.
        const QString out = FileNameCodec::decode(full) + '/' + info.fileName();
        std::free(full);
        return QDir::cleanPath(out);
    }
    // With no folder to resolve either, this is a purely textual clean-up and links are not
    // followed.
    return QDir::cleanPath(info.absoluteFilePath());
}

// A record's path and name: their bytes for CSV, decoded for JSON (the
// JSON writer escapes the bytes that are not UTF-8 from the decoded form).
struct Record {
    // These views own nothing, so a Record has to be written before the row or string behind it
    // goes away; both record loops fill and write it within one pass.
    std::string_view pathBytes = {};
    std::string_view nameBytes = {};
    QString path = {};
    QString name = {};
    bool directory = false;
    qint64 logical = 0;
    qint64 allocated = 0;
    bool estimated = false;
};

// Formats one record at a time and gives it to the sink as a single piece, so the stop test and
// the byte cap fall between records and not in the middle of one.
class RecordWriter {
public:
    RecordWriter(Sink& sink, Format format) : sink_(sink), format_(format)
    {
        line_.reserve(1024);
        jsonLine_.reserve(1024);
    }

    bool json() const { return format_ == Format::json; }

    void write(const Record& r)
    {
        line_.clear();
        if (format_ == Format::csv) {
            line_ += "entry,";
            // A CSV file is UTF-8 text: the rare path that is not keeps its
            // exact bytes in the record's note.
            const bool exact = isUtf8(r.pathBytes) && isUtf8(r.nameBytes);
            // One flag covers both cells. If only one of them is invalid the other still passes
            // through replacingInvalid, which leaves valid text as it is.
            if (exact) {
                appendCsvCell(line_, r.pathBytes);
                line_.push_back(',');
                appendCsvCell(line_, r.nameBytes);
            } else {
                appendCsvCell(line_, replacingInvalid(r.pathBytes));
                line_.push_back(',');
                appendCsvCell(line_, replacingInvalid(r.nameBytes));
            }
            line_.push_back(',');
            appendBool(line_, r.directory);
            line_.push_back(',');
            appendNumber(line_, r.logical);
            line_.push_back(',');
            appendNumber(line_, r.allocated);
            line_.push_back(',');
            appendBool(line_, r.estimated);
            // The comma before the note is written even when there is no note, which keeps the
            // record at eight fields.
            line_ += ",";
            if (!exact) {
                appendCsvCell(line_, exactPathNote(r.pathBytes));
            }
            line_ += "\r\n";
            sink_.put(line_);
        } else {
            jsonLine_.clear();
            // The separator goes in front of each entry except the first, so the array is valid
            // whenever it is closed, including with no entries.
            if (rows_ > 0) {
                jsonLine_.append(',');
            }
            // This object is written by hand, not by the sorting serializer, so the keys have to
            // stay in alphabetical order here.
            jsonLine_.append("{\"allocatedBytes\":").append(QByteArray::number(r.allocated));
            jsonLine_.append(",\"allocationEstimated\":").append(r.estimated ? "true" : "false");
            jsonLine_.append(",\"directory\":").append(r.directory ? "true" : "false");
            jsonLine_.append(",\"logicalBytes\":").append(QByteArray::number(r.logical));
            jsonLine_.append(",\"name\":");
            JsonValue::appendString(jsonLine_, r.name);
            jsonLine_.append(",\"path\":");
            JsonValue::appendString(jsonLine_, r.path);
            jsonLine_.append('}');
            sink_.put(std::string_view(jsonLine_.constData(), size_t(jsonLine_.size())));
        }
        // Counted only after the sink has accepted the record; a piece that throws is not
        // included.
        ++rows_;
    }

    qint64 rows() const { return rows_; }

private:
    Sink& sink_;
    Format format_;
    std::string line_;
    QByteArray jsonLine_;
    qint64 rows_ = 0;
};

// Builds the JSON head. The order of insertion is free because the keys are sorted when
// serialized.
QByteArray metadataJson(const ScanResult& scan, const char* source)
{
    JsonValue::Object metadata{{"caveat", kCaveat}};
    // Without coverage the key is left out, so a reader can tell "not known" from counts of zero.
    if (scan.coverage) {
        const ScanCoverage& c = *scan.coverage;
        JsonValue::Array paths;
        for (const QString& path : c.mountedVolumePaths) {
            paths.emplace_back(path);
        }
        metadata.emplace_back("coverage", JsonValue::Object{{"mountedVolumeCount", c.mountedVolumeCount},
                                                            {"mountedVolumePaths", std::move(paths)},
                                                            {"otherExcludedCount", c.otherExcludedCount},
                                                            {"unreadableCount", c.unreadableCount}});
    }
    metadata.emplace_back("finishedAt", scan.finishedAt.toUTC().toString(Qt::ISODate));
    metadata.emplace_back("root", scan.root ? scan.root->path : QString());
    metadata.emplace_back("schemaVersion", 1);
    metadata.emplace_back("skippedEntries", scan.skippedCount);
    metadata.emplace_back("source", source);
    // Finite integers and strings only: serializing cannot fail.
    return JsonValue(std::move(metadata)).serialize(JsonValue::SortKeys::yes).value_or(QByteArray());
}

} // namespace

// Both record loops' fields depend on this for the index case: writeIndexRecords reads the six
// columns by position. A file without the estimated column yields the constant 1, so its sizes are
// exported as estimated.
QString Statement::records(bool hasEstimated)
{
    return QStringLiteral("SELECT path,name,directory,logical,allocated,")
        + (hasEstimated ? QStringLiteral("estimated") : QStringLiteral("1")) + QStringLiteral(" FROM entries");
}

namespace {

// Streams the finished index's entries; returns whether records were left out.
bool writeIndexRecords(const QString& indexPath, RecordWriter& writer, qint64 rowLimit, const Options& options)
{
    // Declared before the database so that it is destroyed after it; the token thus spans the
    // whole read.
    const auto retention = ScanIndexRetentionToken::make(indexPath);
    SQLiteDatabase db(indexPath, true, true);
    const std::vector<qint64> complete = db.query<qint64>("SELECT complete FROM metadata", {},
                                                          [](SQLiteStatement& s) { return s.int64(0); });
    // An empty metadata table is refused like an unfinished scan. The temporary file already
    // exists by now, and its guard removes it as the exception passes through write().
    if (complete.empty() || complete.front() != 1) {
        throw SQLiteError(SQLiteError::Kind::Message, QStringLiteral("Only finished scan indexes can be exported"));
    }
    const std::vector<QString> columns = db.query<QString>(
        "PRAGMA table_info(entries)", {}, [](SQLiteStatement& s) { return s.text(1).value_or(QString()); });
    const bool hasEstimate = std::find(columns.begin(), columns.end(), QStringLiteral("estimated")) != columns.end();
    SQLiteStatement query = db.prepare(Statement::records(hasEstimate));
    bool truncated = false;
    while (query.step()) {
        // Tested after step() has found another row, so truncated means that something was really
        // left out. With a limit of 3, three rows end the loop normally and a fourth sets the
        // flag.
        if (writer.rows() == rowLimit) {
            truncated = true;
            break;
        }
        Record r;
        if (writer.json()) {
            r.path = query.text(0).value_or(QString());
            r.name = query.text(1).value_or(QString());
        } else {
            r.pathBytes = query.textBytes(0);
            r.nameBytes = query.textBytes(1);
        }
        r.directory = query.int64(2) != 0;
        r.logical = query.int64(3);
        r.allocated = query.int64(4);
        r.estimated = query.int64(5) != 0;
        writer.write(r);
        // The mask is 16,383, so this reports at 16,384, 32,768 and so on. A shorter last stretch
        // is not reported; the final count comes from the returned report.
        if (options.progress && (writer.rows() & 0x3FFF) == 0) {
            options.progress(writer.rows());
        }
    }
    // After a break the statement is still in the middle of the table; finalizing it ends the read
    // here.
    query.finalize();
    return truncated;
}

// Walks the tree with its own stack instead of recursion, so deep folders do not use up the
// thread's call stack. For a root holding a and b, with x inside a, the rows are root, a, x, b.
bool writeTreeRecords(const DiskNodePtr& root, RecordWriter& writer, qint64 rowLimit, const Options& options)
{
    struct Position {
        const std::vector<DiskNodePtr>* list;
        size_t next;
    };
    // A list of one lets the root take the same path as any child. The stack points into this list
    // and into the nodes' child lists, so none of them may change during the walk.
    const std::vector<DiskNodePtr> top{root};
    std::vector<Position> stack{{&top, 0}};
    while (!stack.empty()) {
        Position& at = stack.back();
        if (at.next >= at.list->size()) {
            stack.pop_back();
            continue;
        }
        // The position moves on before any push, because push_back may relocate the stack and
        // leave "at" dangling. The node reference points into the child list and stays valid.
        const DiskNodePtr& node = (*at.list)[at.next++];
        if (writer.rows() == rowLimit) {
            return true;
        }
        Record r{.directory = node->isDirectory,
                 .logical = node->logicalSize,
                 .allocated = node->allocatedSize,
                 .estimated = node->allocationIsEstimated};
        // These own the encoded bytes that the record's views refer to, so they must live until
        // writer.write() returns.
        std::string path;
        std::string name;
        if (writer.json()) {
            r.path = node->path;
            r.name = node->name;
        } else {
            path = FileNameCodec::encodeStd(node->path);
            name = FileNameCodec::encodeStd(node->name);
            r.pathBytes = path;
            r.nameBytes = name;
        }
        writer.write(r);
        if (options.progress && (writer.rows() & 0x3FFF) == 0) {
            options.progress(writer.rows());
        }
        if (!node->children.empty()) {
            stack.push_back({&node->children, 0});
        }
    }
    return false;
}

} // namespace

void appendCsvCell(std::string& out, std::string_view value)
{
    // Finds the first non-blank character only for the formula test; the blanks themselves are
    // kept. " =1+1" comes out as "' =1+1", with the apostrophe before the blank.
    size_t i = 0;
    while (i < value.size()) {
        char32_t c = 0;
        const int length = decodeUtf8(value, i, c);
        if (length == 0 || !isBlank(c)) {
            break;
        }
        i += size_t(length);
    }
    out.push_back('"');
    // An empty value or one made only of blanks has no first character to test and is simply
    // quoted.
    if (i < value.size()) {
        const char first = value[i];
        if (first == '=' || first == '+' || first == '-' || first == '@') {
            out.push_back('\'');
        }
    }
    size_t start = 0;
    for (size_t k = 0; k < value.size(); ++k) {
        // Copies the run up to and including the quote, then adds the second one: a"b is written
        // as a"" and then b. Searching bytes is enough, as no multi-byte UTF-8 character contains
        // 0x22.
        if (value[k] == '"') {
            out.append(value.data() + start, k + 1 - start);
            out.push_back('"');
            start = k + 1;
        }
    }
    out.append(value.data() + start, value.size() - start);
    out.push_back('"');
}

QString csvCell(const QString& value)
{
    std::string out;
    appendCsvCell(out, FileNameCodec::encodeStd(value));
    return FileNameCodec::decode(QByteArray::fromStdString(out));
}

ScanExportReport write(const ScanResult& scan, const QString& destination, Format format, qint64 rowLimit,
                       const Options& options)
{
    if (rowLimit < kMinRowLimit || rowLimit > kMaxRowLimit) {
        throw ScanExportError(ScanExportError::Code::invalidRowLimit, destination);
    }
    // An existing index would also block publishing, but only after the whole export had run and
    // with a less exact error.
    if (scan.indexPath && resolved(destination) == resolved(*scan.indexPath)) {
        throw ScanExportError(ScanExportError::Code::destinationIsIndex, destination);
    }

    // The temporary file has to share the destination's folder, since neither a rename nor a hard
    // link can cross file systems. A bare file name gives ".".
    const QString folder = QFileInfo(destination).path();
    TemporaryFile temporary;
    {
        const QString name =
            QStringLiteral(".quorvane-export-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        const QByteArray path = FileNameCodec::encode(QDir(folder).filePath(name));
        // O_EXCL makes the call fail if the name is taken, even by a symbolic link, so no other
        // file is ever opened for writing here.
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            throw ScanExportError(ScanExportError::Code::cannotCreate, destination, errno);
        }
        // Handed to the guard only after the open succeeded; a file this call did not create is
        // never removed.
        temporary.path = path;
        temporary.fd = fd;
    }

    Sink sink(temporary.fd, destination, options);
    const bool fromIndex = scan.indexPath.has_value();
    const char* source = fromIndex ? "completed-index" : "loaded-tree-only";

    std::string piece;
    if (format == Format::json) {
        piece = "{\"metadata\":" + metadataJson(scan, source).toStdString() + ",\"entries\":[";
    } else {
        // The column order is shared by hand with RecordWriter::write() and with the metadata and
        // summary records; a change here has to be made in all of them.
        piece = "record,path,name,directory,logical_bytes,allocated_bytes,allocation_estimated,note\r\n";
        piece += "metadata,";
        const std::string root = scan.root ? FileNameCodec::encodeStd(scan.root->path) : std::string();
        const bool exactRoot = isUtf8(root);
        appendCsvCell(piece, exactRoot ? root : replacingInvalid(root));
        // Six commas step from the path in column 2 over five empty cells to the note in column 8.
        piece += ",,,,,,";
        std::string note(kCaveat);
        note.append(" Source: ").append(source).append("; excluded entries: ");
        appendNumber(note, scan.skippedCount);
        note += ".";
        if (!exactRoot) {
            note += " " + exactPathNote(root) + ".";
        }
        appendCsvCell(piece, note);
        piece += "\r\n";
    }
    sink.put(piece);

    RecordWriter writer(sink, format);
    bool truncated = false;
    // With neither an index nor a tree no entries are written, but the head and the trailer still
    // make a complete file with zero rows.
    if (fromIndex) {
        truncated = writeIndexRecords(*scan.indexPath, writer, rowLimit, options);
    } else if (scan.root) {
        truncated = writeTreeRecords(scan.root, writer, rowLimit, options);
    }
    // Whether records were left out is known only now, which is why the count and the flag stand
    // in the trailer and not in the metadata.
    const ScanExportReport report{writer.rows(), truncated};

    piece.clear();
    if (format == Format::json) {
        piece = "],\"exportedRows\":";
        appendNumber(piece, report.rows);
        piece += ",\"truncated\":";
        appendBool(piece, report.truncated);
        piece += "}\n";
    } else {
        piece = "summary,,,,,,,";
        std::string note = "Exported ";
        appendNumber(note, report.rows);
        note += " rows; truncated: ";
        appendBool(note, report.truncated);
        note += ".";
        appendCsvCell(piece, note);
        piece += "\r\n";
    }
    sink.put(piece);
    // Has to come before fsync, which covers only what has been written to the descriptor, not the
    // sink's buffer.
    sink.flush();

    // Synced before the file gets its final name, so that a crash cannot leave that name on
    // contents that never reached the disk.
    if (::fsync(temporary.fd) != 0) {
        throw ScanExportError(ScanExportError::Code::writeFailed, destination, errno);
    }
    const int fd = temporary.fd;
    temporary.fd = -1;
    // Some file systems, network ones among them, report a delayed write error only at close, so
    // this result counts as a write failure too.
    if (::close(fd) != 0) {
        throw ScanExportError(ScanExportError::Code::writeFailed, destination, errno);
    }
    // The last point at which a stop has effect; once publishing begins, a later request no longer
    // undoes the export.
    checkCancellation(options.stop);

    const QByteArray target = FileNameCodec::encode(destination);
    // The kernel checks for an existing target and renames in one step. A separate test beforehand
    // would leave a gap in which another program could create the file.
    if (::renameat2(AT_FDCWD, temporary.path.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) != 0) {
        int error = errno;
        if (error == EINVAL || error == ENOSYS) {
            // File systems without RENAME_NOREPLACE: a hard link is just as
            // exclusive.
            error = ::link(temporary.path.constData(), target.constData()) == 0 ? 0 : errno;
        }
        if (error == EEXIST) {
            throw ScanExportError(ScanExportError::Code::fileExists, destination);
        }
        // Zero here means the hard link worked. The file then has two names, and the temporary one
        // is removed below.
        if (error != 0) {
            throw ScanExportError(ScanExportError::Code::publishFailed, destination, error);
        }
        ::unlink(temporary.path.constData());
    }
    temporary.path.clear();
    // Syncing the folder makes the new name itself durable. It is best effort: the export is
    // already published, so a failure here is not reported.
    if (const int dir = ::open(FileNameCodec::encode(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return report;
}

} // namespace ScanExport
} // namespace qv

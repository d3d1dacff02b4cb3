/*
 * Converts between the bytes of a file name and a QString that can hold bytes which are not UTF-8,
 * and derives display, shell and URL forms from that QString. Decoding copies valid stretches as
 * UTF-8 and turns each other byte into one lone surrogate; encoding splits the text at those
 * surrogates and reverses this. The strict UTF-8 check and the test for an escaped byte have to
 * agree, since a name survives the round trip only if no valid text can look like an escape.
 */
#include "core/foundation/FileNameCodec.hpp"

#include <QDir>

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <unistd.h>

namespace qv {

namespace {

constexpr char16_t kEscapeBase = 0xDC00;

// U+DC80..U+DCFF stands for a byte unless it is the second half of a
// surrogate pair (a decoded name holds high surrogates only in pairs).
bool isEscapeAt(QStringView name, qsizetype i)
{
    const char16_t c = name[i].unicode();
    // The second half of a real pair can fall in the same range: U+1F480 is D83D DC80, and its
    // DC80 must not be read as the byte 0x80.
    return c >= 0xDC80 && c <= 0xDCFF && !(i > 0 && QChar::isHighSurrogate(name[i - 1].unicode()));
}

// Length of the valid UTF-8 sequence at p (1..4), or 0 when the byte at p
// does not start one. Strict: no overlong forms, no surrogates, ≤ U+10FFFF.
int sequenceLength(const unsigned char* p, const unsigned char* end)
{
    const unsigned char b = p[0];
    if (b < 0x80) {
        return 1;
    }
    const auto cont = [&](int i) { return p + i < end && (p[i] & 0xC0) == 0x80; };
    // C0 and C1 are left out because they could only start overlong forms of ASCII.
    if (b >= 0xC2 && b <= 0xDF) {
        return cont(1) ? 2 : 0;
    }
    if (b >= 0xE0 && b <= 0xEF) {
        if (!cont(1) || !cont(2)) {
            return 0;
        }
        // After E0 a second byte below A0 is overlong; after ED one from A0 up encodes a
        // surrogate. Were ED B2 80 accepted it would mean U+DC80, the escape for byte 80; refused,
        // it becomes three escapes and keeps its bytes.
        if ((b == 0xE0 && p[1] < 0xA0) || (b == 0xED && p[1] >= 0xA0)) {
            return 0;
        }
        return 3;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3)) {
            return 0;
        }
        // After F0 a second byte below 90 is overlong, and after F4 one from 90 up lies beyond
        // U+10FFFF.
        if ((b == 0xF0 && p[1] < 0x90) || (b == 0xF4 && p[1] >= 0x90)) {
            return 0;
        }
        return 4;
    }
    return 0;
}

bool isAscii(std::string_view bytes)
{
    for (char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

} // namespace

void FileNameCodec::decodeInto(QString& out, std::string_view bytes)
{
    if (isAscii(bytes)) {
        out.append(QLatin1StringView(bytes.data(), qsizetype(bytes.size())));
        return;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    const auto* run = p; // start of the current valid stretch
    while (p < end) {
        const int n = sequenceLength(p, end);
        if (n > 0) {
            p += n;
            continue;
        }
        // The valid stretch before the bad byte goes out first to keep the order: the bytes 61 FF
        // 62 give "a", U+DCFF, "b".
        if (run < p) {
            out.append(QString::fromUtf8(reinterpret_cast<const char*>(run), qsizetype(p - run)));
        }
        out.append(QChar(char16_t(kEscapeBase + *p)));
        // Only one byte is skipped, so a valid sequence that starts right after it is still found.
        ++p;
        run = p;
    }
    if (run < end) {
        out.append(QString::fromUtf8(reinterpret_cast<const char*>(run), qsizetype(end - run)));
    }
}

QString FileNameCodec::decode(std::string_view bytes)
{
    if (isAscii(bytes)) {
        return QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
    }
    QString out;
    // The byte count is enough room: no sequence gives more UTF-16 units than it has bytes.
    out.reserve(qsizetype(bytes.size()));
    decodeInto(out, bytes);
    return out;
}

bool FileNameCodec::hasEscapes(const QString& name)
{
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (isEscapeAt(name, i)) {
            return true;
        }
    }
    return false;
}

int FileNameCodec::compareAsBytes(QStringView a, QStringView b)
{
    const qsizetype common = std::min(a.size(), b.size());
    qsizetype i = 0;
    while (i < common && a[i] == b[i]) {
        ++i;
    }
    if (i == common) {
        return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
    }
    const char16_t ca = a[i].unicode();
    const char16_t cb = b[i].unicode();
    // ASCII units are their own bytes, so they can be compared without encoding.
    if (ca < 0x80 && cb < 0x80) {
        return ca < cb ? -1 : 1;
    }
    // From the start of the character that differs: the bytes of the rest.
    if (i > 0 && QChar::isHighSurrogate(a[i - 1].unicode())) {
        // Starting at the second half of a pair would cut the character and could make that half
        // look like an escape, so the step back takes in the first half, which both names share.
        --i;
    }
    const QByteArray ra = encode(a.mid(i).toString());
    const QByteArray rb = encode(b.mid(i).toString());
    // The encoded bytes decide because UTF-16 order differs: U+1F480 starts with unit D83D, below
    // U+FFFD, yet its first byte F0 is above EF.
    const int order = std::string_view(ra.constData(), size_t(ra.size()))
                          .compare(std::string_view(rb.constData(), size_t(rb.size())));
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

QByteArray FileNameCodec::encode(const QString& name)
{
    if (!hasEscapes(name)) {
        return name.toUtf8();
    }
    QByteArray out;
    out.reserve(name.size() * 2);
    qsizetype run = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name.at(i).unicode();
        if (!isEscapeAt(name, i)) {
            continue;
        }
        out.append(QStringView(name).mid(run, i - run).toUtf8());
        // Subtracting the base gives the byte back: U+DCFF becomes FF.
        out.append(char(c - kEscapeBase));
        run = i + 1;
    }
    out.append(QStringView(name).mid(run).toUtf8());
    return out;
}

std::string FileNameCodec::encodeStd(const QString& name)
{
    const QByteArray bytes = encode(name);
    return std::string(bytes.constData(), size_t(bytes.size()));
}

QString FileNameCodec::displayable(const QString& name)
{
    QString shown;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        QChar mark;
        if (isEscapeAt(name, i)) {
            // U+0085 is also in the C1 range tested further down, so the line break test has to
            // come first.
            mark = QChar(0xFFFD);
        } else if (c == u'\n' || c == u'\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 || c == 0x2029) {
            mark = QChar(0x23CE); // ⏎
        } else if (c == u'\t') {
            mark = QChar(0x21E5); // ⇥
        } else if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
            mark = QChar(0xFFFD);
        } else {
            continue;
        }
        // The copy is made at the first mark, so a name with nothing to replace is returned as it
        // is. Each mark replaces one unit, which keeps the indexes of both strings in step.
        if (shown.isNull()) {
            shown = name;
        }
        shown[i] = mark;
    }
    return shown.isNull() ? name : shown;
}

QString FileNameCodec::lowered(const QString& name)
{
    if (!hasEscapes(name)) {
        return name.toLower();
    }
    // Qt's case mapping turns a lone surrogate into U+FFFD: map the runs
    // between escapes only.
    QString out;
    out.reserve(name.size());
    qsizetype run = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (isEscapeAt(name, i)) {
            // The text before the escape is lowered by itself, then the escape is added unchanged.
            out.append(QStringView(name).mid(run, i - run).toString().toLower());
            out.append(name.at(i));
            run = i + 1;
        }
    }
    out.append(QStringView(name).mid(run).toString().toLower());
    return out;
}

namespace {
// Characters that stay readable in a file URL. "%", "?" and "#" are not among them, so a name that
// holds one cannot be misread as an escape, a query or a fragment.
const QByteArray kPathSafe = "/-._~!$&'()*+,;=:@";
} // namespace

namespace {

// A control character a terminal or shell would act on rather than print:
// C0, DEL, C1 and the Unicode line and paragraph separators.
bool isControl(char16_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

} // namespace

bool FileNameCodec::needsBashWord(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isEscapeAt(text, i) || isControl(text.at(i).unicode())) {
            return true;
        }
    }
    return false;
}

QString FileNameCodec::bashWord(const QString& text)
{
    QString word = QStringLiteral("$'");
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        const bool escape = isEscapeAt(text, i);
        if (escape || isControl(c)) {
            // Each byte as \xNN; bash reads at most two hex digits after \x,
            // so a digit that follows stays itself.
            const QByteArray bytes = escape ? QByteArray(1, char(c - kEscapeBase)) : QString(text.at(i)).toUtf8();
            for (const char b : bytes) {
                word += QStringLiteral("\\x%1").arg(int(static_cast<unsigned char>(b)), 2, 16, QLatin1Char('0'));
            }
        } else if (c == u'\\' || c == u'\'') {
            word += u'\\';
            word += text.at(i);
        } else {
            word += text.at(i);
        }
    }
    word += u'\'';
    return word;
}

QString FileNameCodec::pastableText(const QString& path)
{
    return needsBashWord(path) ? bashWord(path) : path;
}

QString FileNameCodec::fileURL(const QString& path)
{
    return "file://" + QString::fromLatin1(encode(path).toPercentEncoding(kPathSafe));
}

std::optional<QString> FileNameCodec::pathFromFileURL(const QString& url)
{
    if (!url.startsWith(QLatin1String("file:///"))) {
        return std::nullopt;
    }
    const QByteArray bytes = QByteArray::fromPercentEncoding(url.mid(7).toUtf8());
    // The test comes after decoding because "%00" is a NUL only then; a C string made from such a
    // path would end early.
    if (bytes.contains('\0')) {
        return std::nullopt;
    }
    return decode(bytes);
}

QString FileNameCodec::absolutePath(const QString& path)
{
    if (QDir::isAbsolutePath(path)) {
        return QDir::cleanPath(path);
    }
    QString folder;
    if (char* cwd = ::getcwd(nullptr, 0)) {
        // With a null buffer getcwd allocates the result, so it is decoded before being freed
        // here.
        folder = decode(cwd);
        std::free(cwd);
    }
    return QDir::cleanPath(folder + QLatin1Char('/') + path);
}

} // namespace qv

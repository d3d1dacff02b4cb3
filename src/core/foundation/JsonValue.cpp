#include "core/foundation/JsonValue.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace qv {

// A value that fits is stored as signed, so 5 has the same type whichever way it came in. The
// unsigned type is left for values above the signed maximum, which toInt64Clamped counts on.
JsonValue::JsonValue(std::uint64_t value)
{
    if (value <= std::uint64_t(std::numeric_limits<std::int64_t>::max())) {
        data_ = std::int64_t(value);
    } else {
        data_ = value;
    }
}

JsonValue::Type JsonValue::type() const
{
    // The type is the index of the alternative held in data_, so the enumerators of Type and the
    // alternatives must stay in the same order.
    return Type(data_.index());
}

bool JsonValue::isNumber() const
{
    const Type t = type();
    return t == Type::integer || t == Type::unsignedInteger || t == Type::number;
}

bool JsonValue::isIntegral() const
{
    if (type() == Type::number) {
        const double d = std::get<double>(data_);
        // Infinity equals its own truncation, so it has to be ruled out separately. 3.0 counts as
        // integral, 3.5 does not.
        return std::isfinite(d) && d == std::trunc(d);
    }
    return type() == Type::integer || type() == Type::unsignedInteger;
}

bool JsonValue::toBool() const
{
    // Only a real boolean can be true here; the number 1 and the string "true" both give false.
    return type() == Type::boolean && std::get<bool>(data_);
}

const QString& JsonValue::toString() const
{
    // The result is a reference, so a value of another type needs an empty string that outlives
    // the call. The array and object getters do the same.
    static const QString empty;
    return type() == Type::string ? std::get<QString>(data_) : empty;
}

const JsonValue::Array& JsonValue::toArray() const
{
    static const Array empty;
    return type() == Type::array ? std::get<Array>(data_) : empty;
}

const JsonValue::Object& JsonValue::toObject() const
{
    static const Object empty;
    return type() == Type::object ? std::get<Object>(data_) : empty;
}

double JsonValue::toDouble() const
{
    switch (type()) {
    case Type::boolean:
        return std::get<bool>(data_) ? 1.0 : 0.0;
    case Type::integer:
        return double(std::get<std::int64_t>(data_));
    case Type::unsignedInteger:
        // Integers beyond 2^53 may be rounded here, because a double has 53 bits of precision.
        return double(std::get<std::uint64_t>(data_));
    case Type::number:
        return std::get<double>(data_);
    default:
        return 0.0;
    }
}

std::int64_t JsonValue::toInt64Clamped() const
{
    switch (type()) {
    case Type::boolean:
        return std::get<bool>(data_) ? 1 : 0;
    case Type::integer:
        return std::get<std::int64_t>(data_);
    case Type::unsignedInteger:
        // An unsigned value is above the signed maximum by construction, so it saturates without a
        // comparison.
        return std::numeric_limits<std::int64_t>::max();
    case Type::number: {
        // Fractions are cut toward zero: 2.7 gives 2 and -2.7 gives -2. NaN and the two limits are
        // handled before the cast, which is undefined for a double outside the target range.
        const double d = std::trunc(std::get<double>(data_));
        if (std::isnan(d)) {
            return 0;
        }
        // 2^63 is exactly representable; anything at or above it saturates.
        if (d >= 9223372036854775808.0) {
            return std::numeric_limits<std::int64_t>::max();
        }
        if (d <= -9223372036854775808.0) {
            return std::numeric_limits<std::int64_t>::min();
        }
        return std::int64_t(d);
    }
    default:
        return 0;
    }
}

// Gives the integer only if nothing is lost and it lies within min and max, both included. A
// string, a boolean, a fraction such as 1.5 or an unsigned value above the signed maximum gives
// nothing.
std::optional<std::int64_t> JsonValue::toInt64Exact(std::int64_t min, std::int64_t max) const
{
    if (type() == Type::integer) {
        const auto v = std::get<std::int64_t>(data_);
        return v >= min && v <= max ? std::optional(v) : std::nullopt;
    }
    if (type() == Type::number && isIntegral()) {
        const double d = std::get<double>(data_);
        // Up to 2^53 each integer has its own double. Above it neighbours merge, 2^53 + 1 being
        // read as 2^53, so the integer that was meant can no longer be known.
        if (d >= -9007199254740992.0 && d <= 9007199254740992.0) {
            const auto v = std::int64_t(d);
            return v >= min && v <= max ? std::optional(v) : std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<std::uint64_t> JsonValue::toUInt64Exact() const
{
    if (type() == Type::unsignedInteger) {
        return std::get<std::uint64_t>(data_);
    }
    // Other numbers go through the signed conversion with 0 as the lower limit, which turns
    // negative ones away.
    if (const auto v = toInt64Exact(0, std::numeric_limits<std::int64_t>::max())) {
        return std::uint64_t(*v);
    }
    return std::nullopt;
}

const JsonValue* JsonValue::find(QStringView key) const
{
    if (type() != Type::object) {
        return nullptr;
    }
    const auto& members = std::get<Object>(data_);
    // The search runs from the back, so the last of several equal keys wins: {"a":1,"a":2} gives
    // 2. The pointer leads into this value and is valid only while its members are not changed or
    // destroyed.
    for (auto it = members.rbegin(); it != members.rend(); ++it) {
        if (it->first == key) {
            return &it->second;
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------- writing

namespace {

void appendHex4(QByteArray& out, unsigned value)
{
    static const char digits[] = "0123456789abcdef";
    out.append("\\u");
    for (int shift = 12; shift >= 0; shift -= 4) {
        out.append(digits[(value >> shift) & 0xF]);
    }
}

void writeString(QByteArray& out, QStringView text)
{
    out.append('"');
    const QChar* chars = text.constData();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = chars[i].unicode();
        if (c < 0x80) {
            switch (c) {
            case '"': out.append("\\\""); break;
            case '\\': out.append("\\\\"); break;
            // A slash is written as "\/", which JSON allows and the parser below turns back into
            // "/".
            case '/': out.append("\\/"); break;
            case '\b': out.append("\\b"); break;
            case '\f': out.append("\\f"); break;
            case '\n': out.append("\\n"); break;
            case '\r': out.append("\\r"); break;
            case '\t': out.append("\\t"); break;
            default:
                if (c < 0x20) {
                    appendHex4(out, c);
                } else {
                    out.append(char(c));
                }
            }
            continue;
        }
        // A full pair is one code point above U+FFFF and takes four bytes: D83D DC80 is U+1F480,
        // written F0 9F 92 80. The extra step over i keeps the second half from being handled
        // again as a lone surrogate.
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(chars[i + 1].unicode())) {
            const char32_t cp = QChar::surrogateToUcs4(c, chars[i + 1].unicode());
            out.append(char(0xF0 | (cp >> 18)));
            out.append(char(0x80 | ((cp >> 12) & 0x3F)));
            out.append(char(0x80 | ((cp >> 6) & 0x3F)));
            out.append(char(0x80 | (cp & 0x3F)));
            ++i;
            continue;
        }
        // A lone surrogate has no valid UTF-8 form. Written as an escape it comes back as the same
        // unit, so a path from FileNameCodec with an escaped byte, say U+DC80, survives.
        if (QChar::isSurrogate(c)) {
            appendHex4(out, c);
            continue;
        }
        // Two bytes reach up to U+07FF, so U+00E9 becomes C3 A9; the rest of the 16-bit range
        // takes three.
        if (c < 0x800) {
            out.append(char(0xC0 | (c >> 6)));
            out.append(char(0x80 | (c & 0x3F)));
        } else {
            out.append(char(0xE0 | (c >> 12)));
            out.append(char(0x80 | ((c >> 6) & 0x3F)));
            out.append(char(0x80 | (c & 0x3F)));
        }
    }
    out.append('"');
}

// Ascending code-point order. QString's own order is by UTF-16 unit, which
// puts code points above U+FFFF (surrogate pairs) before U+E000–U+FFFF.
bool codePointLess(const QString& a, const QString& b)
{
    // Surrogates are lifted above the other units: D83D ranks as 0x1D83D and so comes after
    // U+FFFD, as its code point does.
    auto rank = [](char16_t u) { return QChar::isSurrogate(u) ? char32_t(u) + 0x10000 : char32_t(u); };
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = a[i].unicode();
        const char16_t y = b[i].unicode();
        if (x != y) {
            return rank(x) < rank(y);
        }
    }
    // When one key is the start of the other, the shorter comes first.
    return a.size() < b.size();
}

bool writeValue(QByteArray& out, const JsonValue& v, JsonValue::SortKeys sort);

bool writeNumber(QByteArray& out, double d)
{
    // JSON has no form for NaN or infinity. The false travels up through the nested calls and
    // makes the whole serialization fail.
    if (!std::isfinite(d)) {
        return false;
    }
    // Whole doubles below 2^53 convert exactly and are written as plain integers: 3.0 becomes "3",
    // which reads back as an integer rather than a double.
    if (d == std::trunc(d) && std::fabs(d) < 9007199254740992.0) {
        out.append(QByteArray::number(qint64(d)));
        return true;
    }
    char buffer[64];
    // Without a format argument to_chars writes the shortest digits that read back as the same
    // double, whatever the locale. It adds no terminator, so the length comes from the returned
    // pointer.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, d);
    out.append(buffer, result.ptr - buffer);
    return true;
}

bool writeValue(QByteArray& out, const JsonValue& v, JsonValue::SortKeys sort)
{
    switch (v.type()) {
    case JsonValue::Type::null:
        out.append("null");
        return true;
    case JsonValue::Type::boolean:
        out.append(v.toBool() ? "true" : "false");
        return true;
    case JsonValue::Type::integer:
        out.append(QByteArray::number(qint64(v.toInt64Clamped())));
        return true;
    case JsonValue::Type::unsignedInteger:
        // An unsigned value always has an exact result, so the optional is never empty here.
        out.append(QByteArray::number(quint64(*v.toUInt64Exact())));
        return true;
    case JsonValue::Type::number:
        return writeNumber(out, v.toDouble());
    case JsonValue::Type::string:
        writeString(out, v.toString());
        return true;
    case JsonValue::Type::array: {
        out.append('[');
        bool first = true;
        for (const auto& element : v.toArray()) {
            if (!first) {
                out.append(',');
            }
            first = false;
            // On failure out is left partly written; serialize throws it away and returns nothing.
            if (!writeValue(out, element, sort)) {
                return false;
            }
        }
        out.append(']');
        return true;
    }
    case JsonValue::Type::object: {
        const auto& members = v.toObject();
        // Pointers are sorted instead of members, so no value is copied and the object keeps its
        // own order.
        std::vector<const JsonValue::Member*> order;
        order.reserve(members.size());
        for (const auto& m : members) {
            order.push_back(&m);
        }
        if (sort == JsonValue::SortKeys::yes) {
            // The sort is stable, so equal keys keep their order and find() picks the same one
            // after the text has been read back.
            std::stable_sort(order.begin(), order.end(),
                             [](const JsonValue::Member* a, const JsonValue::Member* b) {
                                 return codePointLess(a->first, b->first);
                             });
        }
        out.append('{');
        bool first = true;
        for (const auto* m : order) {
            if (!first) {
                out.append(',');
            }
            first = false;
            writeString(out, m->first);
            out.append(':');
            if (!writeValue(out, m->second, sort)) {
                return false;
            }
        }
        out.append('}');
        return true;
    }
    }
    return false;
}

} // namespace

// Appends the text with its quotes and the escaping used by serialize, for callers that put JSON
// together themselves.
void JsonValue::appendString(QByteArray& out, QStringView text) { writeString(out, text); }

std::optional<QByteArray> JsonValue::serialize(SortKeys sort) const
{
    QByteArray out;
    out.reserve(256);
    if (!writeValue(out, *this, sort)) {
        return std::nullopt;
    }
    return out;
}

// ---------------------------------------------------------------- parsing

namespace {

// Reads one document with p_ as the only moving state. A parse method starts with p_ on the first
// character of its item and, on success, leaves it just behind the last; after a failure p_ is not
// reset and the parse ends. The bytes are not copied, so they must outlive the parser.
class Parser {
public:
    explicit Parser(QByteArrayView text) : p_(text.data()), end_(text.data() + text.size()) {}

    std::optional<JsonValue> document()
    {
        skipSpace();
        auto value = parseValue(0);
        if (!value) {
            return std::nullopt;
        }
        skipSpace();
        // Anything but white space after the value makes the document invalid: "1 2" is refused.
        if (p_ != end_) {
            return std::nullopt;
        }
        return value;
    }

private:
    const char* p_;
    const char* end_;

    void skipSpace()
    {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) {
            ++p_;
        }
    }

    bool literal(const char* word)
    {
        const char* q = p_;
        for (; *word; ++word, ++q) {
            if (q == end_ || *q != *word) {
                return false;
            }
        }
        // p_ moves only after the full word has matched. In "truex" the word matches and the x is
        // left for the caller, which refuses it.
        p_ = q;
        return true;
    }

    std::optional<JsonValue> parseValue(int depth)
    {
        if (p_ == end_) {
            return std::nullopt;
        }
        // The first character is enough to tell which kind of value follows.
        switch (*p_) {
        case '{':
            // The outermost container is entered with depth 0, so kMaxDepth nested levels are
            // accepted and one more is refused. This bounds the recursion, and with it the stack
            // that hostile or broken input can use.
            return depth >= JsonValue::kMaxDepth ? std::nullopt : parseObject(depth + 1);
        case '[':
            return depth >= JsonValue::kMaxDepth ? std::nullopt : parseArray(depth + 1);
        case '"': {
            auto s = parseString();
            if (!s) {
                return std::nullopt;
            }
            return JsonValue(std::move(*s));
        }
        case 't':
            return literal("true") ? std::optional(JsonValue(true)) : std::nullopt;
        case 'f':
            return literal("false") ? std::optional(JsonValue(false)) : std::nullopt;
        case 'n':
            return literal("null") ? std::optional(JsonValue(nullptr)) : std::nullopt;
        default:
            // Any other character is tried as a number, which fails if no digit is found.
            return parseNumber();
        }
    }

    std::optional<JsonValue> parseObject(int depth)
    {
        ++p_; // '{'
        JsonValue::Object members;
        skipSpace();
        if (p_ != end_ && *p_ == '}') {
            ++p_;
            return JsonValue(std::move(members));
        }
        for (;;) {
            skipSpace();
            // This check also runs after a comma, so a trailing one as in {"a":1,} is refused.
            if (p_ == end_ || *p_ != '"') {
                return std::nullopt;
            }
            auto key = parseString();
            if (!key) {
                return std::nullopt;
            }
            skipSpace();
            if (p_ == end_ || *p_ != ':') {
                return std::nullopt;
            }
            ++p_;
            skipSpace();
            auto value = parseValue(depth);
            if (!value) {
                return std::nullopt;
            }
            // Members are kept in the order of the text, repeated keys included.
            members.emplace_back(std::move(*key), std::move(*value));
            skipSpace();
            if (p_ == end_) {
                return std::nullopt;
            }
            if (*p_ == ',') {
                ++p_;
                continue;
            }
            if (*p_ == '}') {
                ++p_;
                return JsonValue(std::move(members));
            }
            return std::nullopt;
        }
    }

    std::optional<JsonValue> parseArray(int depth)
    {
        ++p_; // '['
        JsonValue::Array elements;
        skipSpace();
        if (p_ != end_ && *p_ == ']') {
            ++p_;
            return JsonValue(std::move(elements));
        }
        for (;;) {
            skipSpace();
            // After a trailing comma, as in [1,], this call meets the bracket, finds no number
            // there and fails.
            auto value = parseValue(depth);
            if (!value) {
                return std::nullopt;
            }
            elements.push_back(std::move(*value));
            skipSpace();
            if (p_ == end_) {
                return std::nullopt;
            }
            if (*p_ == ',') {
                ++p_;
                continue;
            }
            if (*p_ == ']') {
                ++p_;
                return JsonValue(std::move(elements));
            }
            return std::nullopt;
        }
    }

    static int hexValue(char c)
    {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // Plain characters are gathered as runs and converted together, and each escape ends a run.
    // Runs stop only at a quote or a backslash, both ASCII, so a multi-byte character is never cut
    // in two.
    std::optional<QString> parseString()
    {
        ++p_; // opening quote
        QString out;
        const char* runStart = p_;
        auto flushRun = [&](const char* runEnd) {
            if (runEnd > runStart) {
                out.append(QString::fromUtf8(runStart, runEnd - runStart));
            }
        };
        while (p_ != end_) {
            const unsigned char c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                flushRun(p_);
                ++p_;
                return out;
            }
            // A raw control character, a line feed for one, is not allowed inside a string and
            // must come as an escape.
            if (c < 0x20) {
                return std::nullopt;
            }
            if (c != '\\') {
                ++p_;
                continue;
            }
            // The text before the backslash goes out first, to stay ahead of the character the
            // escape adds.
            flushRun(p_);
            ++p_;
            if (p_ == end_) {
                return std::nullopt;
            }
            const char e = *p_++;
            switch (e) {
            case '"': out.append(QChar('"')); break;
            case '\\': out.append(QChar('\\')); break;
            case '/': out.append(QChar('/')); break;
            case 'b': out.append(QChar('\b')); break;
            case 'f': out.append(QChar('\f')); break;
            case 'n': out.append(QChar('\n')); break;
            case 'r': out.append(QChar('\r')); break;
            case 't': out.append(QChar('\t')); break;
            case 'u': {
                // The length is checked before the four digits are read, so the loop cannot run
                // past the end.
                if (end_ - p_ < 4) {
                    return std::nullopt;
                }
                unsigned unit = 0;
                for (int i = 0; i < 4; ++i) {
                    const int h = hexValue(p_[i]);
                    if (h < 0) {
                        return std::nullopt;
                    }
                    // Each digit shifts the earlier ones up by four bits: "00e9" ends as 14 * 16 +
                    // 9 = 233.
                    unit = unit * 16 + unsigned(h);
                }
                p_ += 4;
                // Pairs and lone surrogates alike are kept as UTF-16 units.
                out.append(QChar(char16_t(unit)));
                break;
            }
            default:
                return std::nullopt;
            }
            // The next run starts behind the escape; otherwise its raw characters would be added
            // as text too.
            runStart = p_;
        }
        // The input ended before a closing quote.
        return std::nullopt;
    }

    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    // Checks the JSON grammar first and moves p_ to the end of the number, then converts the
    // characters from start to p_. The caller has made sure that there is at least one character.
    std::optional<JsonValue> parseNumber()
    {
        const char* start = p_;
        bool negative = false;
        if (*p_ == '-') {
            negative = true;
            ++p_;
        }
        if (p_ == end_ || !isDigit(*p_)) {
            return std::nullopt;
        }
        // A leading zero stands alone: in "01" the number ends after the 0, and the 1 left over
        // makes the caller fail.
        if (*p_ == '0') {
            ++p_;
        } else {
            while (p_ != end_ && isDigit(*p_)) {
                ++p_;
            }
        }
        bool integral = true;
        if (p_ != end_ && *p_ == '.') {
            integral = false;
            ++p_;
            // A point needs a digit after it, so "1." is refused; the exponent has the same rule.
            if (p_ == end_ || !isDigit(*p_)) {
                return std::nullopt;
            }
            while (p_ != end_ && isDigit(*p_)) {
                ++p_;
            }
        }
        if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
            integral = false;
            ++p_;
            if (p_ != end_ && (*p_ == '+' || *p_ == '-')) {
                ++p_;
            }
            if (p_ == end_ || !isDigit(*p_)) {
                return std::nullopt;
            }
            while (p_ != end_ && isDigit(*p_)) {
                ++p_;
            }
        }
        // Negative numbers are read as signed and the others as unsigned, covering both 64-bit
        // ranges. 5 then becomes a signed integer in the constructor, while 9223372036854775808
        // stays unsigned. An integer too large for either, such as 18446744073709551616, falls
        // through and is read as a double.
        if (integral) {
            if (negative) {
                std::int64_t v = 0;
                const auto r = std::from_chars(start, p_, v);
                if (r.ec == std::errc() && r.ptr == p_) {
                    return JsonValue(v);
                }
            } else {
                std::uint64_t v = 0;
                const auto r = std::from_chars(start, p_, v);
                if (r.ec == std::errc() && r.ptr == p_) {
                    return JsonValue(v);
                }
            }
        }
        double d = 0;
        const auto r = std::from_chars(start, p_, d);
        if (r.ptr != p_) {
            return std::nullopt;
        }
        if (r.ec == std::errc::result_out_of_range) {
            // Underflow reads as zero; overflow cannot be represented.
            const QByteArrayView digits(start, p_ - start);
            const bool tiny = digits.contains("e-") || digits.contains("E-") || digits.startsWith("0.")
                              || digits.startsWith("-0.");
            if (!tiny) {
                return std::nullopt;
            }
            d = negative ? -0.0 : 0.0;
        } else if (r.ec != std::errc()) {
            return std::nullopt;
        }
        return JsonValue(d);
    }
};

} // namespace

std::optional<JsonValue> JsonValue::parse(QByteArrayView text)
{
    return Parser(text).document();
}

} // namespace qv

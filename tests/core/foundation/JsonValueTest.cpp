/*
 * Checks how JsonValue parses, serialises and converts numbers, and how McpServer cleans the text
 * it is given. The wire form is compared byte for byte through roundTrip, so a change in escaping,
 * key order or number style fails here.
 */
#include "core/foundation/JsonValue.hpp"
#include "core/agent/McpServer.hpp"

#include <gtest/gtest.h>

using qv::JsonValue;
using qv::McpServer;

namespace {
// Parses and writes back with sorted keys. Each failure returns a marker that is no valid JSON, so
// it shows up as a plain mismatch.
std::string roundTrip(const char* text)
{
    const auto v = JsonValue::parse(QByteArray(text));
    if (!v) {
        return "<parse error>";
    }
    const auto out = v->serialize(JsonValue::SortKeys::yes);
    return out ? out->toStdString() : "<not serialisable>";
}
} // namespace

TEST(JsonValue, WritesTheWireFormByteForByte)
{
    // Integers survive at both the signed minimum and the unsigned 64-bit maximum, where a double
    // would lose digits. Too small a number becomes 0, while 1e400 is refused in the next test. A
    // lone surrogate stays an escape. Keys sort by code point: U+E000 comes before U+1F600, though
    // UTF-16 units would put 0xD83D first.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {R"({"b":1,"a":"x/y","c":[true,false,null]})", R"({"a":"x\/y","b":1,"c":[true,false,null]})"},
        {R"( 7 )", "7"},
        {R"(-9223372036854775808)", "-9223372036854775808"},
        {R"(18446744073709551615)", "18446744073709551615"},
        {R"(1.0)", "1"},
        {R"(90.5)", "90.5"},
        {R"(1e300)", "1e+300"},
        {R"(1e-400)", "0"},
        {R"("tab\tnl\nq\"bs\\ctl\u0001é")", "\"tab\\tnl\\nq\\\"bs\\\\ctl\\u0001\xC3\xA9\""},
        {R"("\ud83d\ude00")", "\"\xF0\x9F\x98\x80\""},
        {R"("\udc80")", R"("\udc80")"},
        {R"({"\ue000":1,"\ud83d\ude00":2,"z":3})", "{\"z\":3,\"\xEE\x80\x80\":1,\"\xF0\x9F\x98\x80\":2}"},
        {R"({"id":{"b":[],"a":{}}})", R"({"id":{"a":{},"b":[]}})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(roundTrip(c.in), c.out) << c.in;
    }
}

TEST(JsonValue, RefusesWhatIsNotJson)
{
    const char* bad[] = {"", "{", "{\"a\":}", "[1,]", "01", "1.", "-", "\"\x01\"", "{\"a\" 1}", "tru", "1e400",
                         "\"\\x\"", "{} {}", "nul"};
    for (const char* text : bad) {
        EXPECT_FALSE(JsonValue::parse(QByteArray(text)).has_value()) << text;
    }
    // Deep nesting is refused rather than recursing without bound.
    EXPECT_FALSE(JsonValue::parse(QByteArray(100000, '[')).has_value());
    // 200 levels must still parse, so the depth limit cannot drop below that.
    EXPECT_TRUE(JsonValue::parse(QByteArray(200, '[') + QByteArray(200, ']')).has_value());
}

TEST(JsonValue, NumbersFromAgentsAreRangeChecked)
{
    // Clamping saturates at the 64-bit ends and drops fractions; the exact form refuses 1.5 but
    // accepts 7.0, whose value is whole.
    EXPECT_EQ(JsonValue::parse("1e300")->toInt64Clamped(), std::numeric_limits<qint64>::max());
    EXPECT_EQ(JsonValue::parse("-1e300")->toInt64Clamped(), std::numeric_limits<qint64>::min());
    EXPECT_EQ(JsonValue::parse("42.9")->toInt64Clamped(), 42);
    EXPECT_EQ(JsonValue::parse("true")->toInt64Clamped(), 1);
    EXPECT_FALSE(JsonValue::parse("1.5")->toInt64Exact(0, 10).has_value());
    EXPECT_EQ(JsonValue::parse("7.0")->toInt64Exact(0, 10), 7);
}

TEST(SanitizeUntrusted, CleansAndBoundsAgentText)
{
    const QString ellipsis = QString(QChar(0x2026));
    // The limit counts user-perceived characters and includes the ellipsis: 300 letters at 260
    // give 259 plus the ellipsis, while exactly 260 stay uncut. Controls turn into spaces one by
    // one, so "\r\n" leaves two, and then the ends are trimmed.
    const struct {
        QString in;
        int limit;
        QString out;
    } cases[] = {
        {"  a\tb\nc  ", 64, "a b c"},
        {QString(300, 'x'), 260, QString(259, 'x') + ellipsis},
        {QString(260, 'x'), 260, QString(260, 'x')},
        {"\x01\x02\x1f", 64, ""},
        {"one\r\ntwo", 64, "one  two"},
        {"abc def", 5, "abc " + ellipsis},
        // C1 controls and bidirectional overrides cannot disguise a name.
        {QString::fromUtf8("evil\u202Etxt.exe\u0085x"), 64, "evil txt.exe x"},
        {QString::fromUtf8("a\u2066b\u2069"), 64, "a b"},
        // One user-perceived character is never split.
        {QString::fromUtf8("e\u0301e\u0301e\u0301"), 2, QString::fromUtf8("e\u0301") + ellipsis},
        {"abc", 1, ellipsis},
        // A byte of a file name that is not UTF-8 stays its escape, never U+FFFD.
        {QStringLiteral("proj-") + QChar(0xDCFF) + QChar(0xDC80), 64, QStringLiteral("proj-") + QChar(0xDCFF) + QChar(0xDC80)},
        {QChar(0xDCE9) + QStringLiteral("\t\u00e9\U0001F600 "), 64, QChar(0xDCE9) + QStringLiteral(" \u00e9\U0001F600")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(McpServer::sanitizeUntrusted(c.in, c.limit), c.out) << c.in.toStdString();
    }
}

TEST(McpServerLine, TrimsUnicodeSpaceAndReplacesBadUtf8)
{
    EXPECT_EQ(McpServer::trimmedLine(" \t{}\r"), "{}");
    // The stripped bytes are U+2028 in front, then U+0085 and U+3000 behind.
    EXPECT_EQ(McpServer::trimmedLine(QByteArray("\xE2\x80\xA8{}\xC2\x85\xE3\x80\x80")), "{}");
    EXPECT_EQ(McpServer::trimmedLine(QByteArray("\"a\xFF\"")), QByteArray("\"a\xEF\xBF\xBD\""));
}

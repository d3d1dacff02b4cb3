#pragma once
// A JSON value that keeps what the agent protocol and our shared files need
// and QJsonDocument loses: integers apart from doubles (64-bit, exact), the
// members of an object in the order they were added, and a writer whose
// output is fixed byte for byte.
//
//   std::optional<JsonValue> v = JsonValue::parse(line);      // nullopt: not JSON
//   JsonValue reply = JsonValue::Object{{"id", id}, {"result", result}};
//   QByteArray text = reply.serialize(JsonValue::SortKeys::yes);
//
// Writing: compact, no spaces; non-ASCII as UTF-8; '"', '\\' and controls
// escaped (\b \f \n \r \t, others \u00xx); '/' written as "\/"; a lone
// UTF-16 surrogate (how a file name's undecodable byte is held) as \udcxx.
// A double with an integral value below 2^53 is written as an integer;
// other doubles in their shortest round-trip form. Non-finite doubles make
// serialize() return nothing.
//
// Parsing: strict RFC 8259 grammar, any top-level value, nesting up to
// kMaxDepth, numbers outside the double range refused. Invalid UTF-8 in a
// string becomes U+FFFD. A duplicated member keeps both; find() returns the
// last. Plain values, any thread.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace qv {

class JsonValue {
public:
    enum class Type { null, boolean, integer, unsignedInteger, number, string, array, object };
    enum class SortKeys { no, yes };
    using Array = std::vector<JsonValue>;
    using Member = std::pair<QString, JsonValue>;
    using Object = std::vector<Member>;

    static constexpr int kMaxDepth = 256;

    JsonValue() = default;
    JsonValue(std::nullptr_t) {}
    JsonValue(bool value) : data_(value) {}
    JsonValue(int value) : data_(std::int64_t(value)) {}
    JsonValue(std::int64_t value) : data_(value) {}
    JsonValue(long long value) : data_(std::int64_t(value)) {}
    // Kept signed when it fits; larger values stay exact as unsigned.
    JsonValue(std::uint64_t value);
    JsonValue(double value) : data_(value) {}
    JsonValue(QString value) : data_(std::move(value)) {}
    JsonValue(const char* utf8) : data_(QString::fromUtf8(utf8)) {}
    JsonValue(Array value) : data_(std::move(value)) {}
    JsonValue(Object value) : data_(std::move(value)) {}

    Type type() const;
    bool isNull() const { return type() == Type::null; }
    bool isBool() const { return type() == Type::boolean; }
    bool isString() const { return type() == Type::string; }
    bool isArray() const { return type() == Type::array; }
    bool isObject() const { return type() == Type::object; }
    // integer, unsignedInteger or number.
    bool isNumber() const;
    // An integer, or a double with an integral value.
    bool isIntegral() const;

    bool toBool() const;
    const QString& toString() const;   // empty unless a string
    const Array& toArray() const;      // empty unless an array
    const Object& toObject() const;    // empty unless an object
    // The number as a double (booleans 1 or 0, others 0).
    double toDouble() const;
    // The number as int64 with any fraction dropped, clamped to the int64
    // range (NaN gives 0); a boolean gives 1 or 0; others 0.
    std::int64_t toInt64Clamped() const;
    // An exact integer in [min, max], or nothing.
    std::optional<std::int64_t> toInt64Exact(std::int64_t min, std::int64_t max) const;
    std::optional<std::uint64_t> toUInt64Exact() const;

    // The last member called key of an object; nullptr when absent or not an object.
    const JsonValue* find(QStringView key) const;

    // Compact text, or nothing when a double is not finite.
    std::optional<QByteArray> serialize(SortKeys sort) const;
    // One string as serialize() writes it, quotes included, appended to out:
    // for writers that stream many records instead of building one value.
    static void appendString(QByteArray& out, QStringView text);

    static std::optional<JsonValue> parse(QByteArrayView text);

    bool operator==(const JsonValue& other) const = default;

private:
    std::variant<std::monostate, bool, std::int64_t, std::uint64_t, double, QString, Array, Object> data_;
};

} // namespace qv

/*
 * Turns a proposal into its file JSON and back. Writing spells the path as a file URL and nests
 * the file identity as an object; reading is all or nothing, first checking that the keys are
 * there, then converting the values, so one bad field yields nullopt rather than a half-filled
 * proposal. sourceFile is not part of the JSON: whoever reads the file has to set it.
 */
#include "core/agent/AgentProposal.hpp"
#include "core/foundation/FileNameCodec.hpp"

#include <QFile>

#include <cmath>
#include <limits>

namespace qv {

namespace {
constexpr qint64 kMin = std::numeric_limits<qint64>::min();
constexpr qint64 kMax = std::numeric_limits<qint64>::max();

// Keys must match those identityFromJson() asks for, which needs all ten. Inodes go out unsigned,
// so values above the signed 64-bit maximum survive.
JsonValue identityJson(const FileIdentity& id)
{
    return JsonValue::Object{
        {"device", std::int64_t(id.device)},
        {"inode", std::uint64_t(id.inode)},
        {"mode", std::int64_t(id.mode)},
        {"size", std::int64_t(id.size)},
        {"modifiedSeconds", std::int64_t(id.modifiedSeconds)},
        {"modifiedNanos", std::int64_t(id.modifiedNanos)},
        {"changedSeconds", std::int64_t(id.changedSeconds)},
        {"changedNanos", std::int64_t(id.changedNanos)},
        {"parentDevice", std::int64_t(id.parentDevice)},
        {"parentInode", std::uint64_t(id.parentInode)},
    };
}

std::optional<FileIdentity> identityFromJson(const JsonValue& v)
{
    if (!v.isObject()) {
        return std::nullopt;
    }
    // A missing key and a value that does not fit exactly both come back as nullopt, so the one
    // test below covers both.
    auto i64 = [&v](const char16_t* key, qint64 lo, qint64 hi) -> std::optional<qint64> {
        const JsonValue* m = v.find(QStringView(key));
        return m ? m->toInt64Exact(lo, hi) : std::nullopt;
    };
    auto u64 = [&v](const char16_t* key) -> std::optional<quint64> {
        const JsonValue* m = v.find(QStringView(key));
        return m ? m->toUInt64Exact() : std::nullopt;
    };
    const auto device = i64(u"device", kMin, kMax);
    const auto inode = u64(u"inode");
    // Bounded because it is narrowed to quint16 below: 65536 would otherwise turn into mode 0.
    const auto mode = i64(u"mode", 0, 0xFFFF);
    const auto size = i64(u"size", kMin, kMax);
    const auto ms = i64(u"modifiedSeconds", kMin, kMax);
    const auto mn = i64(u"modifiedNanos", kMin, kMax);
    const auto cs = i64(u"changedSeconds", kMin, kMax);
    const auto cn = i64(u"changedNanos", kMin, kMax);
    const auto pd = i64(u"parentDevice", kMin, kMax);
    const auto pi = u64(u"parentInode");
    if (!device || !inode || !mode || !size || !ms || !mn || !cs || !cn || !pd || !pi) {
        return std::nullopt;
    }
    FileIdentity id;
    id.device = *device;
    id.inode = *inode;
    id.mode = quint16(*mode);
    id.size = *size;
    id.modifiedSeconds = *ms;
    id.modifiedNanos = *mn;
    id.changedSeconds = *cs;
    id.changedNanos = *cn;
    id.parentDevice = *pd;
    id.parentInode = *pi;
    return id;
}
} // namespace

JsonValue AgentProposal::toJson() const
{
    return JsonValue::Object{
        {"id", id.toString(QUuid::WithoutBraces).toUpper()},
        {"agentName", agentName},
        {"url", FileNameCodec::fileURL(path)},
        {"name", name},
        {"measuredBytes", std::int64_t(measuredBytes)},
        {"reason", reason},
        {"createdAt", createdAt},
        {"identity", identityJson(identity)},
    };
}

std::optional<AgentProposal> AgentProposal::fromJson(const JsonValue& v)
{
    const JsonValue* id = v.find(u"id");
    const JsonValue* agent = v.find(u"agentName");
    const JsonValue* url = v.find(u"url");
    const JsonValue* name = v.find(u"name");
    const JsonValue* bytes = v.find(u"measuredBytes");
    const JsonValue* reason = v.find(u"reason");
    const JsonValue* created = v.find(u"createdAt");
    const JsonValue* identity = v.find(u"identity");
    // measuredBytes and identity are tested here for presence alone; their types are settled by
    // the conversions below.
    if (!id || !id->isString() || !agent || !agent->isString() || !url || !url->isString() || !name
        || !name->isString() || !bytes || !reason || !reason->isString() || !created || !created->isNumber()
        || !identity) {
        return std::nullopt;
    }
    const QUuid uuid(id->toString());
    const auto path = FileNameCodec::pathFromFileURL(url->toString());
    // Negative counts pass as well; AgentProposalImporter::itemFor() measures the item anew and
    // does not use this number.
    const auto measured = bytes->toInt64Exact(kMin, kMax);
    const auto fileIdentity = identityFromJson(*identity);
    // A malformed id string makes a null QUuid. createdAt must be finite because
    // pendingProposals() sorts by it, and a NaN would break the ordering that std::stable_sort
    // requires.
    if (uuid.isNull() || !path || !measured || !fileIdentity || !std::isfinite(created->toDouble())) {
        return std::nullopt;
    }
    AgentProposal p;
    p.id = uuid;
    p.agentName = agent->toString();
    p.path = *path;
    p.name = name->toString();
    p.measuredBytes = *measured;
    p.reason = reason->toString();
    p.createdAt = created->toDouble();
    p.identity = *fileIdentity;
    return p;
}

} // namespace qv

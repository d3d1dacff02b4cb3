#include "core/opportunities/RecommendationVisibilityStore.hpp"
#include "core/foundation/FileNameCodec.hpp"

#include "core/platform/FileSafety.hpp"
#include "core/foundation/ReferenceDate.hpp"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>

#include <fcntl.h>
#include <unistd.h>

namespace qv {

namespace {

RecommendationVisibilityStore::FileRead readWholeFile(const QString& path)
{
    RecommendationVisibilityStore::FileRead result;
    const int fd = ::open(FileNameCodec::encode(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        result.error = errno;
        return result;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            result.error = errno;
            result.data.clear();
            break;
        }
        if (n == 0) {
            break;
        }
        result.data.append(buffer, n);
    }
    ::close(fd);
    return result;
}

double seconds(const QDateTime& date) { return toReferenceSeconds(date); }

QDateTime dateOf(double referenceSeconds)
{
    return QDateTime::fromMSecsSinceEpoch(std::llround((referenceSeconds + kReferenceDateUnixSeconds) * 1000.0),
                                          Qt::UTC);
}

// JSON string with "/" escaped and lone surrogates (undecodable name bytes)
// written as \udcNN, so a path's bytes survive the round trip.
void appendString(QByteArray& out, const QString& text)
{
    out += '"';
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        const bool highThenLow =
            QChar::isHighSurrogate(c) && i + 1 < text.size() && QChar::isLowSurrogate(text.at(i + 1).unicode());
        if (highThenLow) {
            out += QString(text.mid(i, 2)).toUtf8();
            ++i;
            continue;
        }
        switch (c) {
        case u'"': out += "\\\""; continue;
        case u'\\': out += "\\\\"; continue;
        case u'/': out += "\\/"; continue;
        case u'\n': out += "\\n"; continue;
        case u'\r': out += "\\r"; continue;
        case u'\t': out += "\\t"; continue;
        case u'\b': out += "\\b"; continue;
        case u'\f': out += "\\f"; continue;
        default: break;
        }
        if (c < 0x20 || QChar::isSurrogate(c)) {
            out += QByteArray("\\u") + QByteArray::number(uint(c), 16).rightJustified(4, '0');
        } else {
            out += QString(QChar(c)).toUtf8();
        }
    }
    out += '"';
}

void appendNumber(QByteArray& out, double value)
{
    out += QByteArray::number(value, 'g', std::numeric_limits<double>::max_digits10);
}

const QRegularExpression& uuidPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    return pattern;
}

bool isAbsent(const QJsonValue& value) { return value.isUndefined() || value.isNull(); }

std::optional<qint64> integerOf(const QJsonValue& value)
{
    if (!value.isDouble()) {
        return std::nullopt;
    }
    const double d = value.toDouble();
    if (std::floor(d) != d) {
        return std::nullopt;
    }
    return value.toInteger(qint64(d));
}

// One preference object; none when a required key is missing or a type is wrong.
std::optional<RecommendationPreference> decodePreference(const QJsonValue& value)
{
    if (!value.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = value.toObject();
    RecommendationPreference preference;
    const QJsonValue created = object.value("created");
    const QJsonValue id = object.value("id");
    const QJsonValue label = object.value("label");
    const QJsonValue ruleID = object.value("ruleID");
    const QJsonValue scope = object.value("scope");
    if (!created.isDouble() || !id.isString() || !label.isString() || !ruleID.isString() || !scope.isString()) {
        return std::nullopt;
    }
    if (!uuidPattern().match(id.toString()).hasMatch()) {
        return std::nullopt;
    }
    preference.id = QUuid::fromString(id.toString());
    preference.created = dateOf(created.toDouble());
    preference.label = label.toString();
    preference.ruleID = ruleID.toString();
    if (scope.toString() == QLatin1String("item")) {
        preference.scope = RecommendationPreference::Scope::item;
    } else if (scope.toString() == QLatin1String("category")) {
        preference.scope = RecommendationPreference::Scope::category;
    } else {
        return std::nullopt;
    }
    if (const QJsonValue v = object.value("device"); !isAbsent(v)) {
        const auto device = integerOf(v);
        if (!device || *device < std::numeric_limits<qint32>::min() || *device > std::numeric_limits<qint32>::max()) {
            return std::nullopt;
        }
        preference.device = qint32(*device);
    }
    if (const QJsonValue v = object.value("inode"); !isAbsent(v)) {
        const auto inode = integerOf(v);
        if (!inode || *inode < 0) {
            return std::nullopt;
        }
        preference.inode = quint64(*inode);
    }
    if (const QJsonValue v = object.value("path"); !isAbsent(v)) {
        if (!v.isString()) {
            return std::nullopt;
        }
        preference.path = v.toString();
    }
    if (const QJsonValue v = object.value("until"); !isAbsent(v)) {
        if (!v.isDouble()) {
            return std::nullopt;
        }
        preference.until = dateOf(v.toDouble());
    }
    if (const QJsonValue v = object.value("volumeUUID"); !isAbsent(v)) {
        if (!v.isString()) {
            return std::nullopt;
        }
        preference.volumeUUID = v.toString();
    }
    return preference;
}

// The "version" of a file that is an object with an integer version.
std::optional<qint64> headerVersion(const QByteArray& data)
{
    const QJsonDocument document = QJsonDocument::fromJson(data);
    if (!document.isObject()) {
        return std::nullopt;
    }
    return integerOf(document.object().value("version"));
}

} // namespace

RecommendationVisibilityStore::RecommendationVisibilityStore(const QString& directory, Clock clock, Writer write,
                                                             Reader read, QObject* parent)
    : QObject(parent), filePath_(QDir(directory).filePath(kFileName)), clock_(std::move(clock)),
      write_(std::move(write)), read_(std::move(read))
{
    if (!clock_) {
        clock_ = [] { return QDateTime::currentDateTimeUtc(); };
    }
    if (!write_) {
        write_ = &RecommendationVisibilityStore::atomicPrivateWrite;
    }
    if (!read_) {
        read_ = &readWholeFile;
    }
    load();
}

RecommendationVisibilityStore::~RecommendationVisibilityStore() = default;

QList<RecommendationPreference> RecommendationVisibilityStore::activePreferences() const
{
    const QDateTime now = clock_();
    QList<RecommendationPreference> active;
    for (const RecommendationPreference& preference : preferences_) {
        if (!preference.until || *preference.until > now) {
            active.append(preference);
        }
    }
    return active;
}

void RecommendationVisibilityStore::setLastError(std::optional<QString> message)
{
    if (lastError_ == message) {
        return;
    }
    lastError_ = std::move(message);
    emit changed();
}

void RecommendationVisibilityStore::setPreferences(QList<RecommendationPreference> preferences)
{
    preferences_ = std::move(preferences);
    emit changed();
    emit preferencesChanged();
}

QList<RecommendationPreference> RecommendationVisibilityStore::pruned(QList<RecommendationPreference> list,
                                                                      const QDateTime& now)
{
    list.removeIf([&](const RecommendationPreference& p) { return p.until && *p.until <= now; });
    std::stable_sort(list.begin(), list.end(), [](const RecommendationPreference& a,
                                                   const RecommendationPreference& b) { return a.created > b.created; });
    if (list.size() > kCapacity) {
        list.resize(kCapacity);
    }
    return list;
}

QByteArray RecommendationVisibilityStore::encode(const QList<RecommendationPreference>& list)
{
    QByteArray out = "{\"preferences\":[";
    bool first = true;
    for (const RecommendationPreference& p : list) {
        if (!first) {
            out += ',';
        }
        first = false;
        // Keys in ascending order.
        out += "{\"created\":";
        appendNumber(out, seconds(p.created));
        if (p.device) {
            out += ",\"device\":" + QByteArray::number(*p.device);
        }
        out += ",\"id\":";
        appendString(out, p.id.toString(QUuid::WithoutBraces).toUpper());
        if (p.inode) {
            out += ",\"inode\":" + QByteArray::number(*p.inode);
        }
        out += ",\"label\":";
        appendString(out, p.label);
        if (p.path) {
            out += ",\"path\":";
            appendString(out, *p.path);
        }
        out += ",\"ruleID\":";
        appendString(out, p.ruleID);
        out += ",\"scope\":";
        appendString(out, p.scope == RecommendationPreference::Scope::item ? QStringLiteral("item")
                                                                           : QStringLiteral("category"));
        if (p.until) {
            out += ",\"until\":";
            appendNumber(out, seconds(*p.until));
        }
        if (p.volumeUUID) {
            out += ",\"volumeUUID\":";
            appendString(out, *p.volumeUUID);
        }
        out += '}';
    }
    out += "],\"version\":1}";
    return out;
}

std::optional<QList<RecommendationPreference>> RecommendationVisibilityStore::decode(const QByteArray& data)
{
    const QJsonDocument document = QJsonDocument::fromJson(data);
    if (!document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    if (!integerOf(object.value("version")) || !object.value("preferences").isArray()) {
        return std::nullopt;
    }
    QList<RecommendationPreference> list;
    for (const QJsonValue& value : object.value("preferences").toArray()) {
        auto preference = decodePreference(value);
        if (!preference) {
            return std::nullopt;
        }
        list.append(std::move(*preference));
    }
    return list;
}

bool RecommendationVisibilityStore::atomicPrivateWrite(const QByteArray& data, const QString& path, QString* error)
{
    return FileSafety::writeFileAtomically(path, data, false, error);
}

void RecommendationVisibilityStore::load()
{
    isReadOnly_ = false;
    const FileRead read = read_(filePath_);
    if (read.error == ENOENT || read.error == ENOTDIR) {
        preferences_.clear();
        return;
    }
    if (read.error != 0) {
        // Choices that exist but cannot be read must not be replaced by the
        // next save: keep the file and refuse changes.
        preferences_.clear();
        isReadOnly_ = true;
        readOnlyMessage_ = kNotOpenedMessage;
        lastError_ = kNotOpenedMessage;
        return;
    }
    if (const auto version = headerVersion(read.data); version && *version > 1) {
        isReadOnly_ = true;
        readOnlyMessage_ = kReadOnlyMessage;
        preferences_ = decode(read.data).value_or(QList<RecommendationPreference>());
        lastError_ = kNewerVersionMessage;
        return;
    }
    if (auto list = decode(read.data)) {
        preferences_ = pruned(std::move(*list), clock_());
        return;
    }
    const QString aside = QDir(QFileInfo(filePath_).absolutePath())
                              .filePath(QStringLiteral("RecommendationPreferences.corrupt-%1.json")
                                            .arg(clock_().toMSecsSinceEpoch() / 1000));
    // A failed move leaves the file for the next save to replace.
    FileSafety::renameNoReplace(filePath_, aside);
    preferences_.clear();
    lastError_ = kUnreadableMessage;
}

bool RecommendationVisibilityStore::commit(QList<RecommendationPreference> list)
{
    if (isReadOnly_) {
        setLastError(readOnlyMessage_);
        return false;
    }
    list = pruned(std::move(list), clock_());
    QString error;
    if (!write_(encode(list), filePath_, &error)) {
        setLastError(kSaveFailedPrefix + (error.isEmpty() ? QStringLiteral("The file could not be written.") : error));
        return false;
    }
    preferences_ = std::move(list);
    lastError_.reset();
    emit changed();
    emit preferencesChanged();
    return true;
}

bool RecommendationVisibilityStore::hideItem(const QuickWinItem& item, const QString& ruleID,
                                             std::optional<QDateTime> until,
                                             std::optional<RecommendationItemIdentity> identity)
{
    RecommendationPreference choice;
    choice.id = QUuid::createUuid();
    choice.ruleID = ruleID;
    choice.scope = RecommendationPreference::Scope::item;
    choice.path = item.path;
    choice.label = item.name;
    choice.until = std::move(until);
    choice.created = clock_();
    if (identity) {
        choice.volumeUUID = identity->volumeUUID;
        choice.inode = identity->inode;
        if (!identity->volumeUUID) {
            choice.device = identity->device;
        }
    }
    QList<RecommendationPreference> list = preferences_;
    list.removeIf([&](const RecommendationPreference& p) {
        return p.scope == RecommendationPreference::Scope::item && p.ruleID == ruleID && p.path &&
               *p.path == *choice.path;
    });
    list.append(choice);
    return commit(std::move(list));
}

bool RecommendationVisibilityStore::hideCategory(const QString& ruleID, const QString& title,
                                                 std::optional<QString> volumeUUID, std::optional<QDateTime> until)
{
    RecommendationPreference choice;
    choice.id = QUuid::createUuid();
    choice.ruleID = ruleID;
    choice.scope = RecommendationPreference::Scope::category;
    choice.volumeUUID = std::move(volumeUUID);
    choice.until = std::move(until);
    choice.created = clock_();
    choice.label = title;
    QList<RecommendationPreference> list = preferences_;
    list.removeIf([&](const RecommendationPreference& p) {
        return p.scope == RecommendationPreference::Scope::category && p.ruleID == ruleID &&
               p.volumeUUID == choice.volumeUUID;
    });
    list.append(choice);
    return commit(std::move(list));
}

bool RecommendationVisibilityStore::restore(const QUuid& id)
{
    QList<RecommendationPreference> list = preferences_;
    list.removeIf([&](const RecommendationPreference& p) { return p.id == id; });
    return commit(std::move(list));
}

bool RecommendationVisibilityStore::restoreAll() { return commit({}); }

} // namespace qv

/*
 * Keeps the user's hide and snooze choices in memory and in one JSON file. The constructor loads
 * the file and settles whether the store may write. After that hideItem, hideCategory, restore and
 * restoreAll edit a copy of the current list and pass it to commit, which prunes, encodes and
 * writes it before publishing it, so a failed write leaves the old choices in force. The clock,
 * writer and reader are replaceable functions, and load and commit reach the time and the file
 * through them.
 */
#include "core/opportunities/RecommendationVisibilityStore.hpp"
#include "core/foundation/FileNameCodec.hpp"
#include "core/foundation/JsonValue.hpp"

#include "core/platform/FileSafety.hpp"
#include "core/foundation/ReferenceDate.hpp"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>

#include <fcntl.h>
#include <unistd.h>

namespace qv {

namespace {

// Reads chunks until read returns 0. On an error the bytes gathered so far are dropped, so a
// partly read file cannot pass for a complete one that fails to decode.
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
            // A signal can interrupt read before any byte arrives. That says nothing about the
            // file, so the read is repeated.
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

QDateTime dateOf(double referenceSeconds)
{
    // Rounding to the nearest millisecond matters because a decimal fraction may sit just below
    // its value as a double; truncation would then lose a millisecond on the way through the file.
    return QDateTime::fromMSecsSinceEpoch(std::llround((referenceSeconds + kReferenceDateUnixSeconds) * 1000.0),
                                          Qt::UTC);
}

// Requires the plain 8-4-4-4-12 form without braces. The check comes before QUuid::fromString,
// which answers malformed text with a null UUID instead of an error.
const QRegularExpression& uuidPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    return pattern;
}

// The member called key, or nullptr when it is absent or null.
const JsonValue* present(const JsonValue& object, QStringView key)
{
    const JsonValue* value = object.find(key);
    return value && !value->isNull() ? value : nullptr;
}

std::optional<qint64> integerOf(const JsonValue* value)
{
    if (!value) {
        return std::nullopt;
    }
    return value->toInt64Exact(std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max());
}

// One preference object; none when a required key is missing or a type is wrong.
std::optional<RecommendationPreference> decodePreference(const JsonValue& object)
{
    if (!object.isObject()) {
        return std::nullopt;
    }
    RecommendationPreference preference;
    const JsonValue* created = present(object, u"created");
    const JsonValue* id = present(object, u"id");
    const JsonValue* label = present(object, u"label");
    const JsonValue* ruleID = present(object, u"ruleID");
    const JsonValue* scope = present(object, u"scope");
    // A JSON null counts as missing here, because present filters it out. "label":null therefore
    // rejects the entry, while "path":null further down just leaves the path absent.
    if (!created || !created->isNumber() || !id || !id->isString() || !label || !label->isString() || !ruleID ||
        !ruleID->isString() || !scope || !scope->isString()) {
        return std::nullopt;
    }
    if (!uuidPattern().match(id->toString()).hasMatch()) {
        return std::nullopt;
    }
    preference.id = QUuid::fromString(id->toString());
    preference.created = dateOf(created->toDouble());
    preference.label = label->toString();
    preference.ruleID = ruleID->toString();
    if (scope->toString() == QLatin1String("item")) {
        preference.scope = RecommendationPreference::Scope::item;
    } else if (scope->toString() == QLatin1String("category")) {
        preference.scope = RecommendationPreference::Scope::category;
    } else {
        return std::nullopt;
    }
    if (const JsonValue* v = present(object, u"device")) {
        // The limits keep the cast to qint32 from changing the value: 2147483648 is one too large
        // and rejects the entry.
        const auto device = v->toInt64Exact(std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max());
        if (!device) {
            return std::nullopt;
        }
        preference.device = qint32(*device);
    }
    if (const JsonValue* v = present(object, u"inode")) {
        const auto inode = v->toUInt64Exact();
        if (!inode) {
            return std::nullopt;
        }
        preference.inode = quint64(*inode);
    }
    if (const JsonValue* v = present(object, u"path")) {
        if (!v->isString()) {
            return std::nullopt;
        }
        preference.path = v->toString();
    }
    if (const JsonValue* v = present(object, u"until")) {
        if (!v->isNumber()) {
            return std::nullopt;
        }
        preference.until = dateOf(v->toDouble());
    }
    if (const JsonValue* v = present(object, u"volumeUUID")) {
        if (!v->isString()) {
            return std::nullopt;
        }
        preference.volumeUUID = v->toString();
    }
    return preference;
}

// The "version" of a file that is an object with an integer version.
std::optional<qint64> headerVersion(const QByteArray& data)
{
    const auto document = JsonValue::parse(data);
    if (!document || !document->isObject()) {
        return std::nullopt;
    }
    return integerOf(document->find(u"version"));
}

} // namespace

RecommendationVisibilityStore::RecommendationVisibilityStore(const QString& directory, Clock clock, Writer write,
                                                             Reader read, QObject* parent)
    : QObject(parent), filePath_(QDir(directory).filePath(kFileName)), clock_(std::move(clock)),
      write_(std::move(write)), read_(std::move(read))
{
    // The defaults must be in place before load, which calls read_ and may call clock_; calling an
    // empty std::function throws.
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
    // The list is filtered at each call because a snooze can end between two saves, while
    // preferences_ keeps it until the next commit prunes it. A snooze that ends exactly now no
    // longer counts, as in pruned.
    const QDateTime now = clock_();
    QList<RecommendationPreference> active;
    for (const RecommendationPreference& preference : preferences_) {
        if (!preference.until || *preference.until > now) {
            active.append(preference);
        }
    }
    return active;
}

// An unchanged message emits nothing, so repeated reports of one refusal do not make listeners
// refresh again.
void RecommendationVisibilityStore::setLastError(std::optional<QString> message)
{
    if (lastError_ == message) {
        return;
    }
    lastError_ = std::move(message);
    emit changed();
}

// The list is taken as given, with no pruning, sorting or read-only check, and lastError_ stays as
// it was.
void RecommendationVisibilityStore::setPreferences(QList<RecommendationPreference> preferences)
{
    Q_ASSERT(QThread::currentThread() == thread());
    preferences_ = std::move(preferences);
    emit changed();
    emit preferencesChanged();
}

QList<RecommendationPreference> RecommendationVisibilityStore::pruned(QList<RecommendationPreference> list,
                                                                      const QDateTime& now)
{
    // Ended snoozes go first so that they take no room under the limit, and sorting comes before
    // the cut so that the oldest choices are the ones lost. With 503 entries of which 2 have
    // ended, 501 remain and the oldest of them is dropped.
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
    JsonValue::Array preferences;
    for (const RecommendationPreference& p : list) {
        JsonValue::Object object{
            {"created", toReferenceSeconds(p.created)},
            {"id", p.id.toString(QUuid::WithoutBraces).toUpper()},
            {"label", p.label},
            {"ruleID", p.ruleID},
            {"scope", p.scope == RecommendationPreference::Scope::item ? "item" : "category"},
        };
        // Optional values are written just when set, so decode gives back an absent value and not
        // a zero or an empty string, which would make matches compare against it.
        if (p.device) {
            object.emplace_back("device", int(*p.device));
        }
        if (p.inode) {
            // Inodes use the full unsigned 64-bit range, so they are written unsigned; a signed
            // value would turn those from 2^63 upwards negative.
            object.emplace_back("inode", std::uint64_t(*p.inode));
        }
        if (p.path) {
            object.emplace_back("path", *p.path);
        }
        if (p.until) {
            object.emplace_back("until", toReferenceSeconds(*p.until));
        }
        if (p.volumeUUID) {
            object.emplace_back("volumeUUID", *p.volumeUUID);
        }
        preferences.emplace_back(std::move(object));
    }
    const JsonValue file = JsonValue::Object{{"preferences", std::move(preferences)}, {"version", 1}};
    // Dates are finite, so the writer always has an answer.
    return file.serialize(JsonValue::SortKeys::yes).value_or(QByteArray());
}

// Decoding is all or nothing. One bad entry fails the whole list, because skipping it would
// silently erase it at the next save. The version must be an integer, but its value is not judged
// here, so load can also try a newer file.
std::optional<QList<RecommendationPreference>> RecommendationVisibilityStore::decode(const QByteArray& data)
{
    const auto document = JsonValue::parse(data);
    if (!document || !document->isObject()) {
        return std::nullopt;
    }
    const JsonValue* preferences = document->find(u"preferences");
    if (!integerOf(document->find(u"version")) || !preferences || !preferences->isArray()) {
        return std::nullopt;
    }
    QList<RecommendationPreference> list;
    for (const JsonValue& value : preferences->toArray()) {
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
    // ENOTDIR means that a parent in the path is not a folder, so there is no file to protect and
    // the store starts empty and writable.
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
        // lastError_ is set directly throughout load, without a signal, because load runs inside
        // the constructor, before anyone can connect.
        lastError_ = kNotOpenedMessage;
        return;
    }
    // The version is checked before the list is decoded. A newer file whose entries this code
    // cannot decode would otherwise count as corrupt and be moved aside; here it stays in place
    // and the store shows an empty list.
    if (const auto version = headerVersion(read.data); version && *version > 1) {
        isReadOnly_ = true;
        readOnlyMessage_ = kReadOnlyMessage;
        preferences_ = decode(read.data).value_or(QList<RecommendationPreference>());
        lastError_ = kNewerVersionMessage;
        return;
    }
    if (auto list = decode(read.data)) {
        // Pruning changes just the list in memory. The file keeps its ended snoozes until the next
        // successful commit.
        preferences_ = pruned(std::move(*list), clock_());
        return;
    }
    // The name carries whole Unix seconds: 5999 ms gives 5.
    const QString aside = QDir(QFileInfo(filePath_).absolutePath())
                              .filePath(QStringLiteral("RecommendationPreferences.corrupt-%1.json")
                                            .arg(clock_().toMSecsSinceEpoch() / 1000));
    // A failed move leaves the file for the next save to replace.
    FileSafety::renameNoReplace(filePath_, aside);
    preferences_.clear();
    lastError_ = kUnreadableMessage;
}

// The edited list arrives by value and replaces preferences_ only after the write succeeds.
// Callers therefore pass a changed copy and never edit the member first, or a refused or failed
// save would leave memory ahead of the file.
bool RecommendationVisibilityStore::commit(QList<RecommendationPreference> list)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (isReadOnly_) {
        setLastError(readOnlyMessage_);
        return false;
    }
    // Because pruning happens here, any commit also removes snoozes that have ended since the last
    // one, whatever the change was.
    list = pruned(std::move(list), clock_());
    QString error;
    if (!write_(encode(list), filePath_, &error)) {
        setLastError(kSaveFailedPrefix + (error.isEmpty() ? QStringLiteral("The file could not be written.") : error));
        return false;
    }
    preferences_ = std::move(list);
    // The error is cleared directly and not through setLastError, so changed is emitted once,
    // after both the list and the error are up to date.
    lastError_.reset();
    emit changed();
    emit preferencesChanged();
    return true;
}

// Without an identity the choice holds the path alone, and matches then hides whatever item lies
// at that path.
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
        // The device number is a fallback for file systems without a volume identity. matches
        // ignores it when a UUID is present, so it is not stored beside one.
        if (!identity->volumeUUID) {
            choice.device = identity->device;
        }
    }
    QList<RecommendationPreference> list = preferences_;
    // An earlier choice goes even if it recorded another inode, so hiding a replaced file again
    // leaves one entry. Choices of other rules for the same path stay.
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
    // Two absent volumes compare equal, so a new choice for everywhere replaces the old one for
    // everywhere but leaves choices for single volumes, and the reverse. Restoring one of them can
    // therefore leave the rule hidden by another.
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
    // An unknown id removes nothing but still goes through commit, so the result tells whether the
    // save worked, not whether a choice was found.
    list.removeIf([&](const RecommendationPreference& p) { return p.id == id; });
    return commit(std::move(list));
}

// Saves an empty list instead of deleting the file, and like other changes is refused while the
// store is read-only.
bool RecommendationVisibilityStore::restoreAll() { return commit({}); }

} // namespace qv

/*
 * Takes capacity readings of the volumes behind a set of paths, and totals, settles and serialises
 * the record of a cleanup run. Counts and totals walk the reviewed items and look up each result
 * by item id, so an item without a result counts as not attempted. Baseline and result samples are
 * paired by volume to give the change in free space. A record still marked running is filled in by
 * reconciled() from journal receipts. Reading JSON is all or nothing: one bad field or array
 * element rejects the whole session.
 */
#include "core/cleanup/CleanupSession.hpp"

#include "core/foundation/FileNameCodec.hpp"
#include "core/foundation/Saturating.hpp"

#include "core/cleanup/CleanupPaths.hpp"
#include "core/foundation/ReferenceDate.hpp"
#include "core/platform/VolumeEnumerator.hpp"

#include <QFileInfo>
#include <QSet>

#include <sys/stat.h>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <limits>

namespace qv {

namespace {

// When the subtraction overflows, the sign of b alone tells the direction: the largest qint64
// minus -1 stays at the largest, the smallest minus 1 at the smallest.
qint64 saturatingSubtract(qint64 a, qint64 b)
{
    qint64 out = 0;
    if (__builtin_sub_overflow(a, b, &out)) {
        return b < 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    }
    return out;
}

bool isPresent(const QJsonObject& o, const char* key) { return o.contains(key) && !o.value(key).isNull(); }

// Takes only whole numbers that fit a qint64. toInteger returns its default for anything else, so
// two different defaults expose a failure: 1.5 gives the minimum and then the maximum, while 42
// gives 42 twice. A single default could not be told from a real value equal to it.
bool readInteger(const QJsonValue& v, qint64* out)
{
    if (!v.isDouble()) {
        return false;
    }
    const qint64 a = v.toInteger(std::numeric_limits<qint64>::min());
    const qint64 b = v.toInteger(std::numeric_limits<qint64>::max());
    if (a != b) {
        return false;
    }
    *out = a;
    return true;
}

// Reads an optional field; false when it is there with the wrong type.
bool optionalString(const QJsonObject& o, const char* key, std::optional<QString>* out)
{
    if (!isPresent(o, key)) {
        return true;
    }
    if (!o.value(key).isString()) {
        return false;
    }
    *out = o.value(key).toString();
    return true;
}

bool optionalInteger(const QJsonObject& o, const char* key, std::optional<qint64>* out)
{
    if (!isPresent(o, key)) {
        return true;
    }
    qint64 v = 0;
    if (!readInteger(o.value(key), &v)) {
        return false;
    }
    *out = v;
    return true;
}

bool requiredUuid(const QJsonObject& o, const char* key, QUuid* out)
{
    if (!o.value(key).isString()) {
        return false;
    }
    *out = uuidFromText(o.value(key).toString());
    return !out->isNull();
}

// Leaves out the reserved field, so a live sample that carries it does not compare equal to its
// copy read back from a record.
QJsonObject sampleJson(const VolumeSample& s)
{
    QJsonObject o;
    if (s.volumeUUID) {
        o.insert("volumeUUID", *s.volumeUUID);
    }
    o.insert("volumeName", s.volumeName);
    o.insert("mountPath", s.mountPath);
    if (s.total) {
        o.insert("total", *s.total);
    }
    if (s.free) {
        o.insert("free", *s.free);
    }
    if (s.availableForImportantUsage) {
        o.insert("availableForImportantUsage", *s.availableForImportantUsage);
    }
    o.insert("date", toReferenceSeconds(s.date));
    return o;
}

std::optional<VolumeSample> sampleFromJson(const QJsonValue& v)
{
    if (!v.isObject()) {
        return std::nullopt;
    }
    const QJsonObject o = v.toObject();
    VolumeSample s;
    if (!o.value("volumeName").isString() || !o.value("mountPath").isString() || !o.value("date").isDouble()) {
        return std::nullopt;
    }
    s.volumeName = o.value("volumeName").toString();
    s.mountPath = o.value("mountPath").toString();
    s.date = fromReferenceSeconds(o.value("date").toDouble());
    if (!optionalString(o, "volumeUUID", &s.volumeUUID) || !optionalInteger(o, "total", &s.total)
        || !optionalInteger(o, "free", &s.free)
        || !optionalInteger(o, "availableForImportantUsage", &s.availableForImportantUsage)) {
        return std::nullopt;
    }
    return s;
}

// Appends as it goes, so after a false return out may hold the elements before the bad one;
// fromJson then discards the whole session. An empty array is fine, a missing key is not.
template <typename T, typename F>
bool readArray(const QJsonObject& o, const char* key, std::vector<T>* out, F parse)
{
    if (!o.value(key).isArray()) {
        return false;
    }
    for (const QJsonValue& v : o.value(key).toArray()) {
        const std::optional<T> parsed = parse(v);
        if (!parsed) {
            return false;
        }
        out->push_back(*parsed);
    }
    return true;
}

} // namespace

// MARK: VolumeSample

std::optional<VolumeSample::Volume> VolumeSample::lookUpVolume(const QString& path)
{
    const auto mount = VolumeEnumerator::mountContaining(path, VolumeEnumerator::allMounts());
    if (!mount) {
        return std::nullopt;
    }
    Volume volume;
    volume.mountPath = mount->mountPoint;
    // A file system without a UUID link (no udev, overlay, tmpfs) is known
    // by its statfs id or device numbers instead, so the readings before and
    // after a run still pair up.
    const QString identity = VolumeEnumerator::fileSystemIdentity(*mount);
    // The prefix is five characters long: "uuid:ab12" becomes "ab12". Other identities are kept
    // whole and serve as the volume's key in read() just the same.
    volume.uuid = identity.startsWith("uuid:") ? identity.mid(5) : identity;
    volume.name = VolumeEnumerator::fileSystemLabel(*mount);
    return volume;
}

std::vector<VolumeSample> VolumeSample::read(const QStringList& paths, const QDateTime& now,
                                             const VolumeLookup& lookup, const CapacityReader& capacity)
{
    // An empty function would throw when called, so the system's own stands in. The conditional
    // yields a temporary whose life the reference extends, which keeps find valid throughout the
    // method.
    const VolumeLookup& find = lookup ? lookup : VolumeLookup(&VolumeSample::lookUpVolume);
    const CapacityReader& measure = capacity ? capacity : CapacityReader(&VolumeCapacity::read);
    std::vector<VolumeSample> samples;
    QSet<QString> seen;
    for (const QString& path : paths) {
        QString probe = path;
        struct stat st {};
        // lstat looks at a link itself, so a dangling link still counts as there. For a path that
        // is gone, as after its item was moved away, the folder it sat in is looked up instead, so
        // a reading after the move can still find the volume.
        if (::lstat(FileNameCodec::encode(path).constData(), &st) != 0) {
            QString parent;
            if (!CleanupPaths::split(path, &parent, nullptr)) {
                continue;
            }
            probe = parent;
        }
        const auto volume = find(CleanupPaths::resolvedForm(probe));
        if (!volume || volume->mountPath.isEmpty()) {
            continue;
        }
        // The UUID ranks before the mount path: one file system mounted at two places gives one
        // sample, from the mount met first. Skipping known keys also spares a second capacity
        // reading.
        const QString key = volume->uuid.value_or(volume->mountPath);
        if (seen.contains(key)) {
            continue;
        }
        seen.insert(key);
        const VolumeCapacity reading = measure(volume->mountPath);
        VolumeSample s;
        s.volumeUUID = volume->uuid;
        // fileName is empty for "/", so a root volume without a label is named "/"; "/media/usb"
        // without one is named "usb".
        const QString last = QFileInfo(volume->mountPath).fileName();
        s.volumeName = !volume->name.isEmpty() ? volume->name : (last.isEmpty() ? volume->mountPath : last);
        s.mountPath = volume->mountPath;
        s.total = reading.total;
        s.free = reading.free;
        s.availableForImportantUsage = reading.availableForImportantUsage;
        s.reserved = reading.reserved;
        s.date = now;
        samples.push_back(s);
    }
    return samples;
}

// A positive result means space was gained: 100 free before and 140 after give 40. Pairs that
// observations() matched by mount path get no figure, since a mount path does not prove that both
// readings are of the same file system.
std::optional<qint64> VolumeChangeObservation::signedFreeChange() const
{
    if (!result || !baseline.volumeUUID || !result->volumeUUID || *baseline.volumeUUID != *result->volumeUUID
        || !baseline.free || !result->free) {
        return std::nullopt;
    }
    return saturatingSubtract(*result->free, *baseline.free);
}

// MARK: CleanupSession

QString CleanupSession::rawValue(State state)
{
    return state == State::running ? QStringLiteral("running") : QStringLiteral("completed");
}

QString CleanupSession::rawValue(Outcome outcome)
{
    switch (outcome) {
    case Outcome::moved: return QStringLiteral("moved");
    case Outcome::movedRecordIncomplete: return QStringLiteral("movedRecordIncomplete");
    case Outcome::failed: return QStringLiteral("failed");
    case Outcome::notAttempted: return QStringLiteral("notAttempted");
    case Outcome::unresolved: return QStringLiteral("unresolved");
    }
    return {};
}

std::optional<CleanupSession::State> CleanupSession::stateFromRawValue(const QString& raw)
{
    if (raw == "running") {
        return State::running;
    }
    if (raw == "completed") {
        return State::completed;
    }
    return std::nullopt;
}

// Goes through rawValue so that the names are spelled in one place. A new outcome must be added to
// this list as well, or records that hold it become unreadable.
std::optional<CleanupSession::Outcome> CleanupSession::outcomeFromRawValue(const QString& raw)
{
    for (Outcome o : {Outcome::moved, Outcome::movedRecordIncomplete, Outcome::failed, Outcome::notAttempted,
                      Outcome::unresolved}) {
        if (rawValue(o) == raw) {
            return o;
        }
    }
    return std::nullopt;
}

std::optional<CleanupSession::ItemResult> CleanupSession::outcome(const ReviewedItem& item) const
{
    for (const ItemResult& r : results) {
        if (r.itemID == item.id) {
            return r;
        }
    }
    return std::nullopt;
}

// Walks the items, not the results, so each item is counted under one outcome and a result for an
// id outside the list counts nowhere.
int CleanupSession::count(Outcome wanted) const
{
    int n = 0;
    for (const ReviewedItem& item : items) {
        const auto r = outcome(item);
        if ((r ? r->outcome : Outcome::notAttempted) == wanted) {
            ++n;
        }
    }
    return n;
}

namespace {

// Whether the item names a file an earlier item of the list counted already.
bool countedBefore(const CleanupSession::ReviewedItem& item, QSet<QString>& files)
{
    if (!item.file) {
        return false;
    }
    if (files.contains(*item.file)) {
        return true;
    }
    files.insert(*item.file);
    return false;
}

} // namespace

// Two items of 4096 bytes sharing a file key, plus one of -1, give 4096: the second name is
// skipped and a negative size adds nothing. The size used is that of the first name.
qint64 CleanupSession::reviewedMeasuredAllocation() const
{
    qint64 sum = 0;
    QSet<QString> files;
    for (const ReviewedItem& item : items) {
        if (!countedBefore(item, files)) {
            sum = saturatingAdd(sum, std::max<qint64>(0, item.allocatedSize));
        }
    }
    return sum;
}

// Counts names, not files: two unmeasured names of one file give 2, unlike in the byte totals.
int CleanupSession::unmeasuredReviewedCount() const
{
    int n = 0;
    for (const ReviewedItem& item : items) {
        n += item.allocatedSize <= 0 ? 1 : 0;
    }
    return n;
}

qint64 CleanupSession::movedMeasuredAllocation() const
{
    qint64 sum = 0;
    QSet<QString> files;
    for (const ReviewedItem& item : items) {
        const auto r = outcome(item);
        // countedBefore records the file as a side effect, so it must come last. With two names of
        // one 4096-byte file, the first failed and the second moved, the failed one is passed over
        // unrecorded and the moved one adds 4096. Tested earlier, the failed name would claim the
        // file and the total would be 0.
        if (r && (r->outcome == Outcome::moved || r->outcome == Outcome::movedRecordIncomplete)
            && !countedBefore(item, files)) {
            sum = saturatingAdd(sum, std::max<qint64>(0, item.allocatedSize));
        }
    }
    return sum;
}

// Gives one observation for each baseline, in baseline order. A volume that could not be read the
// second time keeps an empty result, and a result sample with no baseline is left out.
std::vector<VolumeChangeObservation> CleanupSession::observations() const
{
    std::vector<VolumeChangeObservation> out;
    for (const VolumeSample& baseline : baselines) {
        VolumeChangeObservation observation{baseline, std::nullopt};
        for (const VolumeSample& sample : resultSamples) {
            // The baseline decides the rule: once it has a UUID, a sample at the same mount path
            // without one is no match.
            const bool match = baseline.volumeUUID ? (sample.volumeUUID && *sample.volumeUUID == *baseline.volumeUUID)
                                                   : sample.mountPath == baseline.mountPath;
            if (match) {
                observation.result = sample;
                break;
            }
        }
        out.push_back(observation);
    }
    return out;
}

CleanupSession CleanupSession::reconciled(const std::vector<CleanupReceipt>& receipts) const
{
    CleanupSession copy = *this;
    // A completed session is returned as it is, even if an item has no result. For a running one
    // only results and stopReason change; state and finished stay as read.
    if (state == State::completed) {
        return copy;
    }
    for (const ReviewedItem& item : items) {
        // Results recorded before the stop are kept and outrank the receipts.
        if (outcome(item)) {
            continue;
        }
        // The item's id names its receipt; which session wrote it does not
        // matter (a receipt may carry none).
        const CleanupReceipt* found = nullptr;
        for (const CleanupReceipt& r : receipts) {
            if (r.id == item.id) {
                found = &r;
                break;
            }
        }
        // This default covers both a missing receipt and a status other than the three known ones.
        // A pending receipt means the move may or may not have reached the disk, hence unresolved
        // rather than failed.
        ItemResult result{item.id, Outcome::notAttempted, QString(kInterruptedBefore), std::nullopt};
        if (found && found->status == CleanupReceipt::kMoved) {
            result = {item.id, Outcome::moved, std::nullopt, found->destination};
        } else if (found && found->status == CleanupReceipt::kFailed) {
            result = {item.id, Outcome::failed, found->message, std::nullopt};
        } else if (found && found->status == CleanupReceipt::kPending) {
            result = {item.id, Outcome::unresolved, QString(kStoppedDuring), std::nullopt};
        }
        copy.results.push_back(result);
    }
    if (!copy.stopReason) {
        copy.stopReason = QString(kQuitStopReason);
    }
    return copy;
}

QByteArray CleanupSession::toJson() const
{
    QJsonObject o; // QJsonObject keeps its keys sorted
    o.insert("version", version);
    o.insert("id", uuidText(id));
    o.insert("started", toReferenceSeconds(started));
    if (finished) {
        o.insert("finished", toReferenceSeconds(*finished));
    }
    o.insert("state", rawValue(state));
    QJsonArray itemArray;
    for (const ReviewedItem& item : items) {
        QJsonObject i;
        i.insert("id", uuidText(item.id));
        i.insert("name", item.name);
        i.insert("path", item.path);
        i.insert("allocatedSize", item.allocatedSize);
        i.insert("kind", item.kind);
        if (item.volumeUUID) {
            i.insert("volumeUUID", *item.volumeUUID);
        }
        if (item.file) {
            i.insert("file", *item.file);
        }
        itemArray.append(i);
    }
    o.insert("items", itemArray);
    QJsonArray resultArray;
    for (const ItemResult& r : results) {
        QJsonObject j;
        j.insert("itemID", uuidText(r.itemID));
        j.insert("outcome", rawValue(r.outcome));
        if (r.message) {
            j.insert("message", *r.message);
        }
        if (r.destinationPath) {
            j.insert("destinationPath", *r.destinationPath);
        }
        resultArray.append(j);
    }
    o.insert("results", resultArray);
    QJsonArray baselineArray;
    for (const VolumeSample& s : baselines) {
        baselineArray.append(sampleJson(s));
    }
    o.insert("baselines", baselineArray);
    QJsonArray resultSampleArray;
    for (const VolumeSample& s : resultSamples) {
        resultSampleArray.append(sampleJson(s));
    }
    o.insert("resultSamples", resultSampleArray);
    if (stopReason) {
        o.insert("stopReason", *stopReason);
    }
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<CleanupSession> CleanupSession::fromJson(const QByteArray& bytes)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        return std::nullopt;
    }
    const QJsonObject o = doc.object();
    CleanupSession s;
    qint64 version = 0;
    // The number is read wide and range-checked before it is narrowed to int, so a huge version is
    // rejected rather than wrapped. A version above 1 is not refused here;
    // CleanupSessionStore::load passes over those first.
    if (!readInteger(o.value("version"), &version) || version < std::numeric_limits<int>::min()
        || version > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    s.version = int(version);
    if (!requiredUuid(o, "id", &s.id) || !o.value("started").isDouble() || !o.value("state").isString()) {
        return std::nullopt;
    }
    s.started = fromReferenceSeconds(o.value("started").toDouble());
    if (isPresent(o, "finished")) {
        if (!o.value("finished").isDouble()) {
            return std::nullopt;
        }
        s.finished = fromReferenceSeconds(o.value("finished").toDouble());
    }
    const auto state = stateFromRawValue(o.value("state").toString());
    if (!state) {
        return std::nullopt;
    }
    s.state = *state;
    // The lambda names its return type because it returns both nullopt and an item, from which no
    // single type could be deduced.
    const bool itemsOk = readArray<ReviewedItem>(o, "items", &s.items, [](const QJsonValue& v) -> std::optional<ReviewedItem> {
        if (!v.isObject()) {
            return std::nullopt;
        }
        const QJsonObject i = v.toObject();
        ReviewedItem item;
        if (!requiredUuid(i, "id", &item.id) || !i.value("name").isString() || !i.value("path").isString()
            || !readInteger(i.value("allocatedSize"), &item.allocatedSize) || !i.value("kind").isString()
            || !optionalString(i, "volumeUUID", &item.volumeUUID) || !optionalString(i, "file", &item.file)) {
            return std::nullopt;
        }
        item.name = i.value("name").toString();
        item.path = i.value("path").toString();
        item.kind = i.value("kind").toString();
        return item;
    });
    const bool resultsOk = readArray<ItemResult>(o, "results", &s.results, [](const QJsonValue& v) -> std::optional<ItemResult> {
        if (!v.isObject()) {
            return std::nullopt;
        }
        const QJsonObject j = v.toObject();
        ItemResult r;
        if (!requiredUuid(j, "itemID", &r.itemID) || !j.value("outcome").isString()
            || !optionalString(j, "message", &r.message) || !optionalString(j, "destinationPath", &r.destinationPath)) {
            return std::nullopt;
        }
        // An unknown outcome fails the element and, through readArray, the session; otherwise it
        // would silently read as notAttempted, the field's default.
        const auto outcome = outcomeFromRawValue(j.value("outcome").toString());
        if (!outcome) {
            return std::nullopt;
        }
        r.outcome = *outcome;
        return r;
    });
    if (!itemsOk || !resultsOk || !readArray<VolumeSample>(o, "baselines", &s.baselines, sampleFromJson)
        || !readArray<VolumeSample>(o, "resultSamples", &s.resultSamples, sampleFromJson)) {
        return std::nullopt;
    }
    std::optional<QString> stop;
    if (!optionalString(o, "stopReason", &stop)) {
        return std::nullopt;
    }
    s.stopReason = stop;
    return s;
}

} // namespace qv

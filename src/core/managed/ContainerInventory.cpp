/*
 * Reads the local container engines through a Query function and turns its text output into one
 * EngineObservation per runtime. read() picks a client, commandQuery() binds it into a Query, and
 * observations() asks each engine for its identity first and lists its contents only when that
 * identity is new. The decoders are strict and throw InventoryError on malformed output;
 * absorbed() turns such a failure into an absent field, so one bad listing does not spoil the
 * others. Cancellation passes through absorbed() and ends the whole reading. overlap() and
 * report() work on finished observations and run no commands.
 */
#include "core/managed/ContainerInventory.hpp"
#include "core/foundation/FileNameCodec.hpp"

#include "core/foundation/Cancellation.hpp"
#include "core/foundation/CommandRunner.hpp"
#include "core/managed/GuidedActionService.hpp"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <sys/stat.h>

namespace qv::ContainerInventory {

const QString unavailableStatus = QStringLiteral(
    "Engine unavailable. Check that the Docker CLI is installed and this local engine is running and accessible.");

// Prints one JSON object per container on one line, which is what decodeLines() needs, because the
// json function escapes line breaks inside values. A container without labels takes the else
// branches, giving "" for project and null for workingDirectory; decodeRecord() requires the first
// and lets the second be absent, so changing either branch means changing the decoder too.
const QString inspectTemplate = QStringLiteral(
    R"({"id":{{json .Id}},"name":{{json .Name}},"state":{{json .State.Status}},"project":{{with .Config.Labels}}{{json (or (index . "com.docker.compose.project") "")}}{{else}}""{{end}},"workingDirectory":{{with .Config.Labels}}{{json (index . "com.docker.compose.project.working_dir")}}{{else}}null{{end}},"mounts":{{json .Mounts}}})");

namespace {

constexpr qint64 outputLimit = 4 * 1024 * 1024;
constexpr int maxContainers = 1000;
// Keeps each inspect command line short: a full batch adds 100 ids of 64 characters, 6,400
// characters plus separators.
constexpr int batchSize = 100;

QString utf8(const QByteArray& bytes)
{
    // A stateful decoder is used because it reports invalid bytes; a plain conversion would put
    // replacement characters in their place and let damaged names through.
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        throw InventoryError(InventoryError::Kind::invalidOutput);
    }
    return text;
}

QStringList lines(const QByteArray& bytes)
{
    // Skipping empty parts drops the piece after the final line break, so "a\nb\n" gives two items
    // and empty output gives an empty list rather than one blank entry.
    return utf8(bytes).split('\n', Qt::SkipEmptyParts);
}

// Decoding one JSON line: required keys must be strings, optional ones may be
// missing or null; other keys are ignored.
struct Line {
    QJsonObject object;

    explicit Line(const QString& text)
    {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
        // Valid JSON that is not an object, such as an array, is refused as well, because the
        // decoders look up keys.
        if (error.error != QJsonParseError::NoError || !doc.isObject()) {
            throw InventoryError(InventoryError::Kind::invalidOutput);
        }
        object = doc.object();
    }

    static QString required(const QJsonObject& o, const char* key)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        // A missing key yields an undefined value, which is not a string either, so this one test
        // covers missing, null and wrongly typed values.
        if (!v.isString()) {
            throw InventoryError(InventoryError::Kind::invalidOutput);
        }
        return v.toString();
    }

    static std::optional<QString> optional(const QJsonObject& o, const char* key)
    {
        const QJsonValue v = o.value(QLatin1String(key));
        // Only a missing or null value counts as absent. A number or an object under an optional
        // key is still malformed output and throws below.
        if (v.isUndefined() || v.isNull()) {
            return std::nullopt;
        }
        if (!v.isString()) {
            throw InventoryError(InventoryError::Kind::invalidOutput);
        }
        return v.toString();
    }
};

ContainerRecord decodeRecord(const QString& text)
{
    const Line line(text);
    const QJsonObject& o = line.object;
    // The values are given in the order in which ContainerRecord declares its fields, so
    // reordering that struct would silently swap texts here. Mounts start as absent and are filled
    // in below.
    ContainerRecord record{Line::required(o, "id"), Line::required(o, "name"), Line::required(o, "state"),
                           Line::required(o, "project"), Line::optional(o, "workingDirectory"), std::nullopt};
    const QJsonValue mounts = o.value(QLatin1String("mounts"));
    // Null mounts stay absent, while an empty array becomes an empty list. The difference matters
    // to volumeUsers(), which gives up on unknown mounts but accepts a container that has none.
    if (!mounts.isUndefined() && !mounts.isNull()) {
        if (!mounts.isArray()) {
            throw InventoryError(InventoryError::Kind::invalidOutput);
        }
        QList<ContainerMount> list;
        for (const QJsonValue& m : mounts.toArray()) {
            if (!m.isObject()) {
                throw InventoryError(InventoryError::Kind::invalidOutput);
            }
            const QJsonObject mo = m.toObject();
            // These keys are capitalised because the template prints the engine's mount objects
            // whole, with their own field names; the lower-case outer keys come from the template
            // itself.
            list << ContainerMount{Line::required(mo, "Type"), Line::optional(mo, "Name"), Line::optional(mo, "Source"),
                                   Line::required(mo, "Destination")};
        }
        record.mounts = list;
    }
    return record;
}

ContainerImage decodeImage(const QString& text)
{
    const Line line(text);
    return {Line::required(line.object, "ID"), Line::required(line.object, "Repository"),
            Line::required(line.object, "Tag"), Line::required(line.object, "Size")};
}

ContainerUsage decodeUsage(const QString& text)
{
    const Line line(text);
    return {Line::required(line.object, "Type"), Line::required(line.object, "Size"),
            Line::required(line.object, "Reclaimable")};
}

// Decodes one item per non-empty line. The decoder throws on a bad line, so the result is the
// complete list or nothing, never a shortened list.
template <typename T>
QList<T> decodeLines(const QByteArray& bytes, T (*decode)(const QString&))
{
    QList<T> out;
    for (const QString& line : lines(bytes)) {
        out << decode(line);
    }
    return out;
}

// The ids go back to the client as command arguments, so the strict form also ensures that none
// can begin with a dash and be taken for an option.
bool isContainerID(const QString& id)
{
    return id.size() == 64 && std::all_of(id.cbegin(), id.cend(), [](QChar c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// Works in two steps: list the ids, then inspect them in batches. Any mismatch throws, and
// observations() then leaves the containers absent instead of showing a partial list.
QList<ContainerRecord> containers(ContainerRuntime runtime, const Query& query, const std::stop_token& stop)
{
    const QStringList ids = lines(query(runtime, {"container", "ls", "--all", "--no-trunc", "--quiet"}));
    // Exactly 1,000 ids pass and 1,001 throw; the list is not cut to fit, since counts made from
    // it would then be wrong.
    if (ids.size() > maxContainers) {
        throw InventoryError(InventoryError::Kind::invalidOutput);
    }
    for (const QString& id : ids) {
        if (!isContainerID(id)) {
            throw InventoryError(InventoryError::Kind::invalidOutput);
        }
    }
    QList<ContainerRecord> records;
    // With 250 ids the starts are 0, 100 and 200 and the batches hold 100, 100 and 50, as mid()
    // stops at the end of the list. No ids means no inspect command and an empty result.
    for (qsizetype start = 0; start < ids.size(); start += batchSize) {
        checkCancellation(stop);
        const QStringList batch = ids.mid(start, batchSize);
        const QList<ContainerRecord> found = decodeLines(
            query(runtime, QStringList{"container", "inspect", "--format", inspectTemplate} + batch), &decodeRecord);
        QSet<QString> foundIDs;
        for (const ContainerRecord& r : found) {
            foundIDs.insert(r.id);
        }
        // The count alone would accept a wrong id and the set alone would accept a repeated
        // record, so both are compared. A container missing from the inspect output therefore
        // fails the whole listing.
        if (found.size() != batch.size() || foundIDs != QSet<QString>(batch.cbegin(), batch.cend())) {
            throw InventoryError(InventoryError::Kind::invalidOutput);
        }
        records << found;
    }
    // Orders by project, then name. Containers without a project have "" and come first; equal
    // pairs keep the order in which the engine gave them.
    std::stable_sort(records.begin(), records.end(), [](const ContainerRecord& a, const ContainerRecord& b) {
        if (a.project != b.project) {
            return a.project < b.project;
        }
        return a.name < b.name;
    });
    return records;
}

// Runs one reading step; any failure but cancellation leaves the field absent.
template <typename T, typename Step>
std::optional<T> absorbed(Step&& step)
{
    try {
        // The cancellation handler has to stay ahead of the general one, so that a stop leaves the
        // reading instead of becoming an absent field.
        return step();
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void measureDiskImage(EngineObservation& observation, const QString& home)
{
    struct stat st{};
    const QByteArray path = FileNameCodec::encode(runtimeDiskImagePath(observation.runtime, home));
    // lstat does not follow a symbolic link, so a link at this path is not a regular file and
    // leaves both sizes absent, as a missing file does.
    if (::lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return;
    }
    // st_blocks counts 512-byte units whatever the file system's block size. A sparse image with
    // 2,048 blocks occupies 1,048,576 bytes here even when its logical size is many gigabytes.
    observation.hostBytes = qint64(st.st_blocks) * 512;
    observation.logicalBytes = qint64(st.st_size);
}

} // namespace

QStringList clientCandidates(const QString& home)
{
    QString base = home;
    while (base.size() > 1 && base.endsWith('/')) {
        base.chop(1);
    }
    return {QStringLiteral("/Applications/Docker.app/Contents/Resources/bin/docker"),
            QStringLiteral("/Applications/OrbStack.app/Contents/MacOS/xbin/docker"),
            QStringLiteral("/opt/homebrew/bin/docker"),
            QStringLiteral("/usr/local/bin/docker"),
            QStringLiteral("/usr/bin/docker"),
            base + QStringLiteral("/.docker/bin/docker")};
}

std::optional<QString> resolveClient(const QStringList& candidates)
{
    // The order of the candidates decides: the first executable path wins, and later ones are not
    // tested.
    for (const QString& path : candidates) {
        if (GuidedActionService::defaultIsExecutable(path)) {
            return path;
        }
    }
    return std::nullopt;
}

Query commandQuery(const std::optional<QString>& client, const QString& home, std::stop_token stop)
{
    // Client, home and stop token are captured by value, so the returned function can outlive the
    // caller's variables. A missing client is reported when a query runs, not here, which lets
    // observations() still measure the disk images.
    return [client, home, stop](ContainerRuntime runtime, const QStringList& arguments) -> QByteArray {
        if (!client) {
            throw InventoryError(InventoryError::Kind::unavailable);
        }
        // The global options go before the subcommand, where the client expects them; the runtime
        // chosen for each call decides the socket.
        const QStringList full = QStringList{"--config", "/var/empty", "--host", runtimeSocketAddress(runtime, home)} +
                                 arguments;
        const QMap<QString, QString> environment{{"PATH", "/usr/bin:/bin"}, {"HOME", home}};
        return CommandRunner::readCommand(*client, full, 8.0, outputLimit, environment, stop);
    };
}

QList<EngineObservation> read(std::stop_token stop)
{
    const QString home = QDir::homePath();
    return observations(home, commandQuery(resolveClient(clientCandidates(home)), home, stop), stop);
}

// Identities maps each engine id already read to the runtime it was found under, so the first
// runtime in the fixed order owns the inventory and a later one with the same id only refers to
// it.
QList<EngineObservation> observations(const QString& home, const Query& query, std::stop_token stop)
{
    QList<EngineObservation> out;
    QHash<QString, ContainerRuntime> identities;
    for (ContainerRuntime runtime : allContainerRuntimes()) {
        checkCancellation(stop);
        EngineObservation observation;
        observation.runtime = runtime;
        observation.observed = QDateTime::currentDateTime();
        measureDiskImage(observation, home);

        const std::optional<QString> identity = absorbed<QString>(
            [&] { return utf8(query(runtime, {"info", "--format", "{{.ID}}"})).trimmed(); });
        // Go templates print "<no value>" for a missing field. An empty or missing id must not
        // reach the map, or two engines without one would be taken for the same engine.
        if (!identity || identity->isEmpty() || *identity == QLatin1String("<no value>")) {
            observation.status = unavailableStatus;
        } else if (identities.contains(*identity)) {
            observation.status =
                "Same engine as " + runtimeName(identities.value(*identity)) + ". See that inventory.";
        } else {
            identities.insert(*identity, runtime);
            // Each listing is absorbed on its own, so a failed volume listing still leaves
            // containers, images and usage to be read. The checks in between stop the reading
            // before another command is started.
            observation.containers = absorbed<QList<ContainerRecord>>([&] { return containers(runtime, query, stop); });
            checkCancellation(stop);
            observation.volumes = absorbed<QStringList>([&] {
                QStringList names = lines(query(runtime, {"volume", "ls", "--format", "{{.Name}}"}));
                std::sort(names.begin(), names.end());
                return names;
            });
            checkCancellation(stop);
            observation.images = absorbed<QList<ContainerImage>>([&] {
                return decodeLines(query(runtime, {"image", "ls", "--no-trunc", "--format", "{{json .}}"}), &decodeImage);
            });
            checkCancellation(stop);
            observation.usage = absorbed<QList<ContainerUsage>>([&] {
                return decodeLines(query(runtime, {"system", "df", "--format", "{{json .}}"}), &decodeUsage);
            });
        }
        checkCancellation(stop);
        out << observation;
    }
    return out;
}

Overlap overlap(const QList<EngineObservation>& observations)
{
    QSet<QString> seenProjects;
    QSet<QString> seenVolumes;
    QSet<QString> sharedProjects;
    QSet<QString> sharedVolumes;
    for (const EngineObservation& o : observations) {
        // An observation with a status has no lists of its own; this also keeps one engine seen
        // through two sockets from counting as an overlap with itself.
        if (o.status) {
            continue;
        }
        QSet<QString> projects;
        for (const ContainerRecord& c : o.containers.value_or(QList<ContainerRecord>())) {
            if (!c.project.isEmpty()) {
                projects.insert(c.project);
            }
        }
        const QStringList volumeList = o.volumes.value_or(QStringList());
        const QSet<QString> volumes(volumeList.cbegin(), volumeList.cend());
        // The intersection is taken before this engine's names join the seen sets; in the other
        // order every name would match itself. With {web, db} and then {db}, only db is shared.
        // The copy is needed because intersect() changes the set it is called on.
        sharedProjects.unite(QSet<QString>(projects).intersect(seenProjects));
        sharedVolumes.unite(QSet<QString>(volumes).intersect(seenVolumes));
        seenProjects.unite(projects);
        seenVolumes.unite(volumes);
    }
    Overlap result{QStringList(sharedProjects.cbegin(), sharedProjects.cend()),
                   QStringList(sharedVolumes.cbegin(), sharedVolumes.cend())};
    // QSet has no fixed order, so sorting makes equal overlaps compare equal and display alike.
    std::sort(result.projects.begin(), result.projects.end());
    std::sort(result.volumes.begin(), result.volumes.end());
    return result;
}

QString report(const QList<EngineObservation>& observations)
{
    QStringList parts;
    for (const EngineObservation& o : observations) {
        parts << o.summary();
    }
    return parts.join(QStringLiteral("\n\n"));
}

} // namespace qv::ContainerInventory

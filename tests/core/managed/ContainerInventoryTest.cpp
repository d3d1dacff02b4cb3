/*
 * Runs the container inventory against a fake Docker client and checks the observations, the
 * summaries and the report made from them. Tests put answer files for each engine in place first
 * and then read both engines, because the fake client opens those files afresh on each call. The
 * batch log it leaves behind shows whether inspect ran and with how many ids. The tests for folder
 * matching and name overlap need no client and build their records by hand.
 */
#include "core/managed/ContainerInventory.hpp"
#include "support/TestSupport.hpp"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qv;
namespace CI = ContainerInventory;

namespace {

// Pads with a hex digit up to 64 characters, the length of a full container id, so the result
// passes as one: hexID(1) is 63 times 'a' followed by '1'.
QString hexID(int i, QChar fill = 'a')
{
    return QString::number(i, 16).rightJustified(64, fill);
}

// A fake Docker client: each engine (by its socket) answers from files in
// <fixtures>/<desktop|orb>/: "info", "ids", "volumes", "images", "df", and
// "records" (lines "<id> <json>") for inspect; without "records" inspect
// makes a running container per id. Each inspect appends its batch size to
// "batches".
class ContainerInventoryTest : public ::testing::Test {
protected:
    // Has to be declared before the two paths below, since members are initialised in the order of
    // their declaration and both paths are derived from it. The folder and all the answer files go
    // away with the fixture.
    QTemporaryDir dir;
    QString home = dir.filePath("home");
    QString fixtures = dir.filePath("fixtures");
    QString client;

    // The folder names have to match the ones the script picks from the socket path, and they must
    // exist before the script can append to its batch log.
    void SetUp() override
    {
        QDir().mkpath(home);
        for (const char* engine : {"desktop", "orb"}) {
            QDir().mkpath(fixtures + '/' + engine);
        }
        // The first raw string ends right after "F=", so the script starts by setting F to the
        // fixtures path. A wrong leading option exits with 64, an unknown socket with 65 and an
        // unknown subcommand with 66, so a changed command shape shows up as a failed query.
        // Without "info" the engine fails, while a missing list counts as an empty one. For
        // inspect, "shift 4" drops the two command words and two more arguments, which leaves only
        // ids for $# to count.
        client = qvtest::writeScript(dir.filePath("docker"), R"(F=)" + fixtures + R"(
[ "$1 $2" = "--config /var/empty" ] && [ "$3" = --host ] || exit 64
case "$4" in */.docker/desktop/docker.sock) E=$F/desktop ;; */.orbstack/run/docker.sock) E=$F/orb ;; *) exit 65 ;; esac
shift 4
case "$1 $2" in
"info --format") [ -f $E/info ] || exit 1; cat $E/info ;;
"container ls") cat $E/ids 2>/dev/null || true ;;
"container inspect") shift 4; echo $# >> $E/batches
  for id; do
    if [ -f $E/records ]; then grep "^$id " $E/records | cut -d' ' -f2-
    else printf '{"id":"%s","name":"n%s","state":"running","project":"","mounts":[]}\n' $id $id; fi
  done ;;
"volume ls") cat $E/volumes 2>/dev/null || true ;;
"image ls") cat $E/images 2>/dev/null || true ;;
"system df") cat $E/df 2>/dev/null || true ;;
*) exit 66 ;;
esac)");
    }

    void put(const QString& engine, const QString& name, const QString& text)
    {
        qvtest::writeFile(fixtures + '/' + engine + '/' + name, text.toUtf8());
    }

    // Each call runs the queries again, so a test may change the answer files and read once more.
    // Docker Desktop comes first in the result and OrbStack second, and the tests index it that
    // way.
    QList<EngineObservation> readAll() { return CI::observations(home, CI::commandQuery(client, home)); }

    // One entry per inspect call, each the number of ids it was given. A log that was never
    // created gives an empty list, meaning inspect did not run. The log is only appended to, so
    // entries add up over several reads in one test.
    QStringList batches(const QString& engine)
    {
        QFile f(fixtures + '/' + engine + "/batches");
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts)
                                           : QStringList();
    }
};

} // namespace

// The identities differ only in the blanks around them, so they have to be trimmed before they are
// compared. The second engine then gets a status in place of its lists, but its disk image is
// still measured, as that is a file of its own.
TEST_F(ContainerInventoryTest, TheSameEngineBehindBothSocketsIsReadOnce)
{
    put("desktop", "info", "ENGINE-1\n");
    put("orb", "info", "  ENGINE-1 \n");
    // A sparse file has a logical size of 1 GiB while taking up far less on disk, so the two sizes
    // are separate values. Only the logical one is predictable enough to compare exactly.
    qvtest::makeSparseFile(home + "/Library/Group Containers/HUAQ24HBR6.dev.orbstack/data/data.img.raw", 1 << 30);
    const auto observations = readAll();
    ASSERT_EQ(observations.size(), 2);
    EXPECT_EQ(observations[0].runtime, ContainerRuntime::desktop);
    EXPECT_FALSE(observations[0].status.has_value());
    // An empty list means the engine was asked and has no containers. A missing list, as for the
    // second engine, means that nothing is known.
    EXPECT_EQ(observations[0].containers, QList<ContainerRecord>{});
    EXPECT_EQ(observations[1].status, "Same engine as Docker Desktop. See that inventory.");
    EXPECT_FALSE(observations[1].containers.has_value());
    EXPECT_FALSE(observations[1].volumes.has_value());
    EXPECT_EQ(observations[1].logicalBytes, 1 << 30);
    EXPECT_TRUE(observations[1].hostBytes.has_value());
    EXPECT_FALSE(observations[0].hostBytes.has_value());
    EXPECT_TRUE(batches("desktop").isEmpty()); // no containers: no inspect
}

// "<no value>" is what a Go template prints for a missing key. It must not pass for an identity,
// or two engines that both lack one would look like the same engine.
TEST_F(ContainerInventoryTest, AnEngineWithoutAnIdentityIsUnavailable)
{
    put("desktop", "info", " <no value> \n");
    put("orb", "info", "\n");
    for (const EngineObservation& o : readAll()) {
        EXPECT_EQ(o.status, "Engine unavailable. Check that the Docker CLI is installed and this local engine is "
                            "running and accessible.");
    }
    // No client at all: every engine unavailable, nothing runs.
    for (const EngineObservation& o : CI::observations(home, CI::commandQuery(std::nullopt, home))) {
        EXPECT_EQ(o.status, CI::unavailableStatus);
    }
    // The script throws away the arguments ahead of the ids, so a changed template would go
    // unnoticed by the other tests. An edit that alters its length has to be matched here.
    EXPECT_EQ(CI::inspectTemplate.size(), 325);
}

TEST_F(ContainerInventoryTest, ContainerIdsAreInspectedInBatchesOfAHundredAndValidated)
{
    put("desktop", "info", "A\n");
    put("orb", "info", "B\n");
    QStringList thousand;
    for (int i = 0; i < 1000; ++i) {
        thousand << hexID(i);
    }
    put("desktop", "ids", thousand.join('\n') + '\n');
    // One id more than the first engine has, 1001 in all. The list is then given up as a whole
    // before any inspect, not cut down to the first thousand.
    put("orb", "ids", (thousand + QStringList{hexID(5000)}).join('\n') + '\n');
    auto observations = readAll();
    ASSERT_TRUE(observations[0].containers.has_value());
    EXPECT_EQ(observations[0].containers->size(), 1000);
    EXPECT_EQ(batches("desktop"), QStringList(10, "100"));
    EXPECT_FALSE(observations[1].containers.has_value());
    EXPECT_TRUE(batches("orb").isEmpty());
    EXPECT_TRUE(observations[1].summary().contains("\nContainer references unavailable.\n"));

    // In turn: an id in capitals, an id of 12 digits, one record for two ids, a record that
    // carries another id, and a record without a state.
    const struct {
        QString ids;
        QString records;
    } bad[] = {
        {hexID(1).toUpper() + '\n', {}},
        {"abcdef123456\n", {}},
        {hexID(1) + '\n' + hexID(2) + '\n', hexID(1) + R"( {"id":")" + hexID(1) + R"(","name":"a","state":"running","project":""})" + '\n'},
        {hexID(1) + '\n', hexID(1) + R"( {"id":")" + hexID(3) + R"(","name":"a","state":"running","project":""})" + '\n'},
        {hexID(1) + '\n', hexID(1) + R"( {"id":")" + hexID(1) + R"(","name":"a","project":""})" + '\n'},
    };
    for (const auto& c : bad) {
        put("orb", "ids", c.ids);
        // Records of the previous case would otherwise stay in force. Where a case has none, the
        // script makes up a matching record for each id, so the rejection has to come from the id
        // itself.
        QFile::remove(fixtures + "/orb/records");
        if (!c.records.isEmpty()) {
            put("orb", "records", c.records);
        }
        EXPECT_FALSE(readAll()[1].containers.has_value()) << c.ids.toStdString();
    }
}

TEST_F(ContainerInventoryTest, RecordsVolumesImagesAndTheSummaryWithoutNames)
{
    put("desktop", "info", "A\n");
    put("orb", "info", "B\n");
    const QString a = hexID(1), b = hexID(2), c = hexID(3), d = hexID(4);
    put("desktop", "ids", a + '\n' + b + '\n' + c + '\n' + d + '\n');
    // "z" binds a folder inside its working directory, "a" one that merely starts with the same
    // letters. "solo" mounts the same volume twice, and "web" has null for its mounts, which
    // leaves its references unknown.
    put("desktop", "records",
        a + R"( {"id":")" + a + R"(","name":"z","state":"running","project":"shop","workingDirectory":"/work/app","mounts":[{"Type":"bind","Source":"/work/app/src","Destination":"/src"},{"Type":"volume","Name":"dbdata","Source":"/var/lib/x","Destination":"/data"}]})" + '\n' +
        b + R"( {"id":")" + b + R"(","name":"a","state":"exited","project":"shop","workingDirectory":"/work/app","mounts":[{"Type":"bind","Source":"/work/application","Destination":"/x"}]})" + '\n' +
        c + R"( {"id":")" + c + R"(","name":"solo","state":"exited","project":"","workingDirectory":null,"mounts":[{"Type":"volume","Name":"cache","Destination":"/c"},{"Type":"volume","Name":"cache","Destination":"/d"}],"Extra":1})" + '\n' +
        d + R"( {"id":")" + d + R"(","name":"web","state":"running","project":"Shop","mounts":null})" + '\n');
    put("desktop", "volumes", "dbdata\ncache\nlonely\n");
    // Two tags of one image share an id, so they count as one distinct image in the summary.
    put("desktop", "images", R"({"ID":"sha256:1","Repository":"postgres","Tag":"16","Size":"432MB"})" "\n"
                             R"({"ID":"sha256:1","Repository":"postgres","Tag":"latest","Size":"432MB"})" "\n");
    put("desktop", "df", R"J({"Type":"Images","Size":"1.2GB","Reclaimable":"300MB (25%)","Active":"2"})J" "\n");
    put("orb", "ids", "");
    put("orb", "volumes", "cache\n");

    const auto observations = readAll();
    const EngineObservation& o = observations[0];
    ASSERT_TRUE(o.containers.has_value());
    QStringList order;
    for (const ContainerRecord& r : *o.containers) {
        order << r.project + "/" + r.name;
    }
    // Sorted by project and then by name, with no project first and the capital S ahead of the
    // small one. The indexes used below rest on this order: 1 is "web", 2 is "a" and 3 is "z".
    EXPECT_EQ(order, (QStringList{"/solo", "Shop/web", "shop/a", "shop/z"}));
    EXPECT_EQ(o.containers->at(3).matchedProjectFolder(), "/work/app");
    EXPECT_FALSE(o.containers->at(2).matchedProjectFolder().has_value()); // "/work/application" is a sibling
    EXPECT_EQ(o.volumes, (QStringList{"cache", "dbdata", "lonely"}));
    EXPECT_EQ(o.usage->at(0).reclaimable, "300MB (25%)");
    EXPECT_FALSE(o.volumeUsers().has_value()); // "web" has no mount list

    // Without the container whose mounts are unknown the references are counted.
    EngineObservation known = o;
    known.containers->removeAt(1);
    const auto users = known.volumeUsers();
    ASSERT_TRUE(users.has_value());
    // The two mounts of "cache" belong to one container, which is listed once as its user.
    EXPECT_EQ(users->value("cache").size(), 1);
    const QString summary = known.summary();
    // Left are "z", running with dbdata, and the exited "a" and "solo", the latter with cache. So
    // two volumes have a reference, cache has only an exited user, and "lonely" has none.
    for (const char* line : {"Containers: 3", "Running: 1", "Volumes: 3",
                                "Volumes with an observed container reference: 2",
                                "Volumes referenced only by exited containers: 1",
                                "Volumes without an observed reference: 1", "Distinct image IDs: 1"}) {
        // The line breaks on both sides make this a match of the whole line, so "Running: 1" is
        // not found in "Running: 10".
        EXPECT_TRUE(summary.contains(QLatin1String("\n") + QString::fromUtf8(line) + '\n')) << line;
    }
    EXPECT_TRUE(o.summary().contains("\nVolume references unavailable for this observation.\n"));
    const QString report = CI::report(observations);
    // The report may carry counts but no names of containers, projects, volumes or images, and no
    // paths or ids.
    for (const QString& name : QStringList{"solo", "web", "shop", "dbdata", "lonely", "postgres", "/work", "sha256", a}) {
        EXPECT_FALSE(report.contains(name)) << name.toStdString();
    }
    EXPECT_TRUE(report.endsWith("before retiring an environment."));
    EXPECT_EQ(report.count("\n\nOrbStack\n"), 1);

    EXPECT_EQ(CI::overlap(observations), (CI::Overlap{{}, {"cache"}}));
}

// The folder itself counts as inside, and a match has to end at a path separator. "/" would
// contain every bind mount on the host and therefore matches none, and neither does a relative
// folder.
TEST(ContainerRecordTest, TheComposeFolderMatchesOnlyBindMountsFromInsideIt)
{
    const struct {
        std::optional<QString> folder;
        QString type;
        QString source;
        bool matches;
    } cases[] = {
        {"/work/app", "bind", "/work/app/src", true},
        {"/work/app", "bind", "/work/app", true},
        {"/work/app", "bind", "/work/application", false},
        {"/work/app", "volume", "/work/app/src", false},
        {"/", "bind", "/etc", false},
        {"work/app", "bind", "work/app/x", false},
        {std::nullopt, "bind", "/work/app", false},
    };
    for (const auto& c : cases) {
        ContainerRecord r;
        r.workingDirectory = c.folder;
        r.mounts = QList<ContainerMount>{{c.type, std::nullopt, c.source, "/dst"}};
        EXPECT_EQ(r.matchedProjectFolder().has_value(), c.matches) << c.source.toStdString();
    }
}

// "Web" and "web" stay apart, an empty project is not a shared name, and the shared volumes come
// out sorted although one engine lists "b" first.
TEST(ContainerOverlapTest, SharedNamesIgnoreEnginesWithAStatusAndCompareExactly)
{
    auto engine = [](ContainerRuntime runtime, QStringList projects, QStringList volumes) {
        EngineObservation o;
        o.runtime = runtime;
        QList<ContainerRecord> list;
        for (const QString& p : projects) {
            ContainerRecord r;
            r.project = p;
            list << r;
        }
        o.containers = list;
        o.volumes = volumes;
        return o;
    };
    const EngineObservation desktop = engine(ContainerRuntime::desktop, {"", "Web", "api"}, {"b", "a", "x"});
    const EngineObservation orb = engine(ContainerRuntime::orb, {"", "web", "api"}, {"a", "b"});
    EXPECT_EQ(CI::overlap({desktop, orb}), (CI::Overlap{{"api"}, {"a", "b"}}));
    EngineObservation same = orb;
    // The lists are still filled in, so the status alone takes this engine out of the comparison.
    same.status = "Same engine as Docker Desktop. See that inventory.";
    EXPECT_EQ(CI::overlap({desktop, same}), CI::Overlap{});
}

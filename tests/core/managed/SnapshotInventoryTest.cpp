#include "core/managed/SnapshotInventory.hpp"
#include "core/platform/PropertyList.hpp"
#include "support/TestSupport.hpp"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace qv;
namespace SI = SnapshotInventory;

namespace {

const QString uuidA = "AAAAAAAA-1111-2222-3333-444444444444";
const QString uuidB = "bbbbbbbb-1111-2222-3333-444444444444";

QByteArray apfs(const QStringList& dicts)
{
    return (R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>Snapshots</key><array>)" +
            dicts.join("") + "</array><key>Other</key><integer>3</integer></dict></plist>\n")
        .toUtf8();
}

QString snapshot(const QString& name, const QString& uuid, const QString& purgeable = "<true/>")
{
    return "<dict><key>SnapshotName</key><string>" + name + "</string><key>SnapshotUUID</key><string>" + uuid +
           "</string>" + (purgeable.isEmpty() ? QString() : "<key>Purgeable</key>" + purgeable) +
           "<key>SnapshotXID</key><integer>12</integer></dict>";
}

// Fake diskutil and tmutil printing the given outputs (or failing when empty).
struct FakeTools {
    QTemporaryDir dir;
    SI::Tools tools;
    FakeTools(const QByteArray& root, const QByteArray& data, const QByteArray& timeMachine)
    {
        for (const auto& [name, text] : {std::pair{"root.plist", root}, {"data.plist", data}, {"tm.txt", timeMachine}}) {
            if (!text.isEmpty()) {
                qvtest::writeFile(dir.filePath(name), text);
            }
        }
        tools.diskutil = qvtest::writeScript(dir.filePath("diskutil"),
                                             "[ \"$1 $2 $4\" = 'apfs listSnapshots -plist' ] || exit 2\n"
                                             "case \"$3\" in /) cat " + dir.filePath("root.plist") + ";; "
                                             "/System/Volumes/Data) cat " + dir.filePath("data.plist") + ";; *) exit 3;; esac");
        tools.tmutil = qvtest::writeScript(dir.filePath("tmutil"), "[ \"$1 $2\" = 'listlocalsnapshots /' ] || exit 2\n"
                                                                   "cat " + dir.filePath("tm.txt"));
    }
    SI::Report run() { return SI::inventory(SI::commandRunner(), tools); }
};

} // namespace

TEST(SnapshotInventoryTest, ListingsAreMergedDeduplicatedAndSortedById)
{
    FakeTools fake(apfs({snapshot("com.apple.TimeMachine.2024-03-01-101500.local", uuidB),
                         snapshot("com.apple.os.update-1", uuidA, "<false/>"),
                         snapshot("again", uuidA)}),
                   apfs({snapshot("data-snap", uuidA, "<string>yes</string>")}),
                   "Snapshots for disk /:\r\n\n  com.apple.TimeMachine.2024-03-01-101500.local \n"
                   "\tcom.apple.TimeMachine.2024-03-02-080000.local\ncom.apple.TimeMachine.2024-03-02-080000.local\n");
    const SI::Report report = fake.run();
    EXPECT_TRUE(report.issues.isEmpty());
    EXPECT_EQ(report.checkedScopes, (QStringList{"/", "/System/Volumes/Data", "Backup tool: startup volume group"}));
    QStringList ids;
    for (const SI::Entry& e : report.entries) {
        ids << e.id();
    }
    EXPECT_EQ(ids, (QStringList{"/:" + uuidA, "/:" + uuidB, "/System/Volumes/Data:" + uuidA,
                                SI::timeMachineScope + ":com.apple.TimeMachine.2024-03-02-080000.local"}));
    EXPECT_EQ(report.entries[0].purgeable, false);
    EXPECT_EQ(report.entries[1].purgeable, true);
    EXPECT_FALSE(report.entries[2].purgeable.has_value());
    EXPECT_EQ(report.entries[3].dateLabel(), "2024-03-02 08:00:00");
    EXPECT_EQ(report.entries[1].dateLabel(), "2024-03-01 10:15:00"); // a Time Machine name from the APFS listing
}

TEST(SnapshotInventoryTest, EachFailedListingAddsItsIssue)
{
    const QString rootIssue =
        "Snapshots could not be read for /. This volume may be unavailable, unsupported, or restricted.";
    const QString dataIssue = "Snapshots could not be read for /System/Volumes/Data. This volume may be "
                              "unavailable, unsupported, or restricted.";
    const QString tmIssue = "The backup tool's local snapshot inventory is unavailable.";
    const struct {
        QByteArray root;
        QByteArray data;
        QByteArray tm;
        QStringList issues;
        qsizetype entries;
    } cases[] = {
        {apfs({}), apfs({snapshot("ok", uuidA)}), "Snapshots for disk /:\n", {}, 1},
        {"not a plist", apfs({snapshot("ok", uuidA)}), "", {rootIssue, tmIssue}, 1},
        {apfs({snapshot("", uuidA)}), apfs({snapshot("good", uuidA), snapshot("bad", "not-a-uuid")}), "\n\n",
         {rootIssue, dataIssue, tmIssue}, 0},
        {R"(<plist><dict><key>Other</key><array/></dict></plist>)", apfs({}), "Snapshots for /:\ncom.apple.a b\n",
         {rootIssue, tmIssue}, 0},
        {apfs({}), apfs({}), "Something else\n", {tmIssue}, 0},
        {apfs({}), apfs({}), "Snapshots for /:\nother.name\n", {tmIssue}, 0},
    };
    for (const auto& c : cases) {
        FakeTools fake(c.root, c.data, c.tm);
        const SI::Report report = fake.run();
        EXPECT_EQ(report.issues, c.issues) << c.root.toStdString();
        EXPECT_EQ(report.entries.size(), c.entries) << c.root.toStdString();
    }

    // No tools at all (this system): three issues, nothing else.
    SI::Tools missing{"/nonexistent/diskutil", "/nonexistent/tmutil"};
    const SI::Report none = SI::inventory(SI::commandRunner(), missing);
    EXPECT_EQ(none.issues, (QStringList{rootIssue, dataIssue, tmIssue}));
    EXPECT_TRUE(none.entries.isEmpty());
    EXPECT_TRUE(none.checkedScopes.isEmpty());
}

TEST(SnapshotInventoryTest, DateLabelsNeedARealLocalTime)
{
    const struct {
        QString name;
        std::optional<QString> label;
    } cases[] = {
        {"com.apple.TimeMachine.2024-03-01-101500.local", "2024-03-01 10:15:00"},
        {"com.apple.TimeMachine.2024-02-30-101500.local", std::nullopt},
        {"com.apple.TimeMachine.2024-03-01-251500.local", std::nullopt},
        {"com.apple.TimeMachine.2024-03-01", std::nullopt},
        {"com.apple.os.update-2024-03-01-101500", std::nullopt},
    };
    for (const auto& c : cases) {
        SI::Entry e{"/", c.name, std::nullopt, std::nullopt};
        EXPECT_EQ(e.dateLabel(), c.label) << c.name.toStdString();
    }
}

TEST(PropertyListTest, ReadsTheXmlForms)
{
    const QVariant root = PropertyList::parse(R"(<?xml version="1.0"?><plist version="1.0"><dict>
        <key>s</key><string>a &amp; b</string><key>i</key><integer>-7</integer><key>t</key><true/>
        <key>a</key><array><real>1.5</real><data>aGk=</data></array><key>e</key><dict/></dict></plist>)");
    const QVariantMap map = root.toMap();
    EXPECT_EQ(map.value("s").toString(), "a & b");
    EXPECT_EQ(map.value("i").toLongLong(), -7);
    EXPECT_EQ(map.value("t").toBool(), true);
    EXPECT_EQ(map.value("a").toList().value(1).toByteArray(), "hi");
    EXPECT_TRUE(map.value("e").toMap().isEmpty());
    for (const QByteArray& bad : {QByteArray("bplist00"), QByteArray("<plist><dict><key>k</key></dict></plist>"),
                                  QByteArray("<plist><integer>x</integer></plist>"), QByteArray("<html/>")}) {
        EXPECT_THROW(PropertyList::parse(bad), PropertyListError) << bad.toStdString();
    }
}

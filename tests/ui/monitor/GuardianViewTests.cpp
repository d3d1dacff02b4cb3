// The guardian panel shows a section only when its model has something for
// it: the low-space badge, the agents' stores, their proposals (with Review)
// and the stores that grew.

#include "core/agent/AgentStagingBridge.hpp"
#include "core/cleanup/CleanupQueue.hpp"
#include "core/foundation/Formatters.hpp"
#include "core/monitor/GuardianModel.hpp"
#include "ui/monitor/GuardianView.hpp"
#include "ui/theme/Labels.hpp"

#include "support/TestSupport.hpp"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

using namespace qv;
using namespace qvtest;

namespace {

// The 64-bit type matters: 500 * kGiB is about 537 billion, far beyond what a 32-bit integer
// holds.
constexpr qint64 kGiB = 1'073'741'824;

// A rebuild hides the panel's old body and deletes it later, so a button of
// the old body (the Refresh that was disabled while refreshing) can outlive
// it here, where the test's own event loop handles no deferred deletion:
// only the shown body's buttons count.
QPushButton* shownButton(QWidget& view, const QString& text)
{
    for (QPushButton* b : view.findChildren<QPushButton*>()) {
        if (b->text() == text && b->isVisibleTo(&view)) {
            return b;
        }
    }
    return nullptr;
}

} // namespace

// One panel is taken through four states: plenty of space, low space with a store and a proposal,
// a store that grew, and a reviewed proposal. Each step changes the files or the variables the
// model reads, refreshes, and then looks at the section titles.
TEST(GuardianView, EachSectionAppearsWithWhatItShows)
{
    QTemporaryDir data;
    const QString home = QDir::homePath();
    QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    qint64 available = 100 * kGiB;
    // The paths the model reads and writes, apart from home, lie in the temporary folder. The
    // capacity and clock functions hold references to available and now, so assigning to those
    // variables changes what the next refresh sees.
    GuardianModel model{{data.filePath("proc"), data.filePath("sys"), data.filePath("GrowthLedger.sqlite"), data.path(),
                         data.filePath("AgentProposals"), home, [](const QString&) { return false; },
                         [&](const QString&) { return VolumeCapacity(500 * kGiB, available, available); },
                         [&] { return now; }}};
    CleanupQueue queue;
    GuardianView view(model, &queue, [] {});
    // The check right after the click matters: had no refresh started, the wait would return at
    // once and the test would go on to read the old panel. The button is looked up anew each time
    // because a rebuild replaces it.
    const auto refreshed = [&] {
        QPushButton* refresh = shownButton(view, "Refresh");
        EXPECT_TRUE(refresh && refresh->isEnabled());
        if (refresh) {
            refresh->click();
        }
        EXPECT_TRUE(model.isRefreshing()) << "the click started a refresh";
        return waitUntil([&] { return !model.isRefreshing(); });
    };
    const auto shows = [&](const QString& text) { return view.shownTexts().contains(text); };

    view.show(); // showing refreshes
    // Not refreshing is also true before a refresh has begun, so the wait asks for the panel's
    // title as well.
    ASSERT_TRUE(waitUntil([&] { return !model.isRefreshing() && shows("Quorvane Guardian"); }));
    EXPECT_TRUE(shows(ByteFormat::string(100 * kGiB) + " available")) << view.shownTexts().join('\n').toStdString();
    EXPECT_TRUE(shows("Quorvane Guardian"));
    for (const char* absent : {"Low Space", "AI Agent Stores", "AI Agent Proposals (1)", "Top Growth (24h)"}) {
        EXPECT_FALSE(shows(absent)) << absent << " with nothing to show";
    }
    EXPECT_TRUE(shownButton(view, "Open Quorvane"));

    // Low on space, an agent's store, and one proposal of it.
    available = 10 * kGiB;
    ASSERT_TRUE(writeFile(home + "/.claude/projects/a.jsonl", QByteArray(300'000, 'x')));
    const QString old = home + "/guardian-view/old-build";
    ASSERT_TRUE(writeFile(old + "/out.bin", QByteArray(4096, 'o')));
    // Writes the proposal into the folder the model was given, so the next refresh finds it there.
    AgentStagingBridge::propose(old, "Tester", "old", data.filePath("AgentProposals"));
    ASSERT_TRUE(refreshed());
    for (const char* present : {"Low Space", "AI Agent Stores", "AI Agent Proposals (1)"}) {
        EXPECT_TRUE(shows(present)) << present << "\n" << view.shownTexts().join('\n').toStdString();
    }
    // The store was measured for the first time in this refresh, so there is no earlier size to
    // compare it with.
    EXPECT_FALSE(shows("Top Growth (24h)")) << "nothing grew yet";

    // The store grows over a minute.
    ASSERT_TRUE(writeFile(home + "/.claude/projects/b.jsonl", QByteArray(500'000, 'y')));
    // Only the test's clock moves; nothing really waits. The next measurement is dated 60 seconds
    // later and finds about 800,000 bytes where there were 300,000.
    now = now.addSecs(60);
    ASSERT_TRUE(refreshed());
    EXPECT_TRUE(shows("Top Growth (24h)")) << view.shownTexts().join('\n').toStdString();

    // Review stages the proposal and its section goes.
    QPushButton* review = shownButton(view, "Review");
    ASSERT_TRUE(review);
    review->click();
    ASSERT_TRUE(waitUntil([&] { return !model.isRefreshing() && !shows("AI Agent Proposals (1)"); }));
    // The section can go before the queue has taken the item in, so the queue gets a wait of its
    // own.
    ASSERT_TRUE(waitUntil([&] { return queue.items().size() == 1u; }));
    EXPECT_EQ(queue.items()[0].path, old);
}

// A name too long for the panel's one line is cut in the middle with an
// ellipsis, so its start and its end still tell which one it is.
TEST(GuardianView, LongNamesAreCutInTheMiddle)
{
    QTemporaryDir data;
    const QString home = QDir::homePath();
    GuardianModel model{{data.filePath("proc"), data.filePath("sys"), data.filePath("GrowthLedger.sqlite"), data.path(),
                         data.filePath("AgentProposals"), home, [](const QString&) { return false; },
                         [](const QString&) { return VolumeCapacity(500 * kGiB, 100 * kGiB, 100 * kGiB); },
                         [] { return QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC); }}};
    ASSERT_TRUE(writeFile(home + "/.claude/projects/a.jsonl", QByteArray(300'000, 'x')));
    // The start and the end are recognisable words, so that losing either of them would be
    // noticed.
    const QString name = "start-of-a-build-output-folder-whose-name-runs-on-far-past-the-width-of-the-panel-END";
    const QString agent = "An agent whose name runs on and on past the panel's width until it stops-AGENT";
    ASSERT_TRUE(writeFile(home + '/' + name + "/out.bin", QByteArray(4096, 'o')));
    AgentStagingBridge::propose(home + '/' + name, agent, "old", data.filePath("AgentProposals"));
    CleanupQueue queue;
    GuardianView view(model, &queue, [] {});
    view.show();
    // shownTexts() gives the full name even where the panel draws a shortened one. It tells that
    // the row exists; the cut itself has to be read from the labels below.
    ASSERT_TRUE(waitUntil([&] { return !model.isRefreshing() && view.shownTexts().contains(name); }));

    QStringList cut;
    for (const ElidingLabel* label : view.findChildren<ElidingLabel*>()) {
        if (!label->isVisibleTo(&view)) {
            continue;
        }
        const QString whole = label->text();
        const QString shown = label->shownText();
        // The label's rectangle in the panel's coordinates, to make sure that a long name does not
        // push it over the edge.
        const QRect inView(label->mapTo(&view, QPoint(0, 0)), label->size());
        EXPECT_TRUE(view.rect().contains(inView)) << whole.toStdString();
        // A text that fits is drawn unchanged and has no ellipsis to check.
        if (shown == whole) {
            continue;
        }
        cut << whole;
        // U+2026 is the ellipsis character. For "start-of…-END" the section before it is
        // "start-of" and the one after it "-END", and the full text must begin and end with just
        // these.
        ASSERT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
        EXPECT_TRUE(whole.startsWith(shown.section(QChar(0x2026), 0, 0))) << shown.toStdString();
        EXPECT_TRUE(whole.endsWith(shown.section(QChar(0x2026), -1))) << shown.toStdString();
        // An empty part would pass the two checks above, since every text starts and ends with the
        // empty string. These lines rule out a cut at the very start or the very end.
        EXPECT_FALSE(shown.section(QChar(0x2026), 0, 0).isEmpty()) << shown.toStdString();
        EXPECT_FALSE(shown.section(QChar(0x2026), -1).isEmpty()) << shown.toStdString();
    }
    // Without this the test would also pass if no label had been cut, because the loop would then
    // have checked nothing.
    EXPECT_TRUE(cut.contains(name)) << cut.join('\n').toStdString();
    // The agent's label holds more than the name, so it is recognised by its beginning and not by
    // equality.
    EXPECT_TRUE(std::any_of(cut.begin(), cut.end(), [&](const QString& t) { return t.startsWith(agent); }))
        << cut.join('\n').toStdString();
}

// Review removes the very file its row was read from: another file holding
// the same id stays listed, and the "<id>.json" goes when it was the one read.
TEST(GuardianView, ReviewRemovesTheFileItsRowWasReadFrom)
{
    QTemporaryDir data;
    const QString home = QDir::homePath();
    const QString folder = data.filePath("AgentProposals");
    GuardianModel model{{data.filePath("proc"), data.filePath("sys"), data.filePath("GrowthLedger.sqlite"), data.path(),
                         folder, home, [](const QString&) { return false; },
                         [](const QString&) { return VolumeCapacity(500 * kGiB, 100 * kGiB, 100 * kGiB); },
                         [] { return QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC); }}};
    for (const char* name : {"alt-build", "neu-build"}) {
        ASSERT_TRUE(writeFile(home + "/projekt/" + name + "/out.bin", QByteArray(4096, 'o')));
    }
    // Creates the first file, stored under the proposal's id. The next line rebuilds that name:
    // the UUID without braces, in capitals, plus ".json".
    const AgentProposal first = AgentStagingBridge::propose(home + "/projekt/alt-build", "Tester", "old", folder);
    const QString idFile = first.id.toString(QUuid::WithoutBraces).toUpper() + ".json";
    // Another file, newer, holding the same id for another folder.
    AgentProposal copy = first;
    copy.path = home + "/projekt/neu-build";
    copy.name = "neu-build";
    // A minute newer, so that this entry is listed first. Its id stays that of the first proposal,
    // which makes the id useless for telling the two files apart.
    copy.createdAt += 60;
    // Stored under the folder's name and not the id. Deleting by "<id>.json" would therefore hit
    // the other proposal's file.
    ASSERT_TRUE(writeFile(folder + "/neu-build.json", *copy.toJson().serialize(JsonValue::SortKeys::no)));

    CleanupQueue queue;
    GuardianView view(model, &queue, [] {});
    view.resize(300, 600);
    view.show();
    const auto texts = [&] { return view.shownTexts(); };
    ASSERT_TRUE(waitUntil([&] { return !model.isRefreshing() && texts().contains("AI Agent Proposals (2)"); }));
    // The Review button on the row that names this proposal.
    const auto reviewOf = [&](const QString& name) -> QPushButton* {
        for (const QLabel* label : view.findChildren<QLabel*>()) {
            if (!label->isVisibleTo(&view) || label->text() != name) {
                continue;
            }
            // Label and button are tied only by their height on the panel, so the middle of the
            // label stands for its row.
            const int row = label->mapTo(&view, label->rect().center()).y();
            for (QPushButton* button : view.findChildren<QPushButton*>()) {
                const QRect at(button->mapTo(&view, QPoint(0, 0)), button->size());
                // Allows 12 pixels either way. With the label's middle at 200, a button from 190
                // to 212 matches, while one that starts at 230 belongs to a lower row, since 230
                // is more than 212.
                if (button->text() == "Review" && button->isVisibleTo(&view) && at.top() <= row + 12 && at.bottom() >= row - 12) {
                    return button;
                }
            }
        }
        return nullptr;
    };
    // Reads the folder itself, so the checks see which files are really left and not what the
    // panel believes.
    const auto listed = [&] {
        QStringList names = QDir(folder).entryList(QDir::Files);
        names.sort();
        return names;
    };
    const QStringList drawn = texts();
    EXPECT_LT(drawn.indexOf("neu-build"), drawn.indexOf("alt-build")) << "newest first";

    QPushButton* review = reviewOf("neu-build");
    ASSERT_NE(review, nullptr);
    review->click();
    // The count must fall to 1 and not to nothing: both entries have the same id, and removing by
    // id would take the two together.
    ASSERT_TRUE(waitUntil([&] { return texts().contains("AI Agent Proposals (1)"); }));
    EXPECT_FALSE(texts().contains("neu-build"));
    EXPECT_TRUE(texts().contains("alt-build"));
    // The file list and the queue are read only once the queue has come to rest.
    ASSERT_TRUE(qvtest::settled(queue));
    EXPECT_EQ(listed(), QStringList{idFile}) << "the file under the id's name was not the one read";
    ASSERT_EQ(queue.items().size(), 1u);
    EXPECT_EQ(queue.items()[0].path, home + "/projekt/neu-build");

    // Looked up again, because the panel was rebuilt after the first review and the earlier button
    // belongs to the old body.
    review = reviewOf("alt-build");
    ASSERT_NE(review, nullptr);
    review->click();
    ASSERT_TRUE(waitUntil([&] { return !texts().contains("AI Agent Proposals (1)"); }));
    ASSERT_TRUE(qvtest::settled(queue));
    // This time the row was read from the file under the id's name, so that file goes and the
    // folder is empty.
    EXPECT_TRUE(listed().isEmpty()) << listed().join(' ').toStdString();
    ASSERT_EQ(queue.items().size(), 2u);
    // Items stand in the order they were reviewed, so the second one is at index 1 and the first
    // keeps its place.
    EXPECT_EQ(queue.items()[1].path, home + "/projekt/alt-build");
}

/*
 * Drives the search model through typing, scope changes, failures and refreshes, with a fake
 * engine that records requests and gives prepared answers. New text first puts the model in the
 * waiting state; after a pause, or at once through runNow or a scope change, it asks the engine
 * and moves to searching, then to finished or failed. Text too short to search returns it to idle.
 * Answers arrive later, so tests wait for a state or a request count before they look at results.
 * Where timing matters, hold() keeps the engine from answering until release() is given the number
 * of the request.
 */
#include "core/search/SpotlightSearch.hpp"

#include "FakeNameSearch.hpp"
#include "support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

#include <random>

using qv::SearchScope;
using qv::SpotlightSearch;
using State = qv::SpotlightSearch::State;

namespace {

// The engine is shared with the model, so a test can steer it and read its requests while the
// model uses it. It is declared first because the model's initializer needs it.
struct SpotlightFixture {
    std::shared_ptr<qvtest::FakeNameSearch> engine = std::make_shared<qvtest::FakeNameSearch>();
    std::unique_ptr<SpotlightSearch> search = std::make_unique<SpotlightSearch>(engine);

    SpotlightFixture() { search->setHomePath(QStringLiteral("/home/tester")); }

    // Waits for a state instead of checking once, because the answer comes in after the call that
    // started the run has returned.
    bool settle(State state)
    {
        return qvtest::waitUntil([&] { return search->state() == state; });
    }
};

} // namespace

TEST(SpotlightSearch, DebounceCollapsesKeystrokesIntoOneRun)
{
    SpotlightFixture f;
    f.engine->setAnswer([](const qv::NameSearchRequest& r) {
        return std::vector<qv::SearchHit>{qvtest::hit("/home/tester/" + r.text + ".txt", 5)};
    });
    // The four texts are set without returning to the event loop, so the pause can't run out
    // between them and no request has been made when the loop ends.
    for (const char* typed : {"r", "re", "rep", "repo "}) {
        f.search->setText(QString::fromLatin1(typed));
    }
    EXPECT_EQ(f.engine->requestCount(), 0u);
    EXPECT_TRUE(f.search->hasPendingRun());
    EXPECT_EQ(f.search->state(), State::waiting);
    EXPECT_FALSE(f.search->isSearching());

    ASSERT_TRUE(f.settle(State::finished));
    const auto requests = f.engine->requests();
    ASSERT_EQ(requests.size(), 1u);
    // The last text was "repo " with a space at the end; the request carries it trimmed.
    EXPECT_EQ(requests[0].text, QStringLiteral("repo"));
    EXPECT_EQ(requests[0].scope, SearchScope::home);
    EXPECT_EQ(requests[0].homePath, QStringLiteral("/home/tester"));
    EXPECT_EQ(requests[0].maxResults, 300);
    EXPECT_FALSE(f.search->hasPendingRun());
    ASSERT_EQ(f.search->results().size(), 1u);
    EXPECT_EQ(f.search->results()[0].path, QStringLiteral("/home/tester/repo.txt"));
}

TEST(SpotlightSearch, ShortTextStartsNothingAndClearsEarlierResults)
{
    // Each text has fewer than two visible characters once trimmed. The last is a single letter
    // written as two code points.
    const QString shortTexts[] = {QString(), QStringLiteral("a"), QStringLiteral("  "), QStringLiteral(" a\t"),
                                  QStringLiteral("\na\n"), QStringLiteral("e\u0301")};
    for (const QString& text : shortTexts) {
        // A new fixture for each text keeps the request count at 1 from the first search, so a
        // further run would show up as 2.
        SpotlightFixture f;
        f.engine->setAnswer([](const qv::NameSearchRequest&) {
            return std::vector<qv::SearchHit>{qvtest::hit("/home/tester/abc", 1)};
        });
        f.search->setText(QStringLiteral("abc"));
        f.search->runNow();
        ASSERT_TRUE(f.settle(State::finished));
        ASSERT_EQ(f.search->results().size(), 1u);

        // The short text is followed by both calls that normally start a run at once. Neither may
        // reach the engine, and the results of "abc" must be gone.
        f.search->setText(text);
        f.search->runNow();
        f.search->setScope(SearchScope::everywhere);
        EXPECT_EQ(f.engine->requestCount(), 1u) << text.toStdString();
        EXPECT_FALSE(f.search->hasPendingRun());
        EXPECT_TRUE(f.search->results().empty());
        EXPECT_FALSE(f.search->isSearching());
        EXPECT_EQ(f.search->state(), State::idle);
        EXPECT_FALSE(f.search->showsNoMatches());
    }
}

TEST(SpotlightSearch, SameTextChangesNothingAndCancelsNothing)
{
    SpotlightFixture f;
    QSignalSpy changes(f.search.get(), &SpotlightSearch::changed);
    f.search->setText(QStringLiteral("notes"));
    const int afterFirst = changes.count();
    f.search->setText(QStringLiteral("notes"));
    // Setting the same text again must not emit the signal, since nothing changed, nor drop the
    // run that is still pending.
    EXPECT_EQ(changes.count(), afterFirst);
    EXPECT_TRUE(f.search->hasPendingRun());
    ASSERT_TRUE(f.settle(State::finished));
    EXPECT_EQ(f.engine->requestCount(), 1u);
}

TEST(SpotlightSearch, KeepsTheLargestThreeHundredInSizeOrder)
{
    SpotlightFixture f;
    std::vector<qv::SearchHit> engineHits;
    // A fixed seed gives the same sizes on every run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int i = 0; i < 1000; ++i) {
        engineHits.push_back(qvtest::hit(QStringLiteral("/home/tester/f%1").arg(i), std::int64_t(random() % 100000)));
    }
    // The other sizes stay below 100000, so this hit without a path is sure to rank first.
    qv::SearchHit pathless = qvtest::hit(QString(), 1'000'000'000);
    engineHits.push_back(pathless);
    f.engine->setAnswer([engineHits](const qv::NameSearchRequest&) { return engineHits; });

    // Names such as f2 don't contain "f1" but are still expected in the result: the model ranks
    // and cuts what the engine returns without matching the names again.
    f.search->setText(QStringLiteral("f1"));
    f.search->runNow();
    ASSERT_TRUE(f.settle(State::finished));

    std::vector<qv::SearchHit> expected = engineHits;
    // Some of the 1000 sizes may be equal, and the expected list is compared element by element.
    // It is therefore sorted with the program's own sortBySize.
    qv::sortBySize(expected);
    expected.resize(300);
    expected.erase(expected.begin());   // the pathless one ranked first and is dropped, not replaced
    EXPECT_EQ(f.search->results(), expected);
    // The cut to 300 comes before the hit without a path is removed, which leaves 299.
    ASSERT_EQ(f.search->results().size(), 299u);
    for (std::size_t i = 1; i < f.search->results().size(); ++i) {
        EXPECT_GE(f.search->results()[i - 1].size, f.search->results()[i].size);
    }
}

TEST(SpotlightSearch, NoMatchesOnlyOnceARunForTheCurrentTextFinished)
{
    SpotlightFixture f;
    // While the engine is held, the searching state lasts long enough to be checked.
    f.engine->hold();
    f.search->setText(QStringLiteral("zz"));
    EXPECT_FALSE(f.search->showsNoMatches()) << "waiting out the pause is not a finished search";
    f.search->runNow();
    EXPECT_TRUE(f.search->isSearching());
    EXPECT_TRUE(f.search->results().empty());
    EXPECT_EQ(f.search->state(), State::searching);
    EXPECT_FALSE(f.search->showsNoMatches());

    f.engine->release(1);
    ASSERT_TRUE(f.settle(State::finished));
    EXPECT_FALSE(f.search->isSearching());
    EXPECT_TRUE(f.search->showsNoMatches());

    // One more character: the old (empty) answer no longer speaks for the text.
    f.search->setText(QStringLiteral("zzz"));
    EXPECT_EQ(f.search->state(), State::waiting);
    EXPECT_FALSE(f.search->showsNoMatches());
    // This is the second request, so it has number 2. It is released while the model is still
    // waiting out the pause, and the run then goes through without being held.
    f.engine->release(2);
    ASSERT_TRUE(f.settle(State::finished));
    EXPECT_TRUE(f.search->showsNoMatches());
}

TEST(SpotlightSearch, ScopeChangeRunsOnceAtOnceWithoutARepeat)
{
    SpotlightFixture f;
    f.search->setText(QStringLiteral("photos"));
    ASSERT_TRUE(f.search->hasPendingRun());
    f.search->setScope(SearchScope::everywhere);
    // The scope change takes over the run that was waiting. If that one stayed pending, the engine
    // would be asked twice for the same text.
    EXPECT_FALSE(f.search->hasPendingRun());
    ASSERT_TRUE(f.settle(State::finished));
    auto requests = f.engine->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].scope, SearchScope::everywhere);
    EXPECT_EQ(requests[0].text, QStringLiteral("photos"));

    // Same scope again: nothing.
    f.search->setScope(SearchScope::everywhere);
    EXPECT_EQ(f.engine->requestCount(), 1u);
    EXPECT_EQ(f.search->state(), State::finished);
    f.search->setScope(SearchScope::home);
    // The state is searching directly after the call, so a scope change doesn't wait out the pause
    // that typing does.
    EXPECT_EQ(f.search->state(), State::searching);
    ASSERT_TRUE(f.settle(State::finished));
    EXPECT_EQ(f.engine->requestCount(), 2u);
}

TEST(SpotlightSearch, FailedSearchStopsTheSpinnerAndSaysWhy)
{
    SpotlightFixture f;
    // The return type is spelled out because the body only throws; without it the lambda would
    // return void and not fit the engine's answer type.
    f.engine->setAnswer([](const qv::NameSearchRequest&) -> std::vector<qv::SearchHit> {
        throw qv::NameSearchError(QStringLiteral("The file-name search tool could not be started."));
    });
    f.search->setText(QStringLiteral("budget"));
    f.search->runNow();
    EXPECT_TRUE(f.search->isSearching());
    ASSERT_TRUE(f.settle(State::failed));
    EXPECT_FALSE(f.search->isSearching());
    EXPECT_TRUE(f.search->results().empty());
    EXPECT_EQ(f.search->errorMessage(), QStringLiteral("The file-name search tool could not be started."));
    EXPECT_FALSE(f.search->showsNoMatches());

    // The next good run clears the failure.
    f.engine->setAnswer([](const qv::NameSearchRequest&) {
        return std::vector<qv::SearchHit>{qvtest::hit("/home/tester/budget.ods", 3)};
    });
    // The text is still "budget". Unlike setText, runNow repeats a search for unchanged text,
    // which makes a retry possible.
    f.search->runNow();
    ASSERT_TRUE(f.settle(State::finished));
    EXPECT_FALSE(f.search->errorMessage().has_value());
    EXPECT_EQ(f.search->results().size(), 1u);
}

TEST(SpotlightSearch, LateAnswerOfASupersededRunIsDropped)
{
    SpotlightFixture f;
    // The engine is told to ignore the stop request, so the cancelled run still delivers an answer
    // and the model has to reject it.
    f.engine->hold(/*honourStop=*/false);
    f.engine->setAnswer([](const qv::NameSearchRequest& r) {
        return std::vector<qv::SearchHit>{qvtest::hit("/home/tester/" + r.text, 1)};
    });
    f.search->setText(QStringLiteral("old"));
    f.search->runNow();
    // The old run asks first, so the first ticket is its own.
    ASSERT_TRUE(qvtest::waitUntil([&] { return f.engine->requestCount() == 1; }));
    f.search->setText(QStringLiteral("new"));
    f.search->runNow();
    // Both requests must be in the engine before the first is released, so that the old answer
    // arrives while the new run is still open.
    ASSERT_TRUE(qvtest::waitUntil([&] { return f.engine->requestCount() == 2; }));
    f.engine->release(1);   // the old run answers although it was cancelled
    // Gives an answer that has already been posted the chance to arrive before the checks below.
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.search->results().empty());
    EXPECT_TRUE(f.search->isSearching());
    f.engine->release(2);
    ASSERT_TRUE(f.settle(State::finished));
    ASSERT_EQ(f.search->results().size(), 1u);
    EXPECT_EQ(f.search->results()[0].path, QStringLiteral("/home/tester/new"));
}

TEST(SpotlightSearch, ReleasingTheModelStopsARunningSearch)
{
    SpotlightFixture f;
    f.engine->hold();
    f.search->setText(QStringLiteral("archive"));
    f.search->runNow();
    // Waits until the run is inside the engine; otherwise the model might be released before there
    // is anything to cancel. The held request is not released in this test, so it can end only
    // through the stop.
    ASSERT_TRUE(qvtest::waitUntil([&] { return f.engine->requestCount() == 1; }));
    f.search.reset();   // would hang if the run were not cancelled
    SUCCEED();
}

TEST(SpotlightSearch, RefreshReplacesFinishedResultsWithoutEmptyingThem)
{
    SpotlightFixture f;
    f.engine->setAnswer([](const qv::NameSearchRequest&) {
        return std::vector<qv::SearchHit>{qvtest::hit("/home/tester/log.txt", 10)};
    });
    f.search->refresh();   // nothing finished yet: nothing to read again
    EXPECT_EQ(f.engine->requestCount(), 0u);
    f.search->setText(QStringLiteral("log"));
    f.search->runNow();
    ASSERT_TRUE(f.settle(State::finished));

    // The hold starts after the first run has finished, so it affects only the refresh, which is
    // request 2.
    f.engine->hold();
    f.engine->setAnswer([](const qv::NameSearchRequest&) {
        // Same path with a new size: 99 in place of 10 shows which reading is on display.
        return std::vector<qv::SearchHit>{qvtest::hit("/home/tester/log.txt", 99)};
    });
    f.search->refresh();
    ASSERT_TRUE(qvtest::waitUntil([&] { return f.engine->requestCount() == 2; }));
    EXPECT_EQ(f.search->results().size(), 1u) << "the old reading stays until the new one";
    // A refresh runs in the background: the model doesn't count as searching, and the old hit
    // stays in place.
    EXPECT_FALSE(f.search->isSearching());
    f.engine->release(2);
    // The state can't be waited for here because it is finished already, so the test waits for the
    // new size. Calling front() relies on the refresh not emptying the list in between.
    ASSERT_TRUE(qvtest::waitUntil([&] { return f.search->results().front().size == 99; }));
    EXPECT_EQ(f.search->state(), State::finished);
}

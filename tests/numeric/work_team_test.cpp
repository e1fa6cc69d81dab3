// The team's contract: every index of a job once, on any number of threads;
// a failure ends the job with the exception of the lowest failing index, as a
// run on one thread would meet it; jobs back to back.
#include "numeric/work_team.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <utility>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "numeric/run_stop.h"

namespace hapshare {
namespace {

constexpr int team_sizes[] = {1, 2, 3, 7, 15};

TEST(WorkTeam, RunsEveryIndexOnceOnAnyNumberOfThreads) {
    for (const int size : team_sizes) {
        work_team team(size);
        EXPECT_EQ(team.size(), size);
        for (const int count : {0, 1, 5, 1000}) {
            std::vector<std::atomic<int>> runs(static_cast<std::size_t>(count));
            std::atomic<int> bad_worker{0};
            team.run(count, [&](int index, int worker) {
                runs[static_cast<std::size_t>(index)]++;
                if (worker < 0 || worker >= size) bad_worker++;
            });
            int wrong = 0;
            for (const auto& n : runs) wrong += n != 1;
            EXPECT_EQ(wrong, 0) << size << " threads, " << count << " indices";
            EXPECT_EQ(bad_worker, 0);
        }
        std::vector<int> covered(103, 0);
        team.run_blocks(103, 10, [&](int begin, int end, int) {
            for (int i = begin; i < end; ++i) ++covered[static_cast<std::size_t>(i)];
        });
        EXPECT_EQ(std::vector<int>(103, 1), covered) << size;
    }
}

// Several indices fail, each with its own message; whatever the threads and
// their timing, the job ends with the lowest one's, after every index below
// it has run. Allocation failures pass through as they are.
TEST(WorkTeam, TheLowestFailingIndexEndsTheJob) {
    for (const int size : team_sizes) {
        work_team team(size);
        for (const int lowest : {0, 3, 498}) {
            std::vector<std::atomic<int>> runs(500);
            try {
                team.run(500, [&](int index, int) {
                    runs[static_cast<std::size_t>(index)]++;
                    if (index == lowest || index == 499 || (index > lowest && index % 7 == 0))
                        stop_run("stop at index " + std::to_string(index) + "\n", 1 + index % 3);
                });
                ADD_FAILURE() << "no failure reported";
            } catch (const run_stop& stop) {
                EXPECT_EQ(stop.text, "stop at index " + std::to_string(lowest) + "\n") << size << " threads";
                EXPECT_EQ(stop.status, 1 + lowest % 3);
            }
            for (int i = 0; i < lowest; ++i) EXPECT_EQ(runs[static_cast<std::size_t>(i)], 1) << i;
        }
        EXPECT_THROW(team.run(50, [](int index, int) {
            if (index == 20) throw std::bad_alloc();
        }),
                     std::bad_alloc);
        // The team goes on working after a failure.
        std::atomic<int> total{0};
        team.run(100, [&](int index, int) { total += index; });
        EXPECT_EQ(total, 4950);
    }
}

// A dismissed team (its helpers told to end while the caller waits for the
// disk) still runs whole jobs, on the caller alone, failures included.
TEST(WorkTeam, ADismissedTeamRunsItsJobsOnTheCaller) {
    for (const int size : team_sizes) {
        work_team team(size);
        team.run(10, [](int, int) {});
        team.dismiss();
        std::vector<int> order;
        bool only_caller = true;
        team.run(50, [&](int index, int worker) {
            order.push_back(index);
            only_caller = only_caller && worker == 0;
        });
        std::vector<int> expected(50);
        for (int i = 0; i < 50; ++i) expected[static_cast<std::size_t>(i)] = i;
        EXPECT_EQ(order, expected) << size;
        EXPECT_TRUE(only_caller) << size;
        EXPECT_THROW(team.run(5, [](int index, int) {
            if (index == 2) stop_run("stop\n", 1);
        }),
                     run_stop);
    }
}

// Helpers run on stacks smaller than the system's default; a job may still
// use half a megabyte of stack on any thread (the stages use far less).
TEST(WorkTeam, AJobHasHalfAMegabyteOfStackOnEveryThread) {
    work_team team(7);
    std::atomic<long long> total{0};
    team.run(64, [&](int index, int) {
        volatile unsigned char block[512 * 1024];
        for (std::size_t i = 0; i < sizeof block; i += 4096) block[i] = static_cast<unsigned char>(index);
        long long sum = 0;
        for (std::size_t i = 0; i < sizeof block; i += 4096) sum += block[i];
        total += sum;
    });
    EXPECT_EQ(total, 128LL * (63 * 64 / 2));
}

// An EM runs hundreds of short jobs in a row; each must see its own job's
// indices and leave nothing behind for the next.
TEST(WorkTeam, ManyShortJobsInARow) {
    work_team team(7);
    std::vector<long long> slot(64);
    long long expected = 0, got = 0;
    for (int job = 0; job < 3000; ++job) {
        const int count = 1 + job % 64;
        team.run(count, [&](int index, int) { slot[static_cast<std::size_t>(index)] = job * 100LL + index; });
        for (int i = 0; i < count; ++i) {
            expected += job * 100LL + i;
            got += slot[static_cast<std::size_t>(i)];
        }
    }
    EXPECT_EQ(got, expected);
}

// Helpers that have gone to sleep between jobs (the caller was away far
// longer than they wait awake) come back for the next job, and all of them,
// not only the one the caller wakes; and a team whose helpers sleep ends.
// Each job's indices hold on until every helper has taken one, with a
// deadline, so a helper that sleeps through shows as a short count, not a
// hang.
TEST(WorkTeam, HelpersThatSleptWakeForTheNextJob) {
    constexpr int size = 4;
    auto team = std::make_unique<work_team>(size);
    if (team->size() < size) GTEST_SKIP() << "the system gave the team fewer threads";
    for (int round = 0; round < 5; ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::atomic<int> seen_mask{0};
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        team->run(size * 8, [&](int, int worker) {
            seen_mask.fetch_or(1 << worker);
            while (seen_mask.load() != (1 << size) - 1 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
        });
        EXPECT_EQ(seen_mask.load(), (1 << size) - 1) << "round " << round;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    team.reset();  // ends with every helper asleep
}

// Items pass stages 0, 1, 2; failures at several items and stages. The one
// reported is what stage 0 of every item, then stage 1 of every item, and so
// on meets first, on any number of threads and with no team at all.
TEST(WorkTeam, StagedItemsReportTheFailureOfTheLowestStageFirst) {
    struct case_ {
        std::vector<std::pair<int, int>> failing;  // (item, stage)
        int item, stage;                            // the one reported
    };
    const std::vector<case_> cases = {
        {{{90, 2}, {40, 1}, {300, 1}}, 40, 1},
        {{{5, 2}, {299, 0}, {17, 1}}, 299, 0},
        {{{8, 2}, {3, 2}}, 3, 2},
    };
    for (const case_& c : cases)
        for (const int size : {0, 1, 2, 7, 15}) {
            std::unique_ptr<work_team> team = size > 0 ? std::make_unique<work_team>(size) : nullptr;
            std::vector<std::atomic<int>> reached(301);
            const stage_failure failure = for_each_item_by_stage(team.get(), 1, 300, 8, [&](int i, int, int& stage) {
                for (stage = 0; stage < 3; ++stage) {
                    for (const auto& [item, at] : c.failing)
                        if (item == i && at == stage) stop_run("item " + std::to_string(i) + "\n");
                    reached[static_cast<std::size_t>(i)] = stage + 1;
                }
            });
            ASSERT_TRUE(failure.exception) << size;
            EXPECT_EQ(failure.item, c.item) << size << " threads";
            EXPECT_EQ(failure.stage, c.stage) << size << " threads";
            try {
                std::rethrow_exception(failure.exception);
            } catch (const run_stop& stop) {
                EXPECT_EQ(stop.text, "item " + std::to_string(c.item) + "\n");
            }
            EXPECT_EQ(reached[250], 3) << "every item runs whatever fails";
        }
    work_team team(4);
    EXPECT_FALSE(for_each_item_by_stage(&team, 1, 50, 8, [](int, int, int& stage) { stage = 2; }).exception);
}

TEST(WorkTeam, ThreadCounts) {
    EXPECT_GE(available_cores(), 1);
    EXPECT_EQ(resolve_thread_count(0), available_cores());
    EXPECT_EQ(resolve_thread_count(3), 3);
    EXPECT_EQ(resolve_thread_count(1), 1);
}

}  // namespace
}  // namespace hapshare

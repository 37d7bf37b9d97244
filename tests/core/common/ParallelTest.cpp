#include "core/common/Parallel.h"
#include "core/common/Statistics.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace bl;

namespace {

// Work of uneven length, so that later items often finish before earlier ones.
void Uneven(std::size_t i) {
    std::this_thread::sleep_for(std::chrono::microseconds((i * 7919) % 400));
}

}  // namespace

// What the reports write comes out as a plain loop would write it, whatever finishes first,
// and no more work runs ahead than a few items a thread (memory stays flat).
TEST(InOrder, HandsEveryResultOverInOrderWithFewWaiting) {
    constexpr std::size_t kCount = 500;
    std::atomic<std::size_t> started{0};
    std::atomic<std::size_t> handed{0};
    std::atomic<std::size_t> mostAhead{0};
    std::vector<std::size_t> order;
    InOrder<std::size_t>(
        kCount,
        [&](std::size_t i) {
            const std::size_t ahead = ++started - handed.load();
            std::size_t seen = mostAhead.load();
            while (ahead > seen && !mostAhead.compare_exchange_weak(seen, ahead)) {
            }
            Uneven(i);
            return i * i;
        },
        [&](std::size_t i, std::size_t& square) {
            EXPECT_EQ(square, i * i);
            order.push_back(i);
            ++handed;
        });
    ASSERT_EQ(order.size(), kCount);
    for (std::size_t i = 0; i < kCount; ++i) {
        EXPECT_EQ(order[i], i);
    }
    const std::size_t threads = ThreadsFor(kCount);
    EXPECT_LE(mostAhead.load(), 5 * threads);
}

// A failure is told at its own turn: everything before it was handed over, nothing after.
TEST(InOrder, AFailureIsThrownAtItsTurn) {
    std::vector<std::size_t> handed;
    EXPECT_THROW(InOrder<int>(
                     200,
                     [](std::size_t i) {
                         Uneven(i);
                         if (i == 57) {
                             throw std::runtime_error("item 57");
                         }
                         return static_cast<int>(i);
                     },
                     [&](std::size_t i, int&) { handed.push_back(i); }),
                 std::runtime_error);
    ASSERT_EQ(handed.size(), 57U);
    EXPECT_EQ(handed.back(), 56U);
}

TEST(MapInParallel, GivesWhatALoopGivesAndItsFailures) {
    const std::vector<long> squares =
        MapInParallel<long>(1000, [](std::size_t i) { return static_cast<long>(i * i); });
    ASSERT_EQ(squares.size(), 1000U);
    for (std::size_t i = 0; i < squares.size(); ++i) {
        ASSERT_EQ(squares[i], static_cast<long>(i * i));
    }
    EXPECT_THROW(MapInParallel<int>(1000,
                                    [](std::size_t i) {
                                        if (i == 999) {
                                            throw std::runtime_error("last");
                                        }
                                        return 0;
                                    }),
                 std::runtime_error);
}

// The resamples drawn for a statistic worked out on several threads are the bootstrap's own:
// the same seed gives the same intervals either way.
TEST(BootstrapDraws, AreTheResamplesOfTheBootstrap) {
    const std::vector<std::vector<int>> draws = stats::BootstrapDraws(37, 300, 11);
    std::size_t r = 0;
    stats::Bootstrap(37, 300, 11, [&](const std::vector<int>& drawn) {
        EXPECT_EQ(drawn, draws.at(r++));
        return 0.0;
    });
    EXPECT_EQ(r, draws.size());
}

#include "htlib/zrk_error.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(ZrkError, FirstErrorWinsAndZeroClears)
{
    ZRKSetErrorInfo(0);
    ZRKSetErrorInfo(4101);
    ZRKSetErrorInfo(4102);
    const char *msg = nullptr;
    EXPECT_EQ(ZRKGetErrorInfo(&msg), 4101);
    ASSERT_NE(msg, nullptr);
    EXPECT_EQ(std::string(msg), "");
    ZRKSetErrorInfo(0);
    EXPECT_EQ(ZRKGetErrorInfo(nullptr), 0);
    ZRKSetErrorInfo(4102);
    EXPECT_EQ(ZRKGetErrorInfo(nullptr), 4102);
    ZRKSetErrorInfo(0);
}

// A parser's refusal keeps the first error like any report, and a zero code must not clear it.
TEST(ZrkError, FailReportsAndReturnsItsCodeButNeverClears)
{
    ZRKSetErrorInfo(0);
    EXPECT_EQ(ZRKFail(0), 0);
    EXPECT_EQ(ZRKGetErrorInfo(nullptr), 0);
    EXPECT_EQ(ZRKFail(4451), 4451);
    EXPECT_EQ(ZRKFail(0), 0);
    EXPECT_EQ(ZRKFail(4452), 4452);
    EXPECT_EQ(ZRKGetErrorInfo(nullptr), 4451);
    ZRKSetErrorInfo(0);
}

TEST(ZrkError, ConcurrentReportsKeepExactlyOneOfTheFirstErrors)
{
    for (int round = 0; round < 50; ++round) {
        ZRKSetErrorInfo(0);
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([t, &go] {
                while (!go.load()) {
                }
                // Each thread reports its own first code, then a later one that must never win
                // once any first code is in the slot.
                ZRKSetErrorInfo(1000 + t);
                ZRKSetErrorInfo(2000 + t);
            });
        }
        go.store(true);
        for (auto &th : threads) th.join();
        const int32_t code = ZRKGetErrorInfo(nullptr);
        EXPECT_GE(code, 1000);
        EXPECT_LT(code, 1008) << "a later report replaced the first error";
    }
    ZRKSetErrorInfo(0);
}

} // namespace

// Tests of the platform thread layer's own rules.
#include "platform/threads/thread.h"

#include <gtest/gtest.h>

#include <signal.h>

namespace
{
std::uint32_t ReportQuitSignalsBlocked(void*)
{
    sigset_t current;
    pthread_sigmask(SIG_BLOCK, nullptr, &current);
    return (sigismember(&current, SIGINT) == 1 ? 1u : 0u) | (sigismember(&current, SIGTERM) == 1 ? 2u : 0u);
}
} // namespace

// Quit signals must reach the main thread, which polls their flag, never a sleeping engine thread.
TEST(PlatformThread, EngineThreadsBlockTheQuitSignals)
{
    const std::uint32_t id = KMT::PlatformCreateThread(ReportQuitSignalsBlocked, nullptr);
    ASSERT_NE(id, 0u);
    std::uint32_t blocked = 0;
    ASSERT_TRUE(KMT::PlatformJoinThread(id, &blocked));
    EXPECT_EQ(blocked, 3u);
}

// ENDIAN: per-thread flags, the conversions, the single entry per thread, and a thread stress.
#include "core/endian.h"

#include "core/manager_registry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace KMT
{
namespace
{
// Flags outlive tests on the same thread: every test leaves its thread not swapping.
struct SWAP_SCOPE
{
    SWAP_SCOPE() { ENDIAN::SetSwapping(1); }
    ~SWAP_SCOPE() { ENDIAN::SetSwapping(0); }
};

TEST(EndianTest, CreateRegistersOnce)
{
    ENDIAN* endian = ENDIAN::Create();
    EXPECT_EQ(ENDIAN::Create(), endian);
    EXPECT_EQ(FindManager("ENDIAN"), endian);
}

TEST(EndianTest, ThreadWithoutEntryNeverSwaps)
{
    std::thread thread(
        []
        {
            EXPECT_EQ(ENDIAN::IsSwapping(), 0);
            EXPECT_EQ(ENDIAN::Swap16(0x1234), 0x1234);
            EXPECT_EQ(ENDIAN::Swap32(0x12345678u), 0x12345678u);
            EXPECT_EQ(ENDIAN::Swap64(0x0102030405060708ull), 0x0102030405060708ull);
            u32 word = 0xAABBCCDDu;
            ENDIAN::Swap32InPlace(&word);
            EXPECT_EQ(word, 0xAABBCCDDu);
        });
    thread.join();
}

TEST(EndianTest, SwappingThreadReversesBytesOnlyOnThatThread)
{
    SWAP_SCOPE swap;
    EXPECT_EQ(ENDIAN::IsSwapping(), 1);
    EXPECT_EQ(ENDIAN::Swap16(0x1234), 0x3412);
    EXPECT_EQ(ENDIAN::Swap32(0x12345678u), 0x78563412u);
    EXPECT_EQ(ENDIAN::Swap64(0x0102030405060708ull), 0x0807060504030201ull);
    EXPECT_EQ(ENDIAN::SwapFloat(1.0f), 0x0000803Fu);
    EXPECT_EQ(ENDIAN::SwapDouble(1.0), 0x000000000000F03Full);
    u32 word = 0xAABBCCDDu;
    ENDIAN::Swap32InPlace(&word);
    EXPECT_EQ(word, 0xDDCCBBAAu);

    std::thread other([] { EXPECT_EQ(ENDIAN::Swap16(0x1234), 0x1234); });
    other.join();
}

TEST(EndianTest, Swap32ArrayLeavesTheTrailingPartialWord)
{
    SWAP_SCOPE swap;
    u8 bytes[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    ENDIAN::Swap32Array(bytes, sizeof(bytes));
    const u8 expected[10] = {4, 3, 2, 1, 8, 7, 6, 5, 9, 10};
    EXPECT_EQ(std::memcmp(bytes, expected, sizeof(bytes)), 0);
}

TEST(EndianTest, SettingTwiceKeepsOneEntry)
{
    ENDIAN* endian = ENDIAN::Create();
    std::thread thread(
        [endian]
        {
            const u32 before = endian->GetEntryCount();
            ENDIAN::SetSwapping(0);
            const u32 afterFirst = endian->GetEntryCount();
            ENDIAN::SetSwapping(1);
            EXPECT_EQ(endian->GetEntryCount(), afterFirst);
            // A new thread may reuse the id of an ended one and so already have an entry.
            EXPECT_LE(afterFirst, before + 1);
            EXPECT_EQ(ENDIAN::IsSwapping(), 1);
            ENDIAN::SetSwapping(0);
        });
    thread.join();
}

TEST(EndianTest, ThreadsSeeOnlyTheirOwnFlags)
{
    constexpr int THREADS = 8;
    constexpr int ROUNDS = 2000;
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
    {
        threads.emplace_back(
            [t, &mismatches]
            {
                for (int i = 0; i < ROUNDS; ++i)
                {
                    const u8 flag = static_cast<u8>((i + t) & 1);
                    ENDIAN::SetSwapping(flag);
                    const u16 expected = flag ? 0x3412 : 0x1234;
                    if (ENDIAN::IsSwapping() != flag || ENDIAN::Swap16(0x1234) != expected)
                        mismatches.fetch_add(1);
                }
                ENDIAN::SetSwapping(0);
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}
} // namespace
} // namespace KMT

// Tests of the address-space layer (aligned reservation, commit, decommit, release) and of the
// C runtime heap forwarding used when MEM's pools are off.
#include "platform/memory/address_space.h"
#include "platform/memory/system_heap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace KMT
{
namespace
{
constexpr std::size_t GIB = std::size_t(1) << 30;
constexpr std::size_t CHUNK = 128 * 1024;

TEST(AddressSpaceTest, PageSizeIsAPowerOfTwo)
{
    const std::size_t page = GetSystemPageSize();
    EXPECT_GE(page, 4096u);
    EXPECT_EQ(page & (page - 1), 0u);
}

TEST(AddressSpaceTest, AlignedReservationIsAlignedWhateverTheHint)
{
    // A hint that is itself misaligned must still give an aligned base.
    for (const std::uintptr_t hint :
         {std::uintptr_t(0), std::uintptr_t(0x40000000), std::uintptr_t(0x123456000)})
    {
        SCOPED_TRACE(hint);
        void* base = ReserveAlignedAddressSpace(GIB, GIB, hint);
        ASSERT_NE(base, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(base) % GIB, 0u);
        EXPECT_TRUE(ReleaseAddressSpace(base, GIB));
    }
}

TEST(AddressSpaceTest, RefusesBadArguments)
{
    EXPECT_EQ(ReserveAddressSpace(0, 0), nullptr);
    EXPECT_EQ(ReserveAlignedAddressSpace(GIB, 3 * 4096, 0), nullptr);
    EXPECT_EQ(ReserveAlignedAddressSpace(0, GIB, 0), nullptr);
    EXPECT_EQ(ReserveAlignedAddressSpace(SIZE_MAX - 10, GIB, 0), nullptr);
}

TEST(AddressSpaceTest, CommitDecommitAndCommitAgainReadsZero)
{
    auto* base = static_cast<unsigned char*>(ReserveAlignedAddressSpace(GIB, GIB, 0));
    ASSERT_NE(base, nullptr);
    unsigned char* chunk = base + 5 * CHUNK;
    ASSERT_TRUE(CommitAddressSpace(chunk, 2 * CHUNK));
    std::memset(chunk, 0xAB, 2 * CHUNK);
    EXPECT_EQ(chunk[2 * CHUNK - 1], 0xAB);
    ASSERT_TRUE(DecommitAddressSpace(chunk, CHUNK));
    EXPECT_EQ(chunk[CHUNK], 0xAB); // the second chunk is untouched
    ASSERT_TRUE(CommitAddressSpace(chunk, CHUNK));
    for (std::size_t i = 0; i < CHUNK; i += 512)
        ASSERT_EQ(chunk[i], 0) << i;
    EXPECT_TRUE(ReleaseAddressSpace(base, GIB));
}

TEST(AddressSpaceTest, DecommittedPagesAreInaccessible)
{
    auto* base = static_cast<unsigned char*>(ReserveAlignedAddressSpace(GIB, GIB, 0));
    ASSERT_NE(base, nullptr);
    ASSERT_TRUE(CommitAddressSpace(base, CHUNK));
    base[0] = 1;
    ASSERT_TRUE(DecommitAddressSpace(base, CHUNK));
    EXPECT_DEATH({ base[0] = 2; }, "");
    ReleaseAddressSpace(base, GIB);
}

TEST(SystemHeapTest, AlignedBlocksAndTheirReallocation)
{
    for (const std::size_t alignment :
         {std::size_t(1), std::size_t(16), std::size_t(64), std::size_t(100), std::size_t(4096)})
    {
        SCOPED_TRACE(alignment);
        auto* p = static_cast<unsigned char*>(SystemHeapAllocateAligned(alignment, 100));
        ASSERT_NE(p, nullptr);
        const std::size_t expected = alignment <= 16 ? 16 : alignment == 100 ? 128 : alignment;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % expected, 0u);
        EXPECT_GE(SystemHeapUsableSize(p), 100u);
        for (int i = 0; i < 100; ++i)
            p[i] = static_cast<unsigned char>(i);
        auto* q = static_cast<unsigned char*>(SystemHeapReallocateAligned(p, alignment, 5000));
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(q) % expected, 0u);
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ(q[i], i);
        q = static_cast<unsigned char*>(SystemHeapReallocateAligned(q, alignment, 10));
        EXPECT_EQ(q[9], 9);
        SystemHeapFreeAligned(q);
    }
    EXPECT_EQ(SystemHeapUsableSize(nullptr), 0u);
    void* fresh = SystemHeapReallocateAligned(nullptr, 32, 8);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(fresh) % 32, 0u);
    SystemHeapFreeAligned(fresh);
}
} // namespace
} // namespace KMT

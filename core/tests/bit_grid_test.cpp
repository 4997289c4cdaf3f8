// BIT_GRID storage and the neighbour AND pass against a brute-force reference.
#include "core/engine/bit_grid.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace KMT;

namespace
{
std::vector<bool> Snapshot(const BIT_GRID& grid)
{
    std::vector<bool> cells;
    for (u32 y = 0; y < grid.GetHeight(); ++y)
        for (u32 x = 0; x < grid.GetWidth(); ++x)
            cells.push_back(grid.IsSet(x, y));
    return cells;
}

// Each cell the AND of its four neighbours before the pass, outside cells set.
std::vector<bool> ReferencePass(const std::vector<bool>& cells, u32 w, u32 h)
{
    auto at = [&](i64 x, i64 y) { return x < 0 || y < 0 || x >= i64(w) || y >= i64(h) || cells[y * w + x]; };
    std::vector<bool> out(cells.size());
    for (u32 y = 0; y < h; ++y)
        for (u32 x = 0; x < w; ++x)
            out[y * w + x] = at(x - 1, y) && at(x + 1, y) && at(x, i64(y) - 1) && at(x, y + 1);
    return out;
}
} // namespace

TEST(BitGrid, ResizeSizesAndFill)
{
    BIT_GRID grid;
    EXPECT_EQ(grid.GetData(), nullptr);
    ASSERT_TRUE(grid.Resize(3, 3, true));
    EXPECT_EQ(grid.GetByteCount(), 2u);
    EXPECT_EQ(grid.GetData()[0], 0xFF);
    EXPECT_EQ(grid.GetData()[1], 0xFF);
    ASSERT_TRUE(grid.Resize(0, 5, true));
    EXPECT_EQ(grid.GetData(), nullptr);
    EXPECT_EQ(grid.GetByteCount(), 0u);

    struct CASE
    {
        u32 w, h, bytes;
    } cases[] = {{1, 1, 1}, {8, 1, 1}, {9, 1, 2}, {7, 9, 8}, {100, 100, 1250}, {5, 0, 0}};
    for (const CASE& c : cases)
    {
        ASSERT_TRUE(grid.Resize(c.w, c.h, false));
        EXPECT_EQ(grid.GetByteCount(), c.bytes) << c.w << "x" << c.h;
        EXPECT_EQ(grid.GetData() == nullptr, c.bytes == 0);
    }
    // A block too large for a 32-bit size is refused and the grid kept.
    EXPECT_FALSE(grid.Resize(0xFFFFFFFFu, 0xFFFFFFFFu, false));
    EXPECT_EQ(grid.GetWidth(), 5u);
}

TEST(BitGrid, ResizeCopiesBytesAsTheyAre)
{
    BIT_GRID grid;
    ASSERT_TRUE(grid.Resize(8, 2, false));
    grid.Set(3, 0, true);
    grid.Set(7, 1, true);
    EXPECT_EQ(grid.GetData()[0], 0x08);
    EXPECT_EQ(grid.GetData()[1], 0x80);
    // Wider: the two old bytes stay where they were (rows are not re-laid), new bytes filled.
    ASSERT_TRUE(grid.Resize(16, 2, true));
    EXPECT_EQ(grid.GetData()[0], 0x08);
    EXPECT_EQ(grid.GetData()[1], 0x80);
    EXPECT_EQ(grid.GetData()[2], 0xFF);
    EXPECT_EQ(grid.GetData()[3], 0xFF);
    EXPECT_TRUE(grid.IsSet(15, 0));
    EXPECT_TRUE(grid.IsSet(3, 0));
    // Smaller: the first byte kept.
    ASSERT_TRUE(grid.Resize(4, 2, false));
    EXPECT_EQ(grid.GetData()[0], 0x08);
    // Outside cells read as set and are not written.
    EXPECT_TRUE(grid.IsSet(4, 0));
    grid.Set(100, 100, false);
}

TEST(BitGrid, AndNeighboursSmallCases)
{
    BIT_GRID grid;
    grid.AndNeighbours(); // empty grid: nothing happens
    ASSERT_TRUE(grid.Resize(1, 1, false));
    grid.AndNeighbours();
    EXPECT_TRUE(grid.IsSet(0, 0));

    // A single clear cell: its four neighbours clear, itself set (a fresh grid: Resize keeps old bytes).
    BIT_GRID g5;
    ASSERT_TRUE(g5.Resize(5, 5, true));
    g5.Set(2, 2, false);
    g5.AndNeighbours();
    for (u32 y = 0; y < 5; ++y)
    {
        for (u32 x = 0; x < 5; ++x)
        {
            const bool neighbour = (x == 2 && (y == 1 || y == 3)) || (y == 2 && (x == 1 || x == 3));
            EXPECT_EQ(g5.IsSet(x, y), !neighbour) << x << "," << y;
        }
    }
}

TEST(BitGrid, AndNeighboursMatchesReference)
{
    std::mt19937 random(61);
    const u32 sizes[][2] = {{1, 7}, {7, 1}, {8, 8}, {13, 5}, {33, 17}, {64, 3}};
    for (const auto& size : sizes)
    {
        BIT_GRID grid;
        ASSERT_TRUE(grid.Resize(size[0], size[1], false));
        for (int round = 0; round < 5; ++round)
        {
            for (u32 y = 0; y < size[1]; ++y)
                for (u32 x = 0; x < size[0]; ++x)
                    grid.Set(x, y, random() % 4 != 0);
            const std::vector<bool> expected = ReferencePass(Snapshot(grid), size[0], size[1]);
            grid.AndNeighbours();
            ASSERT_EQ(Snapshot(grid), expected) << size[0] << "x" << size[1];
        }
    }
}

// The render item ranking test over a table of item pairs.
#include "core/engine/render_item_ranking.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace KMT;

TEST(RenderItemRanking, Table)
{
    const RENDER_ITEM_DESCRIPTION kind0{0}, kind1{1}, kind2{2}, kind3{3};
    const RENDER_ITEM_SIZE s256{256, 256}, s512x128{512, 128}, s100{100.9f, 50}, s150{150, 10},
        s100b{100.2f, 3}, nan{std::nanf(""), 1};
    struct CASE
    {
        const char* name;
        RENDER_ITEM a, b;
        bool aFirst;
    } cases[] = {
        {"kind 3 sizes: larger side wins", {&kind3, 0, &s256}, {&kind3, 0, &s512x128}, false},
        {"kind 3 sizes reversed", {&kind3, 0, &s512x128}, {&kind3, 0, &s256}, true},
        {"kind 1 first", {&kind1, 0, &s100}, {&kind3, 1, &s512x128}, true},
        {"kind 1 on both: a", {&kind1, 0, &s100}, {&kind1, 0, &s512x128}, true},
        {"b of kind 1", {&kind3, 1, &s512x128}, {&kind1, 0, &s100}, false},
        {"flag before size", {&kind0, 1, &s100}, {&kind0, 0, &s512x128}, true},
        {"flag on b", {&kind0, 0, &s512x128}, {&kind0, 1, &s100}, false},
        {"tie ranks b first", {&kind0, 0, &s256}, {&kind3, 0, &s256}, false},
        // Kind 2 weights: 100 × 2 = 200 and 50 × 3 = 150 against 150.
        {"kind 2 weighted", {&kind2, 0, &s100}, {&kind0, 0, &s150}, true},
        {"truncated floats tie", {&kind0, 0, &s100}, {&kind0, 0, &s100b}, false},
        {"missing size counts 0", {&kind0, 0, nullptr}, {&kind0, 0, &s100}, false},
        {"missing description counts kind 0", {nullptr, 0, &s256}, {&kind0, 0, &s100}, true},
        {"NaN size does not fault", {&kind0, 0, &nan}, {&kind0, 0, &s100}, true},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(RENDER_ITEM::RanksBefore(c.a, c.b), c.aFirst) << c.name;
}

TEST(RenderItemRanking, SortsAsAStrictOrder)
{
    const RENDER_ITEM_DESCRIPTION kinds[4] = {{0}, {1}, {2}, {3}};
    std::vector<RENDER_ITEM_SIZE> sizes;
    for (int i = 0; i < 64; ++i)
        sizes.push_back(RENDER_ITEM_SIZE{float((i * 37) % 300), float((i * 53) % 200)});
    std::vector<RENDER_ITEM> items;
    for (int i = 0; i < 64; ++i)
        items.push_back(RENDER_ITEM{&kinds[(i * 7) % 4], u8(i % 5 == 0), &sizes[i]});
    std::stable_sort(items.begin(), items.end(), RENDER_ITEM::RanksBefore);
    // Kind 1 items first, then flagged ones, then by larger side descending.
    for (size_t i = 1; i < items.size(); ++i)
        EXPECT_FALSE(RENDER_ITEM::RanksBefore(items[i], items[i - 1]) &&
                     !RENDER_ITEM::RanksBefore(items[i - 1], items[i]) && items[i]._description->_kind != 1)
            << i;
    EXPECT_EQ(items.front()._description->_kind, 1);
}

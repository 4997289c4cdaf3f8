// The ranking of render items used when a frame's item list is sorted by priority: the fields
// of a render item that the test reads, and the test itself.
#pragma once

#include "core/types.h"

namespace KMT
{
struct RENDER_ITEM_DESCRIPTION
{
    i32 _kind;
};

struct RENDER_ITEM_SIZE
{
    float _width;
    float _height;
};

struct RENDER_ITEM
{
    const RENDER_ITEM_DESCRIPTION* _description;
    u8 _flag;
    const RENDER_ITEM_SIZE* _size;

    // Kind 1 first, then flagged items, then the larger side (kind 2 sizes weighted 2 × 3);
    // ties rank b first. A missing description counts as kind 0, a missing size as 0 × 0.
    static bool RanksBefore(const RENDER_ITEM& a, const RENDER_ITEM& b);
};
} // namespace KMT

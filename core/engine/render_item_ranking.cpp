// The render item ranking test.
#include "core/engine/render_item_ranking.h"

#include <xmmintrin.h>

namespace KMT
{
namespace
{
i32 KindOf(const RENDER_ITEM& item)
{
    return item._description ? item._description->_kind : 0;
}

// The processor's truncating conversion: sizes beyond the integer range (or NaN) give the
// indefinite integer rather than undefined behaviour.
u32 Truncate(float value)
{
    return u32(_mm_cvttss_si32(_mm_set_ss(value)));
}

u32 LargerSide(const RENDER_ITEM& item)
{
    if (!item._size)
        return 0;
    u32 width = Truncate(item._size->_width);
    u32 height = Truncate(item._size->_height);
    if (KindOf(item) == 2)
    {
        width *= 2;
        height *= 3;
    }
    return width > height ? width : height;
}
} // namespace

bool RENDER_ITEM::RanksBefore(const RENDER_ITEM& a, const RENDER_ITEM& b)
{
    if (KindOf(a) == 1)
        return true;
    if (KindOf(b) == 1)
        return false;
    if (a._flag)
        return true;
    if (b._flag)
        return false;
    return LargerSide(a) > LargerSide(b);
}
} // namespace KMT

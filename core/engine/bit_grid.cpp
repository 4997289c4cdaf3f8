// BIT_GRID storage and the neighbour AND pass.
#include "core/engine/bit_grid.h"

#include "core/mem.h"

#include <cstring>

namespace KMT
{
BIT_GRID::~BIT_GRID()
{
    if (_data)
        MEM::Free(_data);
}

bool BIT_GRID::Resize(u32 width, u32 height, bool fill)
{
    const u64 bits = u64(width) * u64(height);
    const u64 bytes = (bits + 7) / 8;
    if (bytes > 0xFFFFFFFFull)
        return false;
    u8* block = nullptr;
    if (bytes != 0)
    {
        block = static_cast<u8*>(MEM::Allocate(u32(bytes)));
        const u32 kept = _byteCount < u32(bytes) ? _byteCount : u32(bytes);
        if (kept != 0)
            std::memcpy(block, _data, kept);
        std::memset(block + kept, fill ? 0xFF : 0x00, size_t(bytes - kept));
    }
    if (_data)
        MEM::Free(_data);
    _data = block;
    _width = width;
    _height = height;
    _byteCount = u32(bytes);
    return true;
}

bool BIT_GRID::IsSet(u32 x, u32 y) const
{
    if (x >= _width || y >= _height)
        return true;
    return Bit(u64(x) + u64(y) * _width);
}

void BIT_GRID::Set(u32 x, u32 y, bool value)
{
    if (x >= _width || y >= _height)
        return;
    SetBit(u64(x) + u64(y) * _width, value);
}

void BIT_GRID::AndNeighbours()
{
    if (_width == 0 || _height == 0)
        return;
    // The row above as it was before the pass; the top row sees a set border.
    const u32 rowBytes = (_width + 7) / 8;
    u8* above = static_cast<u8*>(MEM::Allocate(rowBytes));
    std::memset(above, 0xFF, rowBytes);
    for (u32 y = 0; y < _height; ++y)
    {
        const u64 row = u64(y) * _width;
        bool left = true;
        for (u32 x = 0; x < _width; ++x)
        {
            const bool old = Bit(row + x);
            const bool up = (above[x >> 3] >> (x & 7)) & 1;
            const bool right = (x + 1 < _width) ? Bit(row + x + 1) : true;
            const bool down = (y + 1 < _height) ? Bit(row + _width + x) : true;
            SetBit(row + x, left && right && up && down);
            left = old;
            const u8 mask = u8(1u << (x & 7));
            above[x >> 3] = old ? u8(above[x >> 3] | mask) : u8(above[x >> 3] & ~mask);
        }
    }
    MEM::Free(above);
}
} // namespace KMT

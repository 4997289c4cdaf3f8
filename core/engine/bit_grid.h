// BIT_GRID: a width × height grid of bits in one MEM block, cell (x, y) being bit x + y × width
// (lowest bit of each byte first), with the neighbour erosion pass used on occupancy masks.
#pragma once

#include "core/types.h"

namespace KMT
{
class BIT_GRID
{
public:
    BIT_GRID() = default;
    BIT_GRID(const BIT_GRID&) = delete;
    BIT_GRID& operator=(const BIT_GRID&) = delete;
    ~BIT_GRID();

    // A new block of ceil(width × height / 8) bytes (none for an empty grid); the old bytes are
    // copied as they are, extra bytes become 0xFF when fill is set and 0 otherwise. False, grid
    // unchanged, when the block would not fit a 32-bit size.
    bool Resize(u32 width, u32 height, bool fill);
    // Every cell becomes the AND of its four neighbours' values from before the pass; cells
    // outside the grid count as set.
    void AndNeighbours();

    // Cells outside the grid read as set and are not written.
    bool IsSet(u32 x, u32 y) const;
    void Set(u32 x, u32 y, bool value);

    const u8* GetData() const { return _data; }
    u32 GetWidth() const { return _width; }
    u32 GetHeight() const { return _height; }
    u32 GetByteCount() const { return _byteCount; }

private:
    bool Bit(u64 index) const { return (_data[index >> 3] >> (index & 7)) & 1; }
    void SetBit(u64 index, bool value)
    {
        const u8 mask = u8(1u << (index & 7));
        _data[index >> 3] = value ? u8(_data[index >> 3] | mask) : u8(_data[index >> 3] & ~mask);
    }

    u8* _data = nullptr;
    u32 _width = 0;
    u32 _height = 0;
    u32 _byteCount = 0;
};
} // namespace KMT

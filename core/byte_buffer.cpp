// BYTE_BUFFER: growth by granularity steps and the appends of stored values.
#include "core/byte_buffer.h"

#include "core/mem.h"

#include <cstring>

namespace KMT
{
BYTE_BUFFER::BYTE_BUFFER(u32 granularity, u8* initial, u32 initialSize)
    : _capacity(initial ? initialSize : 0), _data(initial), _granularity(granularity ? granularity : 1),
      _initial(initial)
{
}

BYTE_BUFFER::~BYTE_BUFFER()
{
    if (_data && _data != _initial)
        MEM::Free(_data);
}

void BYTE_BUFFER::Reserve(u32 n)
{
    if (n <= _capacity)
        return;
    u64 capacity = static_cast<u64>(_granularity) * (n / _granularity + 1);
    if (capacity > 0xFFFFFFFFull)
        capacity = 0xFFFFFFFFull;
    u8* block = static_cast<u8*>(MEM::Allocate(static_cast<u32>(capacity)));
    if (_data && _highWater)
        std::memcpy(block, _data, _highWater);
    if (_data && _data != _initial)
        MEM::Free(_data);
    _data = block;
    _capacity = static_cast<u32>(capacity);
}

u8* BYTE_BUFFER::Append(const void* bytes, u32 n)
{
    const u64 end = static_cast<u64>(_length) + n;
    if (end > 0xFFFFFFFFull)
        return nullptr;
    const u8* source = static_cast<const u8*>(bytes);
    // Bytes from this very buffer move with it when it grows.
    if (_data && source >= _data && source < _data + _highWater && end > _capacity)
    {
        const u32 offset = static_cast<u32>(source - _data);
        Reserve(static_cast<u32>(end));
        source = _data + offset;
    }
    else
    {
        Reserve(static_cast<u32>(end));
    }
    u8* destination = _data + _length;
    if (n)
        std::memmove(destination, source, n);
    _length = static_cast<u32>(end);
    if (_highWater < _length)
        _highWater = _length;
    return destination;
}

void BYTE_BUFFER::AppendByte(u8 value)
{
    Append(&value, 1);
}
void BYTE_BUFFER::AppendU32(u32 value)
{
    Append(&value, 4);
}
void BYTE_BUFFER::AppendFloat(float value)
{
    Append(&value, 4);
}

void WriteU32Pair(const U32_PAIR& pair, BYTE_BUFFER& buffer)
{
    buffer.AppendU32(pair._first);
    buffer.AppendU32(pair._second);
}
} // namespace KMT

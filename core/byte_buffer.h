// BYTE_BUFFER: the growable byte array that stored objects are written into, with a write
// position (the length) and a high-water mark; values go in as they are in memory.
#pragma once

#include "core/types.h"

namespace KMT
{
// A stored reference {class id, instance id} and other pairs of 32-bit words.
struct U32_PAIR
{
    u32 _first = 0;
    u32 _second = 0;
};

class BYTE_BUFFER
{
public:
    // A buffer without initial space; the first append takes a MEM block.
    explicit BYTE_BUFFER(u32 granularity) : BYTE_BUFFER(granularity, nullptr, 0) {}
    BYTE_BUFFER(const BYTE_BUFFER&) = delete;
    BYTE_BUFFER& operator=(const BYTE_BUFFER&) = delete;
    ~BYTE_BUFFER();

    // Capacity for n bytes: grows to granularity x (n / granularity + 1) when n > capacity.
    void Reserve(u32 n);
    // Copies n bytes at the write position and answers where they went; null (nothing written)
    // when the length would pass 4 GiB.
    u8* Append(const void* bytes, u32 n);
    void AppendByte(u8 value);
    void AppendU32(u32 value);
    void AppendFloat(float value);

    u32 GetLength() const { return _length; }
    u32 GetHighWater() const { return _highWater; }
    u32 GetCapacity() const { return _capacity; }
    u32 GetGranularity() const { return _granularity; }
    u8* GetData() const { return _data; }
    bool UsesInitialBuffer() const { return _data == _initial && _initial != nullptr; }

protected:
    // The owner's initial space (usually the inline buffer of INLINE_BYTE_BUFFER).
    BYTE_BUFFER(u32 granularity, u8* initial, u32 initialSize);

private:
    u32 _highWater = 0;
    u32 _length = 0;
    u32 _capacity = 0;
    u8* _data = nullptr;
    u32 _granularity = 1;
    u8* _initial = nullptr;
};

// A BYTE_BUFFER whose first SIZE bytes live inside it, so small writes never allocate.
template <u32 SIZE> class INLINE_BYTE_BUFFER : public BYTE_BUFFER
{
public:
    explicit INLINE_BYTE_BUFFER(u32 granularity) : BYTE_BUFFER(granularity, _inlineBuffer, SIZE) {}

private:
    u8 _inlineBuffer[SIZE];
};

void WriteU32Pair(const U32_PAIR& pair, BYTE_BUFFER& buffer);
} // namespace KMT

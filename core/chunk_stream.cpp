// CHUNK_STREAM: bounded, lock-free reads over a memory buffer or a producer-filled ring;
// CHUNK_READ_BUFFER staging and chunk tags.
#include "core/chunk_stream.h"

#include "core/endian.h"
#include "core/mem.h"
#include "platform/threads/thread_id.h"

#include <cstring>
#include <new>

namespace KMT
{
CHUNK_STREAM::CHUNK_STREAM(const void* buffer, u32 size)
    : _total(size), _buffer(static_cast<const u8*>(buffer)), _bufferSize(size),
      _ring(static_cast<const u8*>(buffer)), _chunkSize(size), _ringSize(size)
{
    _ownedCounter = new (MEM::Allocate(sizeof(std::atomic<u32>))) std::atomic<u32>(size);
    _producerPosition = _ownedCounter;
}

CHUNK_STREAM::~CHUNK_STREAM()
{
    if (_ownedCounter)
    {
        _ownedCounter->~atomic();
        MEM::Free(_ownedCounter);
    }
}

void CHUNK_STREAM::SetupRing(const u8* ring, u32 ringBufferSize, u32 total,
                             const std::atomic<u32>* producerPosition, u32 chunkSize, u32 ringSize)
{
    if (_ownedCounter)
    {
        _ownedCounter->~atomic();
        MEM::Free(_ownedCounter);
        _ownedCounter = nullptr;
    }
    // A ring that is not two whole halves, or a buffer that cannot hold what the positions
    // address, would read outside the buffer: such a stream holds nothing.
    const bool sound = ring && producerPosition && chunkSize != 0 && ringSize == 2 * chunkSize &&
                       (ringBufferSize >= ringSize || ringBufferSize >= total);
    _total = sound ? total : 0;
    _buffer = ring;
    _bufferSize = ringBufferSize;
    _ring = ring;
    _chunkSize = chunkSize;
    _ringSize = ringSize;
    _readPosition = 0;
    _consumed.store(0, std::memory_order_release);
    _producerPosition = producerPosition;
    _currentHalf.store(1, std::memory_order_release);
    _abort.store(0, std::memory_order_release);
}

u32 CHUNK_STREAM::Consume(u8* destination, u32 n)
{
    if (n == 0)
        return 0;
    // A read that does not fit copies nothing at all.
    if (static_cast<u64>(_readPosition) + n > _total)
        return 0;
    u32 consumed = 0;
    while (n > 0)
    {
        u32 available = _producerPosition->load(std::memory_order_acquire);
        while (_readPosition >= available)
        {
            if (_abort.load(std::memory_order_acquire))
                return consumed;
            YieldThread();
            available = _producerPosition->load(std::memory_order_acquire);
        }
        const u32 p = _readPosition % _ringSize;
        const u32 spanEnd = p < _chunkSize ? _chunkSize : _ringSize;
        u32 length = available - _readPosition;
        if (length > spanEnd - p)
            length = spanEnd - p;
        if (length > n)
            length = n;
        if (destination)
        {
            std::memcpy(destination, _ring + p, length);
            destination += length;
        }
        _readPosition += length;
        _currentHalf.store(((_readPosition - 1) / _chunkSize) & 1, std::memory_order_release);
        _consumed.store(_readPosition, std::memory_order_release);
        n -= length;
        consumed += length;
    }
    return consumed;
}

CHUNK_STREAM& CHUNK_STREAM::Read(void* destination, u32 n)
{
    Consume(static_cast<u8*>(destination), n);
    return *this;
}

CHUNK_STREAM& CHUNK_STREAM::ReadByte(u8& out)
{
    Consume(&out, 1);
    return *this;
}

CHUNK_STREAM& CHUNK_STREAM::ReadBool(bool& out)
{
    u8 value = 0;
    if (Consume(&value, 1) == 1)
        out = value == 1;
    return *this;
}

CHUNK_STREAM& CHUNK_STREAM::Skip(u32 n)
{
    Consume(nullptr, n);
    return *this;
}

CHUNK_STREAM& CHUNK_STREAM::ReadU16(u16& out)
{
    u16 value;
    if (Consume(reinterpret_cast<u8*>(&value), 2) == 2)
        out = ENDIAN::Swap16(value);
    return *this;
}

CHUNK_STREAM& CHUNK_STREAM::ReadU32(u32& out)
{
    u32 value;
    if (Consume(reinterpret_cast<u8*>(&value), 4) == 4)
        out = ENDIAN::Swap32(value);
    return *this;
}

CHUNK_STREAM& CHUNK_STREAM::ReadI32(i32& out)
{
    u32 value;
    if (Consume(reinterpret_cast<u8*>(&value), 4) == 4)
        out = static_cast<i32>(ENDIAN::Swap32(value));
    return *this;
}

CHUNK_STREAM& CHUNK_STREAM::ReadU64(u64& out)
{
    u64 value;
    if (Consume(reinterpret_cast<u8*>(&value), 8) == 8)
        out = ENDIAN::Swap64(value);
    return *this;
}

CHUNK_STREAM& CHUNK_STREAM::ReadF32(float& out)
{
    u32 value;
    if (Consume(reinterpret_cast<u8*>(&value), 4) == 4)
    {
        ENDIAN::Swap32InPlace(&value);
        std::memcpy(&out, &value, 4);
    }
    return *this;
}

CHUNK_STREAM& CHUNK_STREAM::ReadU32Array(void* destination, u32 byteCount)
{
    if (!ENDIAN::IsSwapping())
        return Read(destination, byteCount);
    u8* p = static_cast<u8*>(destination);
    for (u32 i = 0; i < byteCount / 4; ++i)
    {
        u32 value;
        if (Consume(reinterpret_cast<u8*>(&value), 4) != 4)
            break;
        value = ENDIAN::Reverse32(value);
        std::memcpy(p + i * 4, &value, 4);
    }
    return *this;
}

CHUNK_STREAM& CHUNK_STREAM::ReadU16Array(void* destination, u32 byteCount)
{
    if (!ENDIAN::IsSwapping())
        return Read(destination, byteCount);
    u8* p = static_cast<u8*>(destination);
    for (u32 i = 0; i < byteCount / 2; ++i)
    {
        u16 value;
        if (Consume(reinterpret_cast<u8*>(&value), 2) != 2)
            break;
        value = ENDIAN::Reverse16(value);
        std::memcpy(p + i * 2, &value, 2);
    }
    return *this;
}

void ReadU32Pair(U32_PAIR& out, CHUNK_STREAM& stream)
{
    stream.ReadU32(out._first);
    stream.ReadU32(out._second);
}

bool CHUNK_READ_BUFFER::Fill(CHUNK_STREAM& stream, u32 n)
{
    Release();
    if (!stream.Fits(n))
        return false;
    u8* target = _inline;
    if (n > INLINE_SIZE)
    {
        _block = static_cast<u8*>(MEM::Allocate(n));
        target = _block;
    }
    const u32 before = stream.GetPosition();
    stream.Read(target, n);
    if (stream.GetPosition() - before != n)
    {
        Release();
        return false;
    }
    _cursor = target;
    _end = target + n;
    return true;
}

CHUNK_READ_BUFFER& CHUNK_READ_BUFFER::ReadU32(u32& out)
{
    if (GetRemaining() < 4)
        return *this;
    u32 value;
    std::memcpy(&value, _cursor, 4);
    _cursor += 4;
    out = ENDIAN::Swap32(value);
    return *this;
}

CHUNK_READ_BUFFER& CHUNK_READ_BUFFER::ReadF32(float& out)
{
    u32 bits;
    std::memcpy(&bits, &out, 4);
    ReadU32(bits);
    std::memcpy(&out, &bits, 4);
    return *this;
}

void CHUNK_READ_BUFFER::Release()
{
    if (_block)
        MEM::Free(_block);
    _block = nullptr;
    _cursor = _inline;
    _end = _inline;
}

u64 MakeChunkTag(const char* name)
{
    char tag[8];
    std::memset(tag, '_', sizeof(tag));
    if (name)
    {
        for (u32 i = 0; i < 8 && name[i]; ++i)
            tag[i] = name[i];
    }
    u64 value;
    std::memcpy(&value, tag, 8);
    return value;
}
} // namespace KMT

// MEMORY_STREAM: a growable block; typed values in the calling thread's byte order.
#include "kernel/io/memory_stream.h"

#include "core/chunk_stream.h"
#include "core/mem.h"
#include "kernel/io/file.h"

#include <cstring>

namespace KMT
{
MEMORY_STREAM::MEMORY_STREAM()
{
    _block = static_cast<u8*>(MEM::Allocate(DEFAULT_GROWTH_STEP));
    _capacity = DEFAULT_GROWTH_STEP;
}

MEMORY_STREAM::MEMORY_STREAM(u32 size)
{
    if (size != 0)
        _block = static_cast<u8*>(MEM::Allocate(size));
    _capacity = size;
}

MEMORY_STREAM::MEMORY_STREAM(void* buffer, u32 size)
{
    _size = size;
    _capacity = size;
    if (buffer != nullptr)
    {
        _block = static_cast<u8*>(buffer);
        _flags = FLAG_READABLE | FLAG_CALLER_BLOCK;
    }
    else
    {
        _block = size != 0 ? static_cast<u8*>(MEM::Allocate(size)) : nullptr;
        _flags = FLAG_READABLE;
    }
}

MEMORY_STREAM::~MEMORY_STREAM()
{
    if (_block != nullptr && (_flags & FLAG_CALLER_BLOCK) == 0)
        MEM::Free(_block);
}

void MEMORY_STREAM::Clear()
{
    if (_block != nullptr && (_flags & FLAG_CALLER_BLOCK) == 0)
        MEM::Free(_block);
    _block = nullptr;
    _size = 0;
    _capacity = 0;
    _position = 0;
    _flags = FLAG_WRITABLE;
}

void MEMORY_STREAM::SetCapacity(u32 capacity)
{
    u8* block = static_cast<u8*>(MEM::Allocate(capacity != 0 ? capacity : 1));
    const u32 keep = _size < capacity ? _size : capacity;
    if (_block != nullptr && keep != 0)
        std::memcpy(block, _block, keep);
    // A caller's buffer stays with its owner: the stream now works on its own copy.
    if (_block != nullptr && (_flags & FLAG_CALLER_BLOCK) == 0)
        MEM::Free(_block);
    _flags &= ~FLAG_CALLER_BLOCK;
    _block = block;
    _capacity = capacity;
}

void MEMORY_STREAM::Grow(u32 n)
{
    SetCapacity(_capacity + n);
}

void MEMORY_STREAM::MakeRoom(u32 n)
{
    if (static_cast<u64>(_position) + n <= _capacity)
        return;
    // Measured from the furthest of size and position, so a position moved past the size is
    // covered as well.
    const u64 end = static_cast<u64>(_position > _size ? _position : _size) + n;
    const u64 step = _growthStep != 0 ? _growthStep : 1;
    const u64 capacity = (end + step - 1) / step * step;
    SetCapacity(static_cast<u32>(capacity > 0xFFFFFFFFull ? 0xFFFFFFFFull : capacity));
}

void MEMORY_STREAM::WriteValue(const void* bytes, u32 n)
{
    MakeRoom(n);
    std::memcpy(_block + _position, bytes, n);
    _position += n;
    if (_position > _size)
        _size = _position;
}

bool MEMORY_STREAM::ReadValue(void* out, u32 n)
{
    const u32 left = BytesLeft();
    const u32 take = n < left ? n : left;
    if (take != 0)
        std::memcpy(out, _block + _position, take);
    if (take < n)
        std::memset(static_cast<u8*>(out) + take, 0, n - take);
    _position += take;
    return true;
}

bool MEMORY_STREAM::IsAtEnd()
{
    return _position >= _size;
}

bool MEMORY_STREAM::IsOpen()
{
    return _block != nullptr && _capacity != 0;
}

STREAM& MEMORY_STREAM::WriteStream(STREAM& source)
{
    const u32 size = source.GetSize();
    const u32 position = source.GetPosition();
    const u32 n = position < size ? size - position : 0;
    MakeRoom(n);
    std::memset(_block + _position, 0, n);
    source.ReadRaw(_block + _position, n);
    _position += n;
    if (_position > _size)
        _size = _position;
    return *this;
}

STREAM& MEMORY_STREAM::WriteString(const char* text)
{
    WriteValue(text, static_cast<u32>(std::strlen(text)) + 1);
    return *this;
}

STREAM& MEMORY_STREAM::ReadLine(char* buffer, u32 capacity)
{
    if (capacity == 0)
        return *this;
    u32 stored = 0;
    while (stored + 1 < capacity && _position < _size)
    {
        const char c = static_cast<char>(_block[_position++]);
        if (c == '\r')
        {
            if (_position < _size)
                ++_position; // the LF of CR LF, consumed unread
            break;
        }
        if (c == 0)
            break;
        buffer[stored++] = c;
    }
    buffer[stored] = 0;
    return *this;
}

u32 MEMORY_STREAM::ReadAvailable(void* buffer, u32 n)
{
    const u32 left = BytesLeft();
    const u32 take = n < left ? n : left;
    if (take != 0)
        std::memcpy(buffer, _block + _position, take);
    _position += take;
    return take;
}

u32 MEMORY_STREAM::FindText(const char* text)
{
    const u32 length = static_cast<u32>(std::strlen(text));
    const u32 start = _position;
    if (IsAtEnd() || length == 0)
        return 0xFFFFFFFF;
    u32 matched = 0;
    u32 read = 0;
    while (_position < _size)
    {
        const char c = static_cast<char>(_block[_position++]);
        ++read;
        if (c == text[matched])
            ++matched;
        else
            matched = 0;
        if (matched == length)
        {
            _position = start;
            return start + read - 1;
        }
    }
    _position = start;
    return 0xFFFFFFFF;
}

STREAM& MEMORY_STREAM::ReadIntoStream(STREAM& destination)
{
    const u32 count = GetSize();
    for (u32 i = 0; i < count; ++i)
    {
        i8 value = 0;
        ReadI8(value);
        destination.WriteI8(value);
    }
    return *this;
}

STREAM& MEMORY_STREAM::ReadString(char* buffer, u32 capacity)
{
    u32 stored = 0;
    while (_position < _size)
    {
        const char c = static_cast<char>(_block[_position++]);
        if (c == 0)
            break;
        // A text longer than the buffer is consumed whole but stored cut.
        if (stored + 1 < capacity)
            buffer[stored++] = c;
    }
    if (capacity != 0)
        buffer[stored] = 0;
    return *this;
}

STREAM& MEMORY_STREAM::CopyFrom(STREAM& source, u32 n)
{
    MakeRoom(n);
    // Bytes the source cannot deliver read as zeros rather than stale memory.
    std::memset(_block + _position, 0, n);
    source.ReadRaw(_block + _position, n);
    _position += n;
    if (_position > _size)
        _size = _position;
    return *this;
}

STREAM& MEMORY_STREAM::ReadRaw(void* buffer, u32 n)
{
    ReadAvailable(buffer, n);
    return *this;
}

STREAM& MEMORY_STREAM::WriteLine(const char* text)
{
    WriteValue(text, static_cast<u32>(std::strlen(text)));
    static const u8 END[2] = {13, 10};
    WriteValue(END, 2);
    return *this;
}

STREAM& MEMORY_STREAM::Write(const void* bytes, u32 n)
{
    return WriteRaw(bytes, n);
}

STREAM& MEMORY_STREAM::WriteRaw(const void* bytes, u32 n)
{
    if (n != 0)
        WriteValue(bytes, n);
    return *this;
}

void* MEMORY_STREAM::AppendZeros(u32 n)
{
    MakeRoom(n);
    u8* at = _block + _position;
    std::memset(at, 0, n);
    _position += n;
    if (_position > _size)
        _size = _position;
    return at;
}

STREAM& MEMORY_STREAM::Advance(u32 n)
{
    _position += n;
    return *this;
}

STREAM& MEMORY_STREAM::SeekForward(u32 n)
{
    return Advance(n);
}

STREAM& MEMORY_STREAM::SeekBackward(u32 n)
{
    _position = n < _position ? _position - n : 0;
    return *this;
}

STREAM& MEMORY_STREAM::Seek(u32 position)
{
    _position = position;
    return *this;
}

u32 MEMORY_STREAM::GetGrowthStep()
{
    return _growthStep;
}

STREAM& MEMORY_STREAM::SetGrowthStep(u32 n)
{
    _growthStep = n != 0 ? n : 1;
    return *this;
}

STREAM& MEMORY_STREAM::Reserve(u32 n)
{
    if (_capacity >= n)
        return *this;
    if (_block != nullptr && (_flags & FLAG_CALLER_BLOCK) == 0)
        MEM::Free(_block);
    _block = static_cast<u8*>(MEM::Allocate(n));
    _capacity = n;
    _size = 0;
    _position = 0;
    _flags = FLAG_WRITABLE;
    return *this;
}

STREAM& MEMORY_STREAM::SetReadMode()
{
    _flags = (_flags & FLAG_CALLER_BLOCK) | FLAG_READABLE;
    return *this;
}

STREAM& MEMORY_STREAM::SetWriteMode()
{
    _flags = (_flags & FLAG_CALLER_BLOCK) | FLAG_WRITABLE;
    return *this;
}

bool MEMORY_STREAM::Rewind()
{
    if ((_flags & FLAG_READABLE) == 0)
        return false;
    _position = 0;
    return true;
}

u32 MEMORY_STREAM::GetSize()
{
    return _size;
}

u32 MEMORY_STREAM::GetPosition()
{
    return _position;
}

STREAM& MEMORY_STREAM::SetPosition(u32 position)
{
    _position = position;
    return *this;
}

STREAM& MEMORY_STREAM::ReadUntil(char* buffer, u32 capacity, char delimiter)
{
    if (capacity < 2)
    {
        if (capacity == 1)
            buffer[0] = 0;
        return *this;
    }
    u32 stored = 0;
    while (_position < _size && stored + 1 < capacity)
    {
        const char c = static_cast<char>(_block[_position++]);
        if (c == delimiter || c == 0)
            break;
        buffer[stored++] = c;
    }
    buffer[stored] = 0;
    return *this;
}

bool MEMORY_STREAM::IsMemoryStream()
{
    return true;
}

STREAM& MEMORY_STREAM::AppendFromChunkStream(CHUNK_STREAM& stream, u32 n)
{
    MakeRoom(n);
    stream.Read(_block + _position, n);
    _position += n;
    if (_position > _size)
        _size = _position;
    return *this;
}

bool MEMORY_STREAM::LoadFromFile(FILE& file, u32 n, u32 offset)
{
    SetReadMode();
    const u64 start = offset & ~static_cast<u64>(SECTOR_SIZE - 1);
    const u64 end = (static_cast<u64>(offset) + n + SECTOR_SIZE - 1) & ~static_cast<u64>(SECTOR_SIZE - 1);
    const u64 bytes = end - start;
    if (bytes > 0xFFFFFFFFull)
        return false;
    if (_capacity < bytes)
    {
        if (_block != nullptr && (_flags & FLAG_CALLER_BLOCK) == 0)
            MEM::Free(_block);
        _block = static_cast<u8*>(MEM::Allocate(static_cast<u32>(bytes)));
        _capacity = static_cast<u32>(bytes);
        _flags &= ~FLAG_CALLER_BLOCK;
    }
    _size = n;
    _position = 0;
    return file.ReadAt(_block, static_cast<u32>(start), static_cast<u32>(bytes), true);
}
} // namespace KMT

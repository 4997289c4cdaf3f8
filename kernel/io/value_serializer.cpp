// VALUE_SERIALIZER's base answers and its chunk-stream, stream and memory implementations.
#include "kernel/io/value_serializer.h"

#include "core/chunk_stream.h"
#include "core/mem.h"
#include "core/stream.h"

#include <cstring>

namespace KMT
{
void VALUE_SERIALIZER::Seek(i32, u32) {}

void VALUE_SERIALIZER::WriteTo(VALUE_SERIALIZER&, u32) {}

void VALUE_SERIALIZER::Read(void*, u32) {}

const u8* VALUE_SERIALIZER::ReadPointer(u32)
{
    return nullptr;
}

VALUE_SERIALIZER& VALUE_SERIALIZER::ReadF64(double&)
{
    return *this;
}

VALUE_SERIALIZER& VALUE_SERIALIZER::ReadF32(float&)
{
    return *this;
}

VALUE_SERIALIZER& VALUE_SERIALIZER::ReadU64(u64&)
{
    return *this;
}

VALUE_SERIALIZER& VALUE_SERIALIZER::ReadU32(u32&)
{
    return *this;
}

VALUE_SERIALIZER& VALUE_SERIALIZER::ReadU16(u16&)
{
    return *this;
}

VALUE_SERIALIZER& VALUE_SERIALIZER::ReadU8(u8&)
{
    return *this;
}

VALUE_SERIALIZER& VALUE_SERIALIZER::ReadI64(i64&)
{
    return *this;
}

VALUE_SERIALIZER& VALUE_SERIALIZER::ReadI32(i32&)
{
    return *this;
}

VALUE_SERIALIZER& VALUE_SERIALIZER::ReadI16(i16&)
{
    return *this;
}

VALUE_SERIALIZER& VALUE_SERIALIZER::ReadI8(i8&)
{
    return *this;
}

VALUE_SERIALIZER& VALUE_SERIALIZER::ReadBool(bool&)
{
    return *this;
}

void VALUE_SERIALIZER::ReadFrom(VALUE_SERIALIZER&, u32) {}

void VALUE_SERIALIZER::Write(const void*, u32) {}

u8* VALUE_SERIALIZER::WritePointer(u32)
{
    return nullptr;
}

VALUE_SERIALIZER& VALUE_SERIALIZER::WriteText(const char*)
{
    return *this;
}

VALUE_SERIALIZER& VALUE_SERIALIZER::WriteF64(double)
{
    return *this;
}

VALUE_SERIALIZER& VALUE_SERIALIZER::WriteF32(float)
{
    return *this;
}

VALUE_SERIALIZER& VALUE_SERIALIZER::WriteU64(u64)
{
    return *this;
}

VALUE_SERIALIZER& VALUE_SERIALIZER::WriteU32(u32)
{
    return *this;
}

VALUE_SERIALIZER& VALUE_SERIALIZER::WriteU16(u16)
{
    return *this;
}

VALUE_SERIALIZER& VALUE_SERIALIZER::WriteU8(u8)
{
    return *this;
}

VALUE_SERIALIZER& VALUE_SERIALIZER::WriteBool(bool)
{
    return *this;
}

VALUE_SERIALIZER& VALUE_SERIALIZER::WriteI64(i64)
{
    return *this;
}

VALUE_SERIALIZER& VALUE_SERIALIZER::WriteI32(i32)
{
    return *this;
}

VALUE_SERIALIZER& VALUE_SERIALIZER::WriteI16(i16)
{
    return *this;
}

VALUE_SERIALIZER& VALUE_SERIALIZER::WriteI8(i8)
{
    return *this;
}

// Typed values move as their in-memory bytes.
template <typename T> static VALUE_SERIALIZER& ReadTyped(VALUE_SERIALIZER& serializer, T& out)
{
    serializer.Read(&out, sizeof(T));
    return serializer;
}

template <typename T> static VALUE_SERIALIZER& WriteTyped(VALUE_SERIALIZER& serializer, T value)
{
    serializer.Write(&value, sizeof(T));
    return serializer;
}

VALUE_SERIALIZER& BYTE_VALUE_SERIALIZER::ReadF64(double& out)
{
    return ReadTyped(*this, out);
}

VALUE_SERIALIZER& BYTE_VALUE_SERIALIZER::ReadF32(float& out)
{
    return ReadTyped(*this, out);
}

VALUE_SERIALIZER& BYTE_VALUE_SERIALIZER::ReadU64(u64& out)
{
    return ReadTyped(*this, out);
}

VALUE_SERIALIZER& BYTE_VALUE_SERIALIZER::ReadU32(u32& out)
{
    return ReadTyped(*this, out);
}

VALUE_SERIALIZER& BYTE_VALUE_SERIALIZER::ReadU16(u16& out)
{
    return ReadTyped(*this, out);
}

VALUE_SERIALIZER& BYTE_VALUE_SERIALIZER::ReadU8(u8& out)
{
    return ReadTyped(*this, out);
}

VALUE_SERIALIZER& BYTE_VALUE_SERIALIZER::ReadI64(i64& out)
{
    return ReadTyped(*this, out);
}

VALUE_SERIALIZER& BYTE_VALUE_SERIALIZER::ReadI32(i32& out)
{
    return ReadTyped(*this, out);
}

VALUE_SERIALIZER& BYTE_VALUE_SERIALIZER::ReadI16(i16& out)
{
    return ReadTyped(*this, out);
}

VALUE_SERIALIZER& BYTE_VALUE_SERIALIZER::ReadI8(i8& out)
{
    return ReadTyped(*this, out);
}

VALUE_SERIALIZER& BYTE_VALUE_SERIALIZER::ReadBool(bool& out)
{
    u8 value = 0;
    Read(&value, 1);
    out = value != 0;
    return *this;
}

VALUE_SERIALIZER& BYTE_VALUE_SERIALIZER::WriteText(const char* text)
{
    Write(text, static_cast<u32>(std::strlen(text)) + 1);
    return *this;
}

VALUE_SERIALIZER& BYTE_VALUE_SERIALIZER::WriteF64(double value)
{
    return WriteTyped(*this, value);
}

VALUE_SERIALIZER& BYTE_VALUE_SERIALIZER::WriteF32(float value)
{
    return WriteTyped(*this, value);
}

VALUE_SERIALIZER& BYTE_VALUE_SERIALIZER::WriteU64(u64 value)
{
    return WriteTyped(*this, value);
}

VALUE_SERIALIZER& BYTE_VALUE_SERIALIZER::WriteU32(u32 value)
{
    return WriteTyped(*this, value);
}

VALUE_SERIALIZER& BYTE_VALUE_SERIALIZER::WriteU16(u16 value)
{
    return WriteTyped(*this, value);
}

VALUE_SERIALIZER& BYTE_VALUE_SERIALIZER::WriteU8(u8 value)
{
    return WriteTyped(*this, value);
}

VALUE_SERIALIZER& BYTE_VALUE_SERIALIZER::WriteBool(bool value)
{
    return WriteTyped(*this, static_cast<u8>(value ? 1 : 0));
}

VALUE_SERIALIZER& BYTE_VALUE_SERIALIZER::WriteI64(i64 value)
{
    return WriteTyped(*this, value);
}

VALUE_SERIALIZER& BYTE_VALUE_SERIALIZER::WriteI32(i32 value)
{
    return WriteTyped(*this, value);
}

VALUE_SERIALIZER& BYTE_VALUE_SERIALIZER::WriteI16(i16 value)
{
    return WriteTyped(*this, value);
}

VALUE_SERIALIZER& BYTE_VALUE_SERIALIZER::WriteI8(i8 value)
{
    return WriteTyped(*this, value);
}

u32 CHUNK_VALUE_READER::GetSize()
{
    return _stream->GetTotal();
}

u32 CHUNK_VALUE_READER::GetPosition()
{
    return _stream->GetPosition();
}

void CHUNK_VALUE_READER::Seek(i32 offset, u32 origin)
{
    const i64 position = _stream->GetPosition();
    const i64 total = _stream->GetTotal();
    i64 skip = 0;
    if (origin == 0)
        skip = offset - position;
    else if (origin == 1)
        skip = offset;
    else
        skip = total - position - offset;
    if (skip > 0)
        _stream->Skip(static_cast<u32>(skip));
}

void CHUNK_VALUE_READER::Read(void* buffer, u32 n)
{
    _stream->Read(buffer, n);
}

u32 STREAM_VALUE_SERIALIZER::GetSize()
{
    return _stream->GetSize();
}

u32 STREAM_VALUE_SERIALIZER::GetPosition()
{
    return _stream->GetPosition();
}

void STREAM_VALUE_SERIALIZER::Read(void* buffer, u32 n)
{
    _stream->ReadRaw(buffer, n);
}

void STREAM_VALUE_SERIALIZER::Write(const void* bytes, u32 n)
{
    _stream->Write(bytes, n);
}

VALUE_SERIALIZER& STREAM_VALUE_SERIALIZER::WriteText(const char*)
{
    return *this;
}

MEMORY_VALUE_SERIALIZER::~MEMORY_VALUE_SERIALIZER()
{
    if (_data != nullptr)
        MEM::FreeAligned(_data);
}

void MEMORY_VALUE_SERIALIZER::Adopt(u8* data, u32 size)
{
    if (_data != nullptr)
        MEM::FreeAligned(_data);
    _data = data;
    _capacity = size;
    _size = size;
    _position = 0;
}

void MEMORY_VALUE_SERIALIZER::MakeRoom(u32 n)
{
    if (static_cast<u64>(_position) + n <= _capacity)
        return;
    const u32 capacity = n < 128 ? _capacity + 1024 : _capacity + n;
    u8* data = static_cast<u8*>(MEM::AllocateAligned(16, capacity));
    if (_data != nullptr)
    {
        std::memcpy(data, _data, _capacity);
        MEM::FreeAligned(_data);
    }
    _data = data;
    _capacity = capacity;
    if (_position > _capacity)
        _position = _capacity;
    if (_size > _capacity)
        _size = _capacity;
}

void MEMORY_VALUE_SERIALIZER::Seek(i32 offset, u32 origin)
{
    if (origin == 0)
    {
        const u32 target = offset < 0 ? 0 : static_cast<u32>(offset);
        _position = target < _size ? target : _size;
    }
    else if (origin == 1)
    {
        if (offset >= 0)
        {
            const u64 target = static_cast<u64>(_position) + static_cast<u32>(offset);
            _position = target < _size ? static_cast<u32>(target) : _size;
        }
        else
        {
            const u32 back = static_cast<u32>(-static_cast<i64>(offset));
            _position = back < _position ? _position - back : 0;
        }
    }
    else
    {
        const i64 size = _size;
        _position = (offset > -size && offset <= 0) ? static_cast<u32>(size + offset) : 0;
    }
}

void MEMORY_VALUE_SERIALIZER::WriteTo(VALUE_SERIALIZER& destination, u32 n)
{
    const u32 left = GetRemaining();
    if (n == 0 || n > left)
        n = left;
    if (n == 0)
        return;
    destination.Write(_data + _position, n);
    _position += n;
}

void MEMORY_VALUE_SERIALIZER::Read(void* buffer, u32 n)
{
    const u32 left = GetRemaining();
    const u32 take = n < left ? n : left;
    if (take != 0)
        std::memcpy(buffer, _data + _position, take);
    if (take < n)
        std::memset(static_cast<u8*>(buffer) + take, 0, n - take);
    _position += take;
}

const u8* MEMORY_VALUE_SERIALIZER::ReadPointer(u32 n)
{
    if (n > GetRemaining())
        return nullptr;
    const u8* at = _data + _position;
    _position += n;
    return at;
}

void MEMORY_VALUE_SERIALIZER::ReadFrom(VALUE_SERIALIZER& source, u32 n)
{
    if (n == 0)
    {
        const u32 size = source.GetSize();
        const u32 position = source.GetPosition();
        n = position < size ? size - position : 0;
    }
    if (n == 0)
        return;
    MakeRoom(n);
    source.Read(_data + _position, n);
    _position += n;
    if (_position > _size)
        _size = _position;
}

void MEMORY_VALUE_SERIALIZER::Write(const void* bytes, u32 n)
{
    if (n == 0)
        return;
    MakeRoom(n);
    std::memcpy(_data + _position, bytes, n);
    _position += n;
    if (_position > _size)
        _size = _position;
}

u8* MEMORY_VALUE_SERIALIZER::WritePointer(u32 n)
{
    MakeRoom(n);
    u8* at = _data + _position;
    _position += n;
    if (_position > _size)
        _size = _position;
    return at;
}
} // namespace KMT

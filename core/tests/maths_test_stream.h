// A minimal in-memory STREAM for the maths stored-form tests (core tests cannot reach the
// kernel's MEMORY_STREAM): typed writes and reads of 32-bit values in the thread's byte order.
#pragma once

#include "core/endian.h"
#include "core/stream.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace KMT
{
class MATHS_TEST_STREAM : public STREAM
{
public:
    std::vector<u8> _bytes;
    u32 _position = 0;

    bool IsAtEnd() override { return _position == _bytes.size(); }
    bool IsOpen() override { return true; }
    STREAM& WriteStream(STREAM&) override { return *this; }
    STREAM& WriteString(const char* text) override
    {
        return WriteRaw(text, static_cast<u32>(std::strlen(text) + 1));
    }
    STREAM& WriteF64(double) override { return *this; }
    STREAM& WriteF32(float value) override { return WriteU32(std::bit_cast<u32>(value)); }
    STREAM& WriteU64(u64) override { return *this; }
    STREAM& WriteU32(u32 value) override
    {
        const u32 stored = ENDIAN::Swap32(value);
        return WriteRaw(&stored, 4);
    }
    STREAM& WriteU16(u16) override { return *this; }
    STREAM& WriteU8(u8 value) override { return WriteRaw(&value, 1); }
    STREAM& WriteBool(u32 value) override { return WriteU8(value == 1 ? 1 : 0); }
    STREAM& WriteI64(i64) override { return *this; }
    STREAM& WriteI32(i32 value) override { return WriteU32(static_cast<u32>(value)); }
    STREAM& WriteI16(i16) override { return *this; }
    STREAM& WriteI8(i8 value) override { return WriteU8(static_cast<u8>(value)); }
    STREAM& ReadLine(char* buffer, u32 capacity) override
    {
        if (capacity)
            buffer[0] = 0;
        return *this;
    }
    u32 ReadAvailable(void* buffer, u32 n) override
    {
        const u32 count = std::min<u32>(n, static_cast<u32>(_bytes.size()) - _position);
        std::memcpy(buffer, _bytes.data() + _position, count);
        _position += count;
        return count;
    }
    u32 FindText(const char*) override { return 0xFFFFFFFFu; }
    STREAM& ReadIntoStream(STREAM&) override { return *this; }
    STREAM& ReadString(char* buffer, u32 capacity) override
    {
        if (capacity)
            buffer[0] = 0;
        return *this;
    }
    STREAM& ReadF64(double&) override { return *this; }
    STREAM& ReadF32(float& out) override
    {
        u32 v = 0;
        ReadU32(v);
        out = std::bit_cast<float>(v);
        return *this;
    }
    STREAM& ReadBool(bool& out) override
    {
        u8 v = 0;
        ReadU8(v);
        out = v == 1;
        return *this;
    }
    STREAM& ReadU64(u64&) override { return *this; }
    STREAM& ReadU32(u32& out) override
    {
        u32 v = 0;
        if (ReadAvailable(&v, 4) == 4)
            out = ENDIAN::Swap32(v);
        return *this;
    }
    STREAM& ReadU16(u16&) override { return *this; }
    STREAM& ReadU8(u8& out) override
    {
        ReadAvailable(&out, 1);
        return *this;
    }
    STREAM& ReadI64(i64&) override { return *this; }
    STREAM& ReadI32(i32&) override { return *this; }
    STREAM& ReadI16(i16&) override { return *this; }
    STREAM& ReadI8(i8&) override { return *this; }
    STREAM& CopyFrom(STREAM&, u32) override { return *this; }
    STREAM& ReadRaw(void* buffer, u32 n) override
    {
        ReadAvailable(buffer, n);
        return *this;
    }
    STREAM& WriteLine(const char*) override { return *this; }
    STREAM& Write(const void* bytes, u32 n) override { return WriteRaw(bytes, n); }
    STREAM& WriteRaw(const void* bytes, u32 n) override
    {
        if (_bytes.size() < _position + n)
            _bytes.resize(_position + n);
        std::memcpy(_bytes.data() + _position, bytes, n);
        _position += n;
        return *this;
    }
    void* AppendZeros(u32) override { return nullptr; }
    STREAM& Advance(u32 n) override { return SetPosition(_position + n); }
    STREAM& SeekForward(u32 n) override { return SetPosition(_position + n); }
    STREAM& SeekBackward(u32 n) override { return SetPosition(_position - n); }
    STREAM& Seek(u32 position) override { return SetPosition(position); }
    u32 GetGrowthStep() override { return 4096; }
    STREAM& SetGrowthStep(u32) override { return *this; }
    STREAM& Reserve(u32) override { return *this; }
    STREAM& SetReadMode() override { return *this; }
    STREAM& SetWriteMode() override { return *this; }
    bool Rewind() override
    {
        _position = 0;
        return true;
    }
    u32 GetSize() override { return static_cast<u32>(_bytes.size()); }
    u32 GetPosition() override { return _position; }
    STREAM& SetPosition(u32 position) override
    {
        _position = position;
        return *this;
    }
    STREAM& ReadUntil(char* buffer, u32 capacity, char) override
    {
        if (capacity)
            buffer[0] = 0;
        return *this;
    }
    bool IsMemoryStream() override { return true; }
};
} // namespace KMT

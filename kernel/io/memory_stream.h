// MEMORY_STREAM: the STREAM over a growable block of memory (chunk images, compression input,
// in-memory staging of files).
#pragma once

#include "core/stream.h"
#include "core/types.h"

namespace KMT
{
class CHUNK_STREAM;
class FILE;

class MEMORY_STREAM : public STREAM
{
public:
    static constexpr u32 FLAG_READABLE = 1;
    static constexpr u32 FLAG_WRITABLE = 2;
    static constexpr u32 FLAG_CALLER_BLOCK = 4;
    static constexpr u32 DEFAULT_GROWTH_STEP = 4096;
    static constexpr u32 SECTOR_SIZE = 512;

    // A 4096-byte block, writable.
    MEMORY_STREAM();
    // A block of exactly size bytes (none for 0), writable.
    explicit MEMORY_STREAM(u32 size);
    // Over a caller's buffer of size bytes: readable, never freed. With no buffer, a block of
    // that size is taken, readable.
    MEMORY_STREAM(void* buffer, u32 size);
    MEMORY_STREAM(const MEMORY_STREAM&) = delete;
    MEMORY_STREAM& operator=(const MEMORY_STREAM&) = delete;
    ~MEMORY_STREAM() override;

    bool IsAtEnd() override;
    bool IsOpen() override;
    STREAM& WriteStream(STREAM& source) override;
    STREAM& WriteString(const char* text) override;
    STREAM& WriteF64(double value) override { return WriteOrdered(*this, &MEMORY_STREAM::WriteValue, value); }
    STREAM& WriteF32(float value) override { return WriteOrdered(*this, &MEMORY_STREAM::WriteValue, value); }
    STREAM& WriteU64(u64 value) override { return WriteOrdered(*this, &MEMORY_STREAM::WriteValue, value); }
    STREAM& WriteU32(u32 value) override { return WriteOrdered(*this, &MEMORY_STREAM::WriteValue, value); }
    STREAM& WriteU16(u16 value) override { return WriteOrdered(*this, &MEMORY_STREAM::WriteValue, value); }
    STREAM& WriteU8(u8 value) override { return WriteOrdered(*this, &MEMORY_STREAM::WriteValue, value); }
    // One byte: 1 when the value is 1, else 0.
    STREAM& WriteBool(u32 value) override
    {
        return WriteOrdered(*this, &MEMORY_STREAM::WriteValue, static_cast<u8>(value == 1 ? 1 : 0));
    }
    STREAM& WriteI64(i64 value) override { return WriteOrdered(*this, &MEMORY_STREAM::WriteValue, value); }
    STREAM& WriteI32(i32 value) override { return WriteOrdered(*this, &MEMORY_STREAM::WriteValue, value); }
    STREAM& WriteI16(i16 value) override { return WriteOrdered(*this, &MEMORY_STREAM::WriteValue, value); }
    STREAM& WriteI8(i8 value) override { return WriteOrdered(*this, &MEMORY_STREAM::WriteValue, value); }
    STREAM& ReadLine(char* buffer, u32 capacity) override;
    u32 ReadAvailable(void* buffer, u32 n) override;
    u32 FindText(const char* text) override;
    STREAM& ReadIntoStream(STREAM& destination) override;
    STREAM& ReadString(char* buffer, u32 capacity) override;
    STREAM& ReadF64(double& out) override { return ReadOrdered(*this, &MEMORY_STREAM::ReadValue, out); }
    STREAM& ReadF32(float& out) override { return ReadOrdered(*this, &MEMORY_STREAM::ReadValue, out); }
    STREAM& ReadBool(bool& out) override { return ReadOrdered(*this, &MEMORY_STREAM::ReadValue, out); }
    STREAM& ReadU64(u64& out) override { return ReadOrdered(*this, &MEMORY_STREAM::ReadValue, out); }
    STREAM& ReadU32(u32& out) override { return ReadOrdered(*this, &MEMORY_STREAM::ReadValue, out); }
    STREAM& ReadU16(u16& out) override { return ReadOrdered(*this, &MEMORY_STREAM::ReadValue, out); }
    STREAM& ReadU8(u8& out) override { return ReadOrdered(*this, &MEMORY_STREAM::ReadValue, out); }
    STREAM& ReadI64(i64& out) override { return ReadOrdered(*this, &MEMORY_STREAM::ReadValue, out); }
    STREAM& ReadI32(i32& out) override { return ReadOrdered(*this, &MEMORY_STREAM::ReadValue, out); }
    STREAM& ReadI16(i16& out) override { return ReadOrdered(*this, &MEMORY_STREAM::ReadValue, out); }
    STREAM& ReadI8(i8& out) override { return ReadOrdered(*this, &MEMORY_STREAM::ReadValue, out); }
    STREAM& CopyFrom(STREAM& source, u32 n) override;
    STREAM& ReadRaw(void* buffer, u32 n) override;
    STREAM& WriteLine(const char* text) override;
    STREAM& Write(const void* bytes, u32 n) override;
    STREAM& WriteRaw(const void* bytes, u32 n) override;
    void* AppendZeros(u32 n) override;
    STREAM& Advance(u32 n) override;
    STREAM& SeekForward(u32 n) override;
    STREAM& SeekBackward(u32 n) override;
    STREAM& Seek(u32 position) override;
    u32 GetGrowthStep() override;
    STREAM& SetGrowthStep(u32 n) override;
    STREAM& Reserve(u32 n) override;
    STREAM& SetReadMode() override;
    STREAM& SetWriteMode() override;
    bool Rewind() override;
    u32 GetSize() override;
    u32 GetPosition() override;
    STREAM& SetPosition(u32 position) override;
    STREAM& ReadUntil(char* buffer, u32 capacity, char delimiter) override;
    bool IsMemoryStream() override;

    virtual STREAM& AppendFromChunkStream(CHUNK_STREAM& stream, u32 n);

    // Frees the block (unless the caller's); empty and writable.
    void Clear();
    // Raises the capacity by n.
    void Grow(u32 n);
    // Reads the 512-byte sectors covering [offset, offset + n) into the block; size = n. False
    // when the read fails.
    bool LoadFromFile(FILE& file, u32 n, u32 offset);

    u8* GetBlock() const { return _block; }
    u32 GetCapacity() const { return _capacity; }
    u32 GetFlags() const { return _flags; }

private:
    // Room for n more bytes at the position; grows by whole growth steps.
    void MakeRoom(u32 n);
    void SetCapacity(u32 capacity);
    u32 BytesLeft() const { return _position < _size ? _size - _position : 0; }
    // Reads exactly n bytes or, past the end, what is left followed by zeros; true, as a short
    // value is kept.
    bool ReadValue(void* out, u32 n);
    void WriteValue(const void* bytes, u32 n);

    u32 _size = 0;
    u32 _capacity = 0;
    u32 _growthStep = DEFAULT_GROWTH_STEP;
    u32 _position = 0;
    u8* _block = nullptr;
    u32 _flags = FLAG_WRITABLE;
};
} // namespace KMT

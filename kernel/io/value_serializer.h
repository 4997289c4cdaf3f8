// VALUE_SERIALIZER: typed values in their in-memory (little-endian) form, never byte-swapped,
// over a chunk stream (read only), a STREAM, or an owned memory block.
#pragma once

#include "core/types.h"

namespace KMT
{
class CHUNK_STREAM;
class STREAM;

class VALUE_SERIALIZER
{
public:
    virtual ~VALUE_SERIALIZER() = default;

    virtual bool CanRead() = 0;
    virtual bool CanWrite() = 0;
    virtual bool CanSeek() = 0;
    virtual bool HasDirectAccess() = 0;
    virtual u32 GetSize() = 0;
    virtual u32 GetPosition() = 0;
    // origin 0 from the start, 1 from the position, 2 back from the end.
    virtual void Seek(i32 offset, u32 origin);
    // Hands n bytes (0 = all that remain) to the destination's Write.
    virtual void WriteTo(VALUE_SERIALIZER& destination, u32 n);
    virtual void Read(void* buffer, u32 n);
    // The address of the next n bytes, position + n; null when there is none.
    virtual const u8* ReadPointer(u32 n);
    virtual VALUE_SERIALIZER& ReadF64(double& out);
    virtual VALUE_SERIALIZER& ReadF32(float& out);
    virtual VALUE_SERIALIZER& ReadU64(u64& out);
    virtual VALUE_SERIALIZER& ReadU32(u32& out);
    virtual VALUE_SERIALIZER& ReadU16(u16& out);
    virtual VALUE_SERIALIZER& ReadU8(u8& out);
    virtual VALUE_SERIALIZER& ReadI64(i64& out);
    virtual VALUE_SERIALIZER& ReadI32(i32& out);
    virtual VALUE_SERIALIZER& ReadI16(i16& out);
    virtual VALUE_SERIALIZER& ReadI8(i8& out);
    virtual VALUE_SERIALIZER& ReadBool(bool& out);
    // Takes n bytes (0 = all that remain in the source) from the source's Read.
    virtual void ReadFrom(VALUE_SERIALIZER& source, u32 n);
    virtual void Write(const void* bytes, u32 n);
    // Reserves n bytes at the position and returns their address; null when unsupported.
    virtual u8* WritePointer(u32 n);
    // The characters and the terminating zero.
    virtual VALUE_SERIALIZER& WriteText(const char* text);
    virtual VALUE_SERIALIZER& WriteF64(double value);
    virtual VALUE_SERIALIZER& WriteF32(float value);
    virtual VALUE_SERIALIZER& WriteU64(u64 value);
    virtual VALUE_SERIALIZER& WriteU32(u32 value);
    virtual VALUE_SERIALIZER& WriteU16(u16 value);
    virtual VALUE_SERIALIZER& WriteU8(u8 value);
    virtual VALUE_SERIALIZER& WriteBool(bool value);
    virtual VALUE_SERIALIZER& WriteI64(i64 value);
    virtual VALUE_SERIALIZER& WriteI32(i32 value);
    virtual VALUE_SERIALIZER& WriteI16(i16 value);
    virtual VALUE_SERIALIZER& WriteI8(i8 value);
};

// The typed slots of the three implementations: each value through Read and Write.
class BYTE_VALUE_SERIALIZER : public VALUE_SERIALIZER
{
public:
    VALUE_SERIALIZER& ReadF64(double& out) override;
    VALUE_SERIALIZER& ReadF32(float& out) override;
    VALUE_SERIALIZER& ReadU64(u64& out) override;
    VALUE_SERIALIZER& ReadU32(u32& out) override;
    VALUE_SERIALIZER& ReadU16(u16& out) override;
    VALUE_SERIALIZER& ReadU8(u8& out) override;
    VALUE_SERIALIZER& ReadI64(i64& out) override;
    VALUE_SERIALIZER& ReadI32(i32& out) override;
    VALUE_SERIALIZER& ReadI16(i16& out) override;
    VALUE_SERIALIZER& ReadI8(i8& out) override;
    VALUE_SERIALIZER& ReadBool(bool& out) override;
    VALUE_SERIALIZER& WriteText(const char* text) override;
    VALUE_SERIALIZER& WriteF64(double value) override;
    VALUE_SERIALIZER& WriteF32(float value) override;
    VALUE_SERIALIZER& WriteU64(u64 value) override;
    VALUE_SERIALIZER& WriteU32(u32 value) override;
    VALUE_SERIALIZER& WriteU16(u16 value) override;
    VALUE_SERIALIZER& WriteU8(u8 value) override;
    VALUE_SERIALIZER& WriteBool(bool value) override;
    VALUE_SERIALIZER& WriteI64(i64 value) override;
    VALUE_SERIALIZER& WriteI32(i32 value) override;
    VALUE_SERIALIZER& WriteI16(i16 value) override;
    VALUE_SERIALIZER& WriteI8(i8 value) override;
};

class CHUNK_VALUE_READER : public BYTE_VALUE_SERIALIZER
{
public:
    explicit CHUNK_VALUE_READER(CHUNK_STREAM* stream) : _stream(stream) {}

    bool CanRead() override { return true; }
    bool CanWrite() override { return false; }
    bool CanSeek() override { return true; }
    bool HasDirectAccess() override { return false; }
    u32 GetSize() override;
    u32 GetPosition() override;
    // Forward only.
    void Seek(i32 offset, u32 origin) override;
    void Read(void* buffer, u32 n) override;

private:
    CHUNK_STREAM* _stream;
};

class STREAM_VALUE_SERIALIZER : public BYTE_VALUE_SERIALIZER
{
public:
    explicit STREAM_VALUE_SERIALIZER(STREAM* stream) : _stream(stream) {}

    bool CanRead() override { return true; }
    bool CanWrite() override { return true; }
    bool CanSeek() override { return false; }
    bool HasDirectAccess() override { return false; }
    u32 GetSize() override;
    u32 GetPosition() override;
    void Read(void* buffer, u32 n) override;
    void Write(const void* bytes, u32 n) override;
    // Writes nothing.
    VALUE_SERIALIZER& WriteText(const char* text) override;

private:
    STREAM* _stream;
};

class MEMORY_VALUE_SERIALIZER : public BYTE_VALUE_SERIALIZER
{
public:
    MEMORY_VALUE_SERIALIZER() = default;
    MEMORY_VALUE_SERIALIZER(const MEMORY_VALUE_SERIALIZER&) = delete;
    MEMORY_VALUE_SERIALIZER& operator=(const MEMORY_VALUE_SERIALIZER&) = delete;
    ~MEMORY_VALUE_SERIALIZER() override;

    // Takes a block from MEM::AllocateAligned holding size bytes; position 0.
    void Adopt(u8* data, u32 size);

    bool CanRead() override { return true; }
    bool CanWrite() override { return true; }
    bool CanSeek() override { return true; }
    bool HasDirectAccess() override { return true; }
    u32 GetSize() override { return _size; }
    u32 GetPosition() override { return _position; }
    void Seek(i32 offset, u32 origin) override;
    void WriteTo(VALUE_SERIALIZER& destination, u32 n) override;
    // Reads past the size deliver zeros for the missing bytes.
    void Read(void* buffer, u32 n) override;
    const u8* ReadPointer(u32 n) override;
    void ReadFrom(VALUE_SERIALIZER& source, u32 n) override;
    void Write(const void* bytes, u32 n) override;
    u8* WritePointer(u32 n) override;

    u8* GetData() const { return _data; }
    u32 GetCapacity() const { return _capacity; }
    u32 GetRemaining() const { return _position < _size ? _size - _position : 0; }

private:
    // Room for n bytes at the position: capacity + 1024 for small writes, else capacity + n.
    void MakeRoom(u32 n);

    u8* _data = nullptr;
    u32 _capacity = 0;
    u32 _position = 0;
    u32 _size = 0;
};
} // namespace KMT

// FILE_STREAM: the STREAM over a FILE through a 16 KiB window read in whole 512-byte sectors;
// TEXT_FILE_STREAM: the same file whose typed operations produce text.
#pragma once

#include "core/stream.h"
#include "core/types.h"

namespace KMT
{
class FILE;

// FILE_STREAM::Open modes (bit 256 is ignored).
enum FILE_STREAM_MODE : u32
{
    FSM_READ = 1,
    FSM_CREATE = 2,
    FSM_UPDATE = 4,
};

class FILE_STREAM : public STREAM
{
public:
    static constexpr u32 FLAG_READABLE = 1;
    static constexpr u32 FLAG_WRITABLE = 2;
    static constexpr u32 WINDOW_SIZE = 16384;
    static constexpr u32 WINDOW_MASK = WINDOW_SIZE - 1;
    static constexpr u32 SECTOR_SIZE = 512;

    FILE_STREAM() = default;
    FILE_STREAM(const char* path, u32 mode, bool share, u32 fileRoot);
    FILE_STREAM(const FILE_STREAM&) = delete;
    FILE_STREAM& operator=(const FILE_STREAM&) = delete;
    ~FILE_STREAM() override;

    // flags: 2 share with other readers and writers, 4 wait until the open completed.
    bool Open(const char* path, u32 mode, u32 flags, u32 fileRoot);
    // Flushes when writable and asked; false when any write of the stream failed.
    bool Close(bool flush);
    bool FlushWindow();
    bool FillWindow();
    // A write or read of the FILE failed since the stream was opened.
    bool HasError() const { return _error != 0; }
    FILE* GetFile() const { return _file; }

    bool IsAtEnd() override;
    bool IsOpen() override;
    STREAM& WriteStream(STREAM& source) override;
    STREAM& WriteString(const char* text) override;
    STREAM& WriteF64(double value) override { return WriteOrdered(*this, &FILE_STREAM::WriteBytes, value); }
    STREAM& WriteF32(float value) override { return WriteOrdered(*this, &FILE_STREAM::WriteBytes, value); }
    STREAM& WriteU64(u64 value) override { return WriteOrdered(*this, &FILE_STREAM::WriteBytes, value); }
    STREAM& WriteU32(u32 value) override { return WriteOrdered(*this, &FILE_STREAM::WriteBytes, value); }
    STREAM& WriteU16(u16 value) override { return WriteOrdered(*this, &FILE_STREAM::WriteBytes, value); }
    STREAM& WriteU8(u8 value) override { return WriteOrdered(*this, &FILE_STREAM::WriteBytes, value); }
    // One byte: 1 when the value is 1, else 0.
    STREAM& WriteBool(u32 value) override
    {
        return WriteOrdered(*this, &FILE_STREAM::WriteBytes, static_cast<u8>(value == 1 ? 1 : 0));
    }
    STREAM& WriteI64(i64 value) override { return WriteOrdered(*this, &FILE_STREAM::WriteBytes, value); }
    STREAM& WriteI32(i32 value) override { return WriteOrdered(*this, &FILE_STREAM::WriteBytes, value); }
    STREAM& WriteI16(i16 value) override { return WriteOrdered(*this, &FILE_STREAM::WriteBytes, value); }
    STREAM& WriteI8(i8 value) override { return WriteOrdered(*this, &FILE_STREAM::WriteBytes, value); }
    STREAM& ReadLine(char* buffer, u32 capacity) override;
    u32 ReadAvailable(void* buffer, u32 n) override;
    u32 FindText(const char* text) override;
    STREAM& ReadIntoStream(STREAM& destination) override;
    STREAM& ReadString(char* buffer, u32 capacity) override;
    STREAM& ReadF64(double& out) override { return ReadOrdered(*this, &FILE_STREAM::ReadWhole, out); }
    STREAM& ReadF32(float& out) override { return ReadOrdered(*this, &FILE_STREAM::ReadWhole, out); }
    STREAM& ReadBool(bool& out) override { return ReadOrdered(*this, &FILE_STREAM::ReadWhole, out); }
    STREAM& ReadU64(u64& out) override { return ReadOrdered(*this, &FILE_STREAM::ReadWhole, out); }
    STREAM& ReadU32(u32& out) override { return ReadOrdered(*this, &FILE_STREAM::ReadWhole, out); }
    STREAM& ReadU16(u16& out) override { return ReadOrdered(*this, &FILE_STREAM::ReadWhole, out); }
    STREAM& ReadU8(u8& out) override { return ReadOrdered(*this, &FILE_STREAM::ReadWhole, out); }
    STREAM& ReadI64(i64& out) override { return ReadOrdered(*this, &FILE_STREAM::ReadWhole, out); }
    STREAM& ReadI32(i32& out) override { return ReadOrdered(*this, &FILE_STREAM::ReadWhole, out); }
    STREAM& ReadI16(i16& out) override { return ReadOrdered(*this, &FILE_STREAM::ReadWhole, out); }
    STREAM& ReadI8(i8& out) override { return ReadOrdered(*this, &FILE_STREAM::ReadWhole, out); }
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

protected:
    // Raw transfers through the window; reads stop at the size.
    void WriteBytes(const void* bytes, u32 n);
    u32 ReadBytes(void* out, u32 n);
    // A typed value is kept only when all its bytes arrived.
    bool ReadWhole(void* out, u32 n) { return ReadBytes(out, n) == n; }
    // Reads one byte; false at the end.
    bool ReadByte(u8& out);
    // Brings the window to the position's 16 KiB slice (after SetPosition moved it away).
    void SyncWindow();
    void MoveTo(u32 position);
    bool Reopen(u32 mode, u32 flags);

    u32 _size = 0;
    u32 _position = 0;
    u32 _windowSize = WINDOW_SIZE;
    u32 _windowMask = WINDOW_MASK;
    u8* _window = nullptr;
    u8* _ownedWindow = nullptr;
    u32 _flags = 0;
    char* _path = nullptr;
    u8 _open = 0;
    FILE* _file = nullptr;
    // Start offset of the bytes the window holds; written bytes not yet in the file.
    u32 _windowStart = 0;
    u8 _dirty = 0;
    u8 _error = 0;
};

class TEXT_FILE_STREAM : public FILE_STREAM
{
public:
    TEXT_FILE_STREAM() = default;
    TEXT_FILE_STREAM(const char* path, u32 mode, bool share, u32 fileRoot)
        : FILE_STREAM(path, mode, share, fileRoot)
    {
    }

    // Every LF written as CR LF, every CR dropped, no terminator.
    STREAM& WriteString(const char* text) override;
    STREAM& WriteF64(double value) override;
    STREAM& WriteF32(float value) override;
    STREAM& WriteU64(u64 value) override;
    STREAM& WriteU32(u32 value) override;
    STREAM& WriteU16(u16 value) override;
    STREAM& WriteBool(u32 value) override;
    STREAM& WriteI64(i64 value) override;
    STREAM& WriteI32(i32 value) override;
    STREAM& WriteI16(i16 value) override;
    // Also ends a line at LF.
    STREAM& ReadLine(char* buffer, u32 capacity) override;
    // Stops at a zero byte or the end of the file.
    STREAM& ReadString(char* buffer, u32 capacity) override;
    STREAM& ReadF64(double& out) override;
    STREAM& ReadF32(float& out) override;
    STREAM& ReadBool(bool& out) override;
    STREAM& ReadU64(u64& out) override;
    STREAM& ReadU32(u32& out) override;
    STREAM& ReadU16(u16& out) override;
    STREAM& ReadU8(u8& out) override;
    STREAM& ReadI64(i64& out) override;
    STREAM& ReadI32(i32& out) override;
    STREAM& ReadI16(i16& out) override;
    STREAM& ReadI8(i8& out) override;

private:
    STREAM& WriteFormatted(const char* format, ...);
};
} // namespace KMT

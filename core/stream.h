// STREAM: the engine's random-access byte stream interface (typed values in the calling
// thread's byte order, texts, raw blocks, seeking and size); MEMORY_STREAM and FILE_STREAM implement it.
#pragma once

#include "core/endian.h"
#include "core/types.h"

#include <bit>
#include <type_traits>

namespace KMT
{
class STREAM
{
public:
    virtual bool IsAtEnd() = 0;
    virtual bool IsOpen() = 0;
    virtual ~STREAM() = default;

    // Appends another stream's bytes.
    virtual STREAM& WriteStream(STREAM& source) = 0;
    // The characters and the terminating zero.
    virtual STREAM& WriteString(const char* text) = 0;
    virtual STREAM& WriteF64(double value) = 0;
    virtual STREAM& WriteF32(float value) = 0;
    virtual STREAM& WriteU64(u64 value) = 0;
    virtual STREAM& WriteU32(u32 value) = 0;
    virtual STREAM& WriteU16(u16 value) = 0;
    virtual STREAM& WriteU8(u8 value) = 0;
    // One byte: 1 when the value is 1, else 0.
    virtual STREAM& WriteBool(u32 value) = 0;
    virtual STREAM& WriteI64(i64 value) = 0;
    virtual STREAM& WriteI32(i32 value) = 0;
    virtual STREAM& WriteI16(i16 value) = 0;
    virtual STREAM& WriteI8(i8 value) = 0;

    virtual STREAM& ReadLine(char* buffer, u32 capacity) = 0;
    // Reads min(n, size - position) bytes and returns that count.
    virtual u32 ReadAvailable(void* buffer, u32 n) = 0;
    // Position of the last character of the first match from the current position, or 0xFFFFFFFF.
    virtual u32 FindText(const char* text) = 0;
    virtual STREAM& ReadIntoStream(STREAM& destination) = 0;
    // Bytes up to and including a zero byte; never more than capacity bytes stored, always terminated.
    virtual STREAM& ReadString(char* buffer, u32 capacity) = 0;
    virtual STREAM& ReadF64(double& out) = 0;
    virtual STREAM& ReadF32(float& out) = 0;
    virtual STREAM& ReadBool(bool& out) = 0;
    virtual STREAM& ReadU64(u64& out) = 0;
    virtual STREAM& ReadU32(u32& out) = 0;
    virtual STREAM& ReadU16(u16& out) = 0;
    virtual STREAM& ReadU8(u8& out) = 0;
    virtual STREAM& ReadI64(i64& out) = 0;
    virtual STREAM& ReadI32(i32& out) = 0;
    virtual STREAM& ReadI16(i16& out) = 0;
    virtual STREAM& ReadI8(i8& out) = 0;

    // Appends n bytes read from the source.
    virtual STREAM& CopyFrom(STREAM& source, u32 n) = 0;
    // n bytes, no byte-order change.
    virtual STREAM& ReadRaw(void* buffer, u32 n) = 0;
    // The characters, then CR LF; no terminator.
    virtual STREAM& WriteLine(const char* text) = 0;
    virtual STREAM& Write(const void* bytes, u32 n) = 0;
    virtual STREAM& WriteRaw(const void* bytes, u32 n) = 0;
    virtual void* AppendZeros(u32 n) = 0;
    virtual STREAM& Advance(u32 n) = 0;
    virtual STREAM& SeekForward(u32 n) = 0;
    virtual STREAM& SeekBackward(u32 n) = 0;
    virtual STREAM& Seek(u32 position) = 0;
    virtual u32 GetGrowthStep() = 0;
    virtual STREAM& SetGrowthStep(u32 n) = 0;
    virtual STREAM& Reserve(u32 n) = 0;
    virtual STREAM& SetReadMode() = 0;
    virtual STREAM& SetWriteMode() = 0;
    virtual bool Rewind() = 0;
    virtual u32 GetSize() = 0;
    virtual u32 GetPosition() = 0;
    // Stores the position; no flush, no reload.
    virtual STREAM& SetPosition(u32 position) = 0;
    virtual STREAM& ReadUntil(char* buffer, u32 capacity, char delimiter) = 0;
    virtual bool IsMemoryStream() = 0;

    // Arrays of words and halves: one raw write when the thread does not swap, else each element
    // through the typed write (byteCount / 4 or / 2 elements).
    STREAM& WriteU32Array(const u32* words, u32 byteCount)
    {
        if (!ENDIAN::IsSwapping())
            return WriteRaw(words, byteCount);
        for (u32 i = 0; i < byteCount / 4; ++i)
            WriteU32(words[i]);
        return *this;
    }
    STREAM& WriteU16Array(const u16* halves, u32 byteCount)
    {
        if (!ENDIAN::IsSwapping())
            return WriteRaw(halves, byteCount);
        for (u32 i = 0; i < byteCount / 2; ++i)
            WriteU16(halves[i]);
        return *this;
    }

protected:
    // The typed values of the implementations, over their own byte transfer: write(bytes, n);
    // read(out, n) says whether the bytes it stored make a value to keep.
    template <typename T, typename DERIVED>
    static STREAM& WriteOrdered(DERIVED& stream, void (DERIVED::*write)(const void*, u32), T value)
    {
        auto bits = ToThreadOrder(std::bit_cast<UNSIGNED<sizeof(T)>>(value));
        (stream.*write)(&bits, sizeof(bits));
        return stream;
    }
    template <typename T, typename DERIVED>
    static STREAM& ReadOrdered(DERIVED& stream, bool (DERIVED::*read)(void*, u32), T& out)
    {
        if constexpr (std::is_same_v<T, bool>)
        {
            // Anything but 1, a missing byte included, reads as false.
            u8 value = 0;
            (stream.*read)(&value, 1);
            out = value == 1;
        }
        else
        {
            UNSIGNED<sizeof(T)> bits;
            if ((stream.*read)(&bits, sizeof(bits)))
                out = std::bit_cast<T>(ToThreadOrder(bits));
        }
        return stream;
    }

private:
    template <u32 SIZE>
    using UNSIGNED =
        std::conditional_t<SIZE == 1, u8,
                           std::conditional_t<SIZE == 2, u16, std::conditional_t<SIZE == 4, u32, u64>>>;

    template <typename U> static U ToThreadOrder(U bits)
    {
        if constexpr (sizeof(U) == 1)
            return bits;
        else if (!ENDIAN::IsSwapping())
            return bits;
        else if constexpr (sizeof(U) == 2)
            return ENDIAN::Reverse16(bits);
        else if constexpr (sizeof(U) == 4)
            return ENDIAN::Reverse32(bits);
        else
            return ENDIAN::Reverse64(bits);
    }
};
} // namespace KMT

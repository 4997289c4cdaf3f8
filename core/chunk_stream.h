// CHUNK_STREAM: the forward-only reader of stored objects, over a whole buffer in memory or
// over a two-half ring that the object-loading job refills while the reader consumes.
#pragma once

#include "core/byte_buffer.h"
#include "core/types.h"

#include <atomic>

namespace KMT
{
class CHUNK_STREAM
{
public:
    static constexpr u32 RING_CHUNK_SIZE = 0x80000;
    static constexpr u32 RING_SIZE = 0x100000;

    // Memory form: every byte of the buffer is available at once.
    CHUNK_STREAM(const void* buffer, u32 size);
    // Ring form, filled in by SetupRing.
    CHUNK_STREAM() = default;
    CHUNK_STREAM(const CHUNK_STREAM&) = delete;
    CHUNK_STREAM& operator=(const CHUNK_STREAM&) = delete;
    ~CHUNK_STREAM();

    // Ring form for an object of total bytes: the producer writes into ring in order and raises
    // producerPosition after each write; ringBufferSize is the ring's allocation (the object's
    // own size below one half, else ringSize).
    void SetupRing(const u8* ring, u32 ringBufferSize, u32 total, const std::atomic<u32>* producerPosition,
                   u32 chunkSize = RING_CHUNK_SIZE, u32 ringSize = RING_SIZE);
    // Set by the producer's owner when loading fails: waiting readers give up.
    void Abort() { _abort.store(1, std::memory_order_release); }

    // A read that would pass the object's end copies nothing and leaves the position.
    CHUNK_STREAM& Read(void* destination, u32 n);
    CHUNK_STREAM& ReadByte(u8& out);
    CHUNK_STREAM& ReadBool(bool& out);
    CHUNK_STREAM& Skip(u32 n);
    // Typed reads swap when the calling thread's ENDIAN flag is set; a read that does not fit
    // leaves its destination unchanged.
    CHUNK_STREAM& ReadU16(u16& out);
    CHUNK_STREAM& ReadU32(u32& out);
    CHUNK_STREAM& ReadU64(u64& out);
    CHUNK_STREAM& ReadF32(float& out);
    CHUNK_STREAM& ReadI32(i32& out);
    CHUNK_STREAM& ReadU32Array(void* destination, u32 byteCount);
    CHUNK_STREAM& ReadU16Array(void* destination, u32 byteCount);

    u32 GetPosition() const { return _readPosition; }
    u32 GetTotal() const { return _total; }
    u32 GetRemaining() const { return _total - _readPosition; }
    bool Fits(u32 n) const { return static_cast<u64>(_readPosition) + n <= _total; }
    u32 GetCurrentHalf() const { return _currentHalf.load(std::memory_order_acquire); }
    // The read position as the producer may read it from its own thread.
    u32 GetConsumed() const { return _consumed.load(std::memory_order_acquire); }
    const u8* GetBuffer() const { return _buffer; }
    u32 GetBufferSize() const { return _bufferSize; }

private:
    // Copies (or skips, with a null destination) n bytes; answers the bytes consumed: n, 0 when
    // the read does not fit, fewer when a wait was aborted.
    u32 Consume(u8* destination, u32 n);

    u32 _total = 0;
    const u8* _buffer = nullptr;
    u32 _bufferSize = 0;
    const u8* _ring = nullptr;
    u32 _chunkSize = 0;
    u32 _ringSize = 0;
    u32 _readPosition = 0;
    const std::atomic<u32>* _producerPosition = nullptr;
    std::atomic<u32> _currentHalf{1};
    std::atomic<u32> _consumed{0};
    std::atomic<u8> _abort{0};
    // The memory form's counter comes from MEM and goes back with the stream.
    std::atomic<u32>* _ownedCounter = nullptr;
};

void ReadU32Pair(U32_PAIR& out, CHUNK_STREAM& stream);

// Staging for readers that take one run of bytes from a CHUNK_STREAM and then decode it word by
// word: inline space, or a MEM block for longer runs.
class CHUNK_READ_BUFFER
{
public:
    static constexpr u32 INLINE_SIZE = 64;

    CHUNK_READ_BUFFER() = default;
    CHUNK_READ_BUFFER(const CHUNK_READ_BUFFER&) = delete;
    CHUNK_READ_BUFFER& operator=(const CHUNK_READ_BUFFER&) = delete;
    ~CHUNK_READ_BUFFER() { Release(); }

    // Reads n bytes from the stream; false (nothing staged) when they are not all there.
    bool Fill(CHUNK_STREAM& stream, u32 n);
    // The next 4 bytes, swapped when the thread swaps; out is unchanged past the staged bytes.
    CHUNK_READ_BUFFER& ReadU32(u32& out);
    CHUNK_READ_BUFFER& ReadF32(float& out);
    u32 GetRemaining() const { return static_cast<u32>(_end - _cursor); }
    void Release();

private:
    u8* _cursor = _inline;
    u8* _end = _inline;
    u8* _block = nullptr;
    u8 _inline[INLINE_SIZE];
};

// A chunk tag as stored: the name's first 8 bytes, padded on the right with '_'.
u64 MakeChunkTag(const char* name);
} // namespace KMT

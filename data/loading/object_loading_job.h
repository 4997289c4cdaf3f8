// The object loading job: reads one stored record through the asynchronous reader, inflates its
// "KZIP" or "segs" block into a 1 MiB two-half ring while a read-chunk thread parses it.
#pragma once

#include "data/loading/loading_job.h"

#include "core/chunk_stream.h"
#include "core/types.h"

#include <zlib.h>

#include <atomic>

namespace KMT
{
namespace LOADING
{
constexpr u32 RECORD_HEADER_SIZE = 16;
constexpr u32 DATA_READ_SIZE = 0x100000;
constexpr u32 RING_HALF_SIZE = 0x80000;
constexpr u32 RING_SIZE = 0x100000;
constexpr u32 RING_ALIGNMENT = 128;
constexpr u32 KZIP_STORED_HEADER = 5;
constexpr u32 KZIP_COMPRESSED_HEADER = 9;
constexpr u32 SEGS_FIXED_HEADER = 16;
constexpr u32 SEGS_ENTRY_SIZE = 8;
constexpr u32 SEGS_SEGMENT_SIZE = 0x10000;

// Header size of a "segs" block of n segments: (8 n + 31) rounded down to 16.
constexpr u32 SegsHeaderSize(u32 n)
{
    return (SEGS_ENTRY_SIZE * n + 31) & ~15u;
}

class OBJECT_LOADING_JOB : public LOADING_JOB
{
public:
    enum STATE : i32
    {
        STATE_NEW = 0,
        STATE_FIRST_DATA = 1,
        STATE_PRODUCING = 3,
        STATE_PARSER = 4,
        STATE_CHUNK_THREAD = 9,
    };
    enum SUB_STATE : i32
    {
        SUB_WORKING = 0,
        SUB_NEED_READ = 1,
        SUB_DECODE_WAIT = 2,
    };
    enum FORMAT : u8
    {
        FORMAT_PLAIN,
        FORMAT_KZIP_STORED,
        FORMAT_KZIP,
        FORMAT_SEGS,
    };

    static OBJECT_LOADING_JOB* Create();
    ~OBJECT_LOADING_JOB() override;

    bool IsObjectJob() const override { return true; }
    i32 Step(i32 depth) override;
    void Start() override;
    void OnDone() override;
    bool IsReady() override;
    bool HasObject() override;
    void AfterChunks() override;
    bool IsLoaded() override;
    bool HasNoReadsIssued() override { return _dataReads == 0; }
    FILE* GetFile() override;
    void OnDropped() override;

    // On a read-chunk thread: parses the chunk stream as the ring fills.
    void ReadChunks();
    void AbortStream() { _stream.Abort(); }
    u8 GetFormat() const { return _format; }
    u32 GetOutputSize() const { return _outputSize; }
    u32 GetDataReadCount() const { return _dataReads; }
    u32 GetRingSize() const { return _ringSize; }

private:
    OBJECT_LOADING_JOB() = default;
    static void SkipRecordHeader(void* user, AIO_REQUEST* request);
    static void DataReadDone(void* user, AIO_REQUEST* request);
    void RequestDataReads();
    i32 StepFirstData();
    i32 StepProducing();
    // Ends production as failed: the parser gives up and the load is marked failed.
    i32 AbortProduction(const char* reason);
    bool MayWriteHalf() const;
    bool ProduceFromInput(u32& produced, const char*& failure);
    void PublishHalf();
    void FreeRing();
    void Conclude(bool ok);

    CHUNK_STREAM _stream;
    AIO_COMPLETION _headerCompletion;
    z_stream _inflate = {};
    u8 _inflateOpen = 0;
    u8 _inflateEnded = 0;
    u8* _ring = nullptr;
    u32 _ringSize = 0;
    u8* _halves[2] = {nullptr, nullptr};
    const u8* _firstData = nullptr;
    const u8* _input = nullptr;
    u8* _write = nullptr;
    u32 _outputSize = 0;
    u32 _dataReads = 0;
    u32 _readsConsumed = 0;
    u32 _producerHalf = 0;
    u32 _room = 0;
    u32 _inputLeft = 0;
    u32 _halfCount = 0;
    u32 _halvesPublished = 0;
    u32 _producedTotal = 0;
    std::atomic<u32> _published{0};
    double _startTime = 0.0;
    u8 _format = FORMAT_PLAIN;
    std::atomic<u8> _requestDataReads{0};
    std::atomic<u8> _readFailed{0};
    std::atomic<u8> _headerFailed{0};
    std::atomic<u8> _parseFailed{0};
    u8 _concluded = 0;
    u8 _aborted = 0;
    // "segs": a copy of header and entries; entries are decoded by absolute block position.
    u8* _segsHeader = nullptr;
    u32 _segsHeaderSize = 0;
    u32 _segsCount = 0;
    u32 _nextEntry = 0;
    // Block position of the current read's first byte.
    u32 _readBase = 0;
    u32 _readSize = 0;
    u32 _pendingPlain = 0;
};
} // namespace LOADING
} // namespace KMT

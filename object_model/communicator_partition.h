// COMMUNICATOR_PARTITION (class 4): a communicator whose stored record carries, after its chunks,
// parts that load from the archive on request; OFFSET_PARTITION (class 5): where each part lies;
// PARTITION_BUILDER: the write side's list of parts.
#pragma once

#include "object_model/com_handle.h"
#include "object_model/communicator.h"

#include "core/array.h"
#include "core/spin_lock.h"
#include "core/types.h"

#include <atomic>

namespace KMT
{
class CHUNK_STREAM;
class COM_CHUNK_HANDLER;
class LOADING_JOB;
class MEMORY_STREAM;
class PARTITION_BUILDER;

// Stored part layout shared by the reader, the writer and the tools.
constexpr u32 PARTITION_RECORD_HEADER_SIZE = 16;
constexpr u32 PARTITION_PART_ALIGNMENT = 2048;
constexpr u32 PARTITION_BLOCK_HEADER_SIZE = 16;     // index, word A, word B, 0
constexpr u32 PARTITION_OLD_BLOCK_HEADER_SIZE = 12; // index, word A, word B
constexpr u32 PARTITION_BUFFER_ALIGNMENT = 64;

class OFFSET_PARTITION : public COMMUNICATOR
{
public:
    static constexpr i32 CLASS_ID = CLASS_OFFSET_PARTITION;
    static constexpr i32 INSTANCE_SIZE = 80;

    OFFSET_PARTITION(COM_INSTANCE* instance, COM_CLASS_DESCRIPTOR* cls);
    ~OFFSET_PARTITION() override;

    u32 GetPartCount() const { return _count; }
    // Bytes [begin, end) of part index, counted from the first part; false outside the table.
    bool GetPartRange(u32 index, u32& begin, u32& end) const;
    // The part's block size; 0 selects the older read form.
    u32 GetPartSize(u32 index) const { return index < _count && _sizes != nullptr ? _sizes[index] : 0; }

    // Offsets of the builder's parts: a block of 16 header bytes and the part, each starting on a
    // 2048-byte boundary.
    void BuildFromParts(const PARTITION_BUILDER& builder);
    // count + 1 offsets (non-decreasing) and count sizes (null: the older form); false, the table
    // left empty, when they do not describe blocks.
    bool SetTables(u32 count, const u32* offsets, const u32* sizes);

    // Chunk "TBOFFSET" 1 to 4; every count is checked against the bytes left.
    static bool ReadTableV1(CHUNK_STREAM& stream, COMMUNICATOR* object);
    static bool ReadTableV2(CHUNK_STREAM& stream, COMMUNICATOR* object);
    static bool ReadTableV3(CHUNK_STREAM& stream, COMMUNICATOR* object);
    static bool ReadTableV4(CHUNK_STREAM& stream, COMMUNICATOR* object);
    static void WriteTableV4(STREAM& stream, COMMUNICATOR* object, const COM_CHUNK_HANDLER* handler);

private:
    void FreeTables();
    // Reads count + 1 offsets into a fresh table; false when they are not there.
    bool ReadOffsets(CHUNK_STREAM& stream, u32 count);

    u32 _count = 0;
    u32* _offsets = nullptr;
    u32* _sizes = nullptr;
};

class COMMUNICATOR_PARTITION : public COMMUNICATOR
{
public:
    static constexpr i32 CLASS_ID = CLASS_COMMUNICATOR_PARTITION;
    static constexpr i32 INSTANCE_SIZE = 128;
    // Class whose small part sets are embedded by the data-container writer.
    static constexpr i32 CLASS_EMBEDDING_PARTS = 1010;
    static constexpr u32 EMBEDDED_PART_LIMIT = 2;
    static constexpr u32 INSTANCE_LOAD_CANCELLED = 0x2000000;

    enum LOAD_MODE : i32
    {
        LOAD_WAIT = 0,
        LOAD_REQUEST = 1,
        LOAD_REQUEST_COUNTED = 2,
    };

    struct PART_ENTRY
    {
        i32 _index = 0;
        MEMORY_STREAM* _stream = nullptr;
        u8 _loaded = 0;
        u32 _wordA = 0;
        u32 _wordB = 0;
        u8* _rawBuffer = nullptr;
        u8* _alignedBuffer = nullptr;
        LOADING_JOB* _request = nullptr;
        u32 _size = 0;
        i32 _useCount = 1;
    };

    COMMUNICATOR_PARTITION(COM_INSTANCE* instance, COM_CLASS_DESCRIPTOR* cls);
    ~COMMUNICATOR_PARTITION() override;

    // The operations derived classes change, in slot order.
    virtual bool IsFirstChild() const { return false; }
    // The loading stack's call with a part's bytes; false when no entry holds the request (the
    // caller then frees the read buffer).
    virtual bool OnPartData(LOADING_JOB* request, const u8* bytes, u32 length);
    virtual u32 GetDependentCount() const { return 0; }
    virtual COM_HANDLE* GetDependent(u32) { return nullptr; }
    virtual bool IsPartInUse(i32) { return false; }
    virtual void OnPartLoaded(i32, u32, u32, const u8*, u32, u8) {}

    // Modes: LOAD_WAIT blocks until the part is loaded (or its request fails, is forgotten or
    // the waits are aborted); LOAD_REQUEST only asks; LOAD_REQUEST_COUNTED also counts a use of
    // a part already known.
    void LoadPart(i32 index, i32 mode, u8 flag, u8 priority);
    bool UnloadPart(i32 index);
    bool IsPartLoaded(i32 index);
    u32 GetPartCount();
    // The loading stack dropped the request; false when no entry holds it.
    bool ForgetRequest(LOADING_JOB* request);
    bool AreAllPartsLoaded();

    // The loaded part's bytes and words; false when it is not loaded. The bytes stay valid until
    // the part is unloaded, which the caller must not do meanwhile.
    bool GetLoadedPart(i32 index, const u8*& data, u32& size, u32& wordA, u32& wordB);
    // Lowers the use count of the entry; at 0 unloads it. False when there is no entry.
    bool ReleasePartUse(i32 index);
    i32 GetPartUseCount(i32 index);
    u32 GetPartEntryCount();
    bool IsEmbedded() const { return _embedded != 0; }
    u32 GetPartMemory() const { return _partMemory.load(std::memory_order_acquire); }
    SPIN_LOCK& GetPartitionLock() { return _lock; }
    void SetAbortWaits(bool abort) { _abortWaits.store(abort ? 1 : 0, std::memory_order_release); }
    bool AreWaitsAborted() const { return (_abortWaits.load(std::memory_order_acquire) & 1) != 0; }
    const COM_HANDLE& GetOffsets() const { return _offsets; }
    void SetOffsets(const COM_HANDLE& offsets) { _offsets = offsets; }
    // The offsets object, loaded when needed; null without one.
    OFFSET_PARTITION* GetOffsetObject() const;

    // Write side: a builder replaces (and deletes) the previous one; the partition owns it. A
    // builder holds its partition's record, so the writer attaches null once done.
    void AttachBuilder(PARTITION_BUILDER* builder);
    PARTITION_BUILDER* GetBuilder() const { return _builder; }
    // The whole stored record: 16-byte header, the chunks with "PARTITIO" last, then the part
    // blocks from the first 2048-byte boundary of the record. False (error filled in) when the
    // chunks do not fit before that boundary.
    bool WriteRecord(STREAM& out, STRING* error);

    static bool ReadPartitionV1(CHUNK_STREAM& stream, COMMUNICATOR* object);
    static bool ReadPartitionV2(CHUNK_STREAM& stream, COMMUNICATOR* object);
    static void WritePartitionV2(STREAM& stream, COMMUNICATOR* object, const COM_CHUNK_HANDLER* handler);
    static bool ReadOffsetsV1(CHUNK_STREAM& stream, COMMUNICATOR* object);
    static bool ReadOffsetsV2(CHUNK_STREAM& stream, COMMUNICATOR* object);
    static void WriteOffsetsV2(STREAM& stream, COMMUNICATOR* object, const COM_CHUNK_HANDLER* handler);
    // The offsets reference without revision ("PARTOFFS" 1), shared with STREAMABLE.
    static bool ReadOffsetsReference(CHUNK_STREAM& stream, COMMUNICATOR_PARTITION* partition);
    static void WriteOffsetsReference(STREAM& stream, const COMMUNICATOR_PARTITION* partition);

protected:
    // Under the partition lock.
    PART_ENTRY* FindEntry(i32 index);
    i32 FindEntryPosition(i32 index) const;
    // Frees the entry's stream and buffer (a pending request is detached and keeps the buffer)
    // and removes it, keeping the order of the others.
    void RemoveEntryAt(i32 position);
    // Under the lock: the request no longer holds the object alive.
    void ForgetHandOver(LOADING_JOB* request);
    // Counts one more user of a known part, as its dependents or the partition itself say.
    void CountUse(PART_ENTRY& entry);
    // Blocks until the part is loaded or can no longer be; the partition lock is not held.
    void WaitForPart(i32 index, const char* form);
    // Whether a wait for the part is over; moves its request to the front of queue 0 once.
    bool IsPartWaitOver(i32 index, bool& resubmitted);

private:
    bool RequestPart(i32 index, i32 mode, u8 flag, u8 priority, OFFSET_PARTITION* offsets);
    void ResubmitIfUrgent(PART_ENTRY& entry, i32 mode, u8 flag);
    bool ReadEmbeddedParts(CHUNK_STREAM& stream);
    void WriteEmbeddedParts(STREAM& stream);
    void WritePartBlocks(STREAM& stream);

    PARTITION_BUILDER* _builder = nullptr;
    COM_HANDLE _offsets;
    std::atomic<u32> _partMemory{0};
    u8 _embedded = 0;
    std::atomic<u8> _abortWaits{0};
    u32 _embeddedBytes = 0;
    // Where the "PARTITIO" payload starts in the record being written.
    u32 _payloadBase = PARTITION_RECORD_HEADER_SIZE + 16;
    ARRAY<PART_ENTRY> _parts;
    // Requests whose entry went while they were handing their bytes over: they still call back,
    // so the object outlives them.
    ARRAY<LOADING_JOB*> _handingOver;
    SPIN_LOCK _lock;
};

class PARTITION_BUILDER
{
public:
    struct PART
    {
        u64 _index = 0;
        MEMORY_STREAM* _stream = nullptr;
        float _start = 0.0f;
        float _end = 0.0f;
    };

    // Attaches itself to the partition and gives it the offsets handle.
    PARTITION_BUILDER(COMMUNICATOR_PARTITION* partition, const COM_HANDLE& offsets);
    virtual ~PARTITION_BUILDER();
    PARTITION_BUILDER(const PARTITION_BUILDER&) = delete;
    PARTITION_BUILDER& operator=(const PARTITION_BUILDER&) = delete;

    // A new part with a stream of that initial size, to be filled by the caller.
    MEMORY_STREAM* AddPart(float start, float end, u32 size);
    const ARRAY<PART>& GetParts() const { return _parts; }

private:
    COM_HANDLE _partition;
    ARRAY<PART> _parts;
    u32 _sizeHint = 0;
};

COM_CLASS_DESCRIPTOR* RegisterPartitionClasses(MODULE_ABC* registry);
} // namespace KMT

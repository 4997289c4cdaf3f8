// COM_INSTANCE: the shared record of one communicator instance (ids, name, reference count,
// object, database), in its resident and stored forms, with its object, loading and chunk operations.
#pragma once

#include "object_model/com_handle.h"

#include "core/spin_lock.h"
#include "core/string.h"
#include "core/types.h"

#include <atomic>
#include <cfloat>

namespace KMT
{
class BYTE_BUFFER;
class CHUNK_STREAM;
class COM_CLASS_DESCRIPTOR;
class COM_DATABASE;
class COMMUNICATOR;
class LOADING_GROUP;
class LOADING_JOB;
class STREAM;
struct COM_DESTROY_RECORD;
class COM_STORED_INSTANCE;
class COM_RESIDENT_INSTANCE;

class COM_INSTANCE
{
public:
    // Flag bits.
    static constexpr u32 FLAG_ARCHIVE_BACKED = 0x1;
    static constexpr u32 FLAG_MEMORY_DATABASE = 0x2;
    static constexpr u32 FLAG_OBJECT_KEPT = 0x4; // cleared whenever the object is released
    static constexpr u32 FLAG_CONSTRUCTED = 0x10;
    static constexpr u32 FLAG_BUSY = 0x20;
    static constexpr u32 FLAG_LOAD_PENDING = 0x80;
    static constexpr u32 FLAG_CONTAINER_MEMBER = 0x800;
    static constexpr u32 FLAG_RESTORING_ATTRIBUTES = 0x10000;
    static constexpr u32 FLAG_DETACHED_HOLDER = 0x20000;
    static constexpr u32 FLAG_CHUNKS_READ = 0x40000;
    static constexpr u32 FLAG_LOADED = 0x100000;
    static constexpr u32 FLAG_READY = 0x200000;
    static constexpr u32 FLAG_GAME_SAVE_DISABLED = 0x400000;
    static constexpr u32 FLAG_LOAD_CANCELLED = 0x2000000;
    static constexpr u32 FLAG_RESIDENT = 0x20000000;
    static constexpr u32 FLAG_STORED = 0x40000000;
    static constexpr u32 FLAG_LISTED = 0x80000000;
    static constexpr u32 STORAGE_BITS = FLAG_ARCHIVE_BACKED | FLAG_MEMORY_DATABASE;

    static constexpr u32 NO_LOCATION = 0xFFFFFFFFu;
    static constexpr u16 MAX_REFERENCES = 0xFFFF;

    COM_INSTANCE(const COM_INSTANCE&) = delete;
    COM_INSTANCE& operator=(const COM_INSTANCE&) = delete;

    // Ids and form.
    i32 GetClassId() const { return _classId; }
    i32 GetInstanceId() const { return _instanceId; }
    bool IsResident() const { return HasFlags(FLAG_RESIDENT); }
    bool IsStored() const { return HasFlags(FLAG_STORED); }
    COM_STORED_INSTANCE* AsStored();
    const COM_STORED_INSTANCE* AsStored() const;
    COM_RESIDENT_INSTANCE* AsResident();

    // Flags: atomic, as loading threads and the main thread touch different bits of one word.
    u32 GetFlags() const { return _flags.load(std::memory_order_acquire); }
    bool HasFlags(u32 bits) const { return (GetFlags() & bits) == bits; }
    bool HasAnyFlag(u32 bits) const { return (GetFlags() & bits) != 0; }
    void SetFlags(u32 bits) { _flags.fetch_or(bits, std::memory_order_acq_rel); }
    void ClearFlags(u32 bits) { _flags.fetch_and(~bits, std::memory_order_acq_rel); }
    bool IsReady() const { return HasFlags(FLAG_READY); }

    // Database; a database recomputes the storage bits from its mode.
    COM_DATABASE* GetDatabase() const { return _database; }
    void SetDatabase(COM_DATABASE* database);

    // Name: the empty STRING when the record has none.
    const STRING& GetName() const;
    bool HasName() const { return _name != nullptr; }
    void SetName(const STRING& text);
    void SetName(const char* text);
    // "%s::%s(%i::%i)", or "0::0(NULL)" for an empty handle.
    static void GetName(const COM_HANDLE& handle, STRING& out);
    void GetDebugName(STRING& out) const;

    u32 GetStoredSize() const { return _storedSize; }
    void SetStoredSize(u32 size) { _storedSize = size; }
    i16 GetMemberCount() const { return _memberCount; }
    void SetMemberCount(i16 count) { _memberCount = count; }

    // References: AddReference refuses (false) a count that would pass MAX_REFERENCES.
    bool AddReference()
    {
        u16 count = _referenceCount.load(std::memory_order_relaxed);
        do
        {
            // A wrapped count would let the destroyer free a record that is still referenced.
            if (count == MAX_REFERENCES)
                return false;
        } while (!_referenceCount.compare_exchange_weak(
            count, static_cast<u16>(count + 1), std::memory_order_acq_rel, std::memory_order_relaxed));
        return true;
    }
    void Release()
    {
        // Records of class 0 or -1, or of instance 0, are counted up but never down.
        if (_classId == 0 || _classId == -1 || _instanceId == 0)
            return;
        // A count that stays above zero changes alone; the last reference takes the slow path.
        u16 count = _referenceCount.load(std::memory_order_relaxed);
        while (count > 1)
        {
            if (_referenceCount.compare_exchange_weak(count, static_cast<u16>(count - 1),
                                                      std::memory_order_acq_rel, std::memory_order_relaxed))
                return;
        }
        // A count already at 0 is left alone.
        if (count != 0)
            ReleaseLast();
    }
    u16 GetReferenceCount() const { return _referenceCount.load(std::memory_order_acquire); }
    // Frees the record when no reference holds it; answers whether it did.
    bool FreeRecord();

    // Object without loading: the cached object, created on first use (null for classes
    // whose class flags carry 8, and for unknown classes).
    COMMUNICATOR* GetObject();
    // The object as it is now; never creates.
    COMMUNICATOR* PeekObject() const { return _object.load(std::memory_order_acquire); }
    // Replaces the object pointer (detaching, tests); the caller owns what it takes out.
    void SetObjectPointer(COMMUNICATOR* object) { _object.store(object, std::memory_order_release); }
    // The object with its data in; with queue 0 the call waits for the load.
    COMMUNICATOR* GetLoadedObject(i32 queue = 0, float priority = FLT_MAX, u8 front = 0,
                                  LOADING_JOB* companion = nullptr);
    // Object on use: resident -> GetObject, stored -> GetLoadedObject (0, FLT_MAX, 0, null).
    COMMUNICATOR* GetObjectOnUse();

    // Loading (stored records; a resident record is ready at once).
    void StartLoad(i32 queue, float priority, u8 front, LOADING_JOB* companion);
    void QueueLoad(LOADING_GROUP* group, float priority);
    LOADING_JOB* CreateLoadJob(float priority);
    void WaitLoaded();
    void LockLoad();
    void UnlockLoad();
    void SetLoadJob(LOADING_JOB* job);
    LOADING_JOB* GetLoadJob() const;
    void LockDestroy() { _destroyLock.Lock(); }
    void UnlockDestroy() { _destroyLock.Unlock(); }
    SPIN_LOCK& GetDestroyLock() { return _destroyLock; }
    bool IsDataContainer() const;
    bool IsPartition() const;
    // After the chunks were read: container follow-ups, or the data container's completion.
    void FinishContainerLoad(LOADING_JOB* job, void* argument);

    // Releasing the object in place; the locked form holds the busy flag and bit 5.
    void ReleaseObject();
    void ReleaseObjectLocked();
    // Hands the object to a throw-away run-time instance queued for destruction at once.
    void DetachObject();

    // Chunk streams: the block form of a record being loaded. False when a chunk has no reader,
    // a reader fails or the data end inside a header (the job's failure flag is set).
    bool ReadChunkBlocks(CHUNK_STREAM& stream, LOADING_JOB* job);
    bool ReadContainerChunks(CHUNK_STREAM& stream);
    bool ReadChunksFromBuffer(const void* bytes, u32 byteCount);
    bool ReadEmbeddedChunks(CHUNK_STREAM& stream);
    u32 WriteChunksToMemory(STREAM& destination);
    void WriteChunks(STREAM& stream);
    void WriteSaveState(BYTE_BUFFER& buffer);
    bool ReadSaveState(STREAM& stream);

    // Destroyer's record (under the destroy lock).
    COM_DESTROY_RECORD* GetDestroyRecord() const { return _destroyRecord; }
    void SetDestroyRecord(COM_DESTROY_RECORD* record) { _destroyRecord = record; }

    // The descriptor of the object, else of the registry; null when the class is unknown.
    COM_CLASS_DESCRIPTOR* GetClassDescriptor() const;

    // Links of the class's instance table (kept by the descriptor under its table lock).
    COM_INSTANCE* _next = nullptr;
    COM_INSTANCE* _previous = nullptr;

protected:
    COM_INSTANCE(COM_DATABASE* database, i32 classId, i32 instanceId);
    ~COM_INSTANCE() = default;

    // Builds the object through the descriptor; null when the class is unknown.
    COMMUNICATOR* CreateObject(COM_CLASS_DESCRIPTOR* descriptor);
    // Release of a count seen at 1: under the class's table lock.
    void ReleaseLast();
    void SetReadyWithoutLoad();
    void DestroyObject(COMMUNICATOR* object);

    std::atomic<u32> _flags;
    i32 _classId;
    i32 _instanceId;
    STRING* _name = nullptr;
    std::atomic<u16> _referenceCount{0};
    i16 _memberCount = 0;
    u32 _storedSize = 0;
    std::atomic<COMMUNICATOR*> _object{nullptr};
    COM_DATABASE* _database;
    SPIN_FLAG _busyFlag;
    SPIN_FLAG _chunkReadFlag;
    SPIN_FLAG _memberCountFlag;
    COM_DESTROY_RECORD* _destroyRecord = nullptr;
    SPIN_LOCK _destroyLock;
};

// Records of instances that live only in memory.
class COM_RESIDENT_INSTANCE : public COM_INSTANCE
{
public:
    COM_INSTANCE* GetContainerInstance() const { return _containerInstance; }
    void SetContainerInstance(COM_INSTANCE* container) { _containerInstance = container; }

private:
    friend COM_INSTANCE* CreateResidentInstance(COM_DATABASE*, i32, i32);
    friend class COM_INSTANCE;
    COM_RESIDENT_INSTANCE(COM_DATABASE* database, i32 classId, i32 instanceId);
    COM_INSTANCE* _containerInstance = nullptr;
};

// Records of instances whose data lie in an archive database.
class COM_STORED_INSTANCE : public COM_INSTANCE
{
public:
    u32 GetIndexWord() const { return _indexWord; }
    u32 GetLocation() const { return _location; }
    u8 GetDataFileNumber() const { return _dataFileNumber; }
    void SetLocation(u32 location, u32 storedSize, u32 indexWord, u8 dataFileNumber);
    LOADING_JOB* GetPendingJob() const { return _pendingJob; }
    const STRING* GetSourceName() const { return _sourceName; }
    STRING* SetSourceName(const STRING& text);
    // Set when the last load of the record failed (its data could not be read or parsed).
    bool HasLoadFailed() const { return _words[0] != 0; }
    void SetLoadFailed(bool failed) { _words[0] = failed ? 1 : 0; }

private:
    friend COM_INSTANCE* CreateStoredInstance(COM_DATABASE*, i32, i32);
    friend class COM_INSTANCE;
    COM_STORED_INSTANCE(COM_DATABASE* database, i32 classId, i32 instanceId);

    u32 _indexWord = 0;
    u32 _location = NO_LOCATION;
    u8 _dataFileNumber = 0;
    SPIN_FLAG _loadFlag;
    u32 _words[2] = {0, 0};
    SPIN_LOCK _jobLock;
    LOADING_JOB* _pendingJob = nullptr;
    STRING* _sourceName = nullptr;
};

// New records from MEM; neither is entered in an instance table here.
COM_INSTANCE* CreateResidentInstance(COM_DATABASE* database, i32 classId, i32 instanceId);
COM_INSTANCE* CreateStoredInstance(COM_DATABASE* database, i32 classId, i32 instanceId);

// Bytes of instance records alive: resident, stored, and their total.
struct COM_INSTANCE_MEMORY
{
    i64 _resident;
    i64 _stored;
    i64 _total;
};
COM_INSTANCE_MEMORY GetComInstanceMemory();
} // namespace KMT

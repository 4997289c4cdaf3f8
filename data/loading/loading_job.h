// The base of every unit of loading work: stepped by the Loading Thread, linked to other jobs as
// pre-job, sub-job or alias, and keeping the asynchronous reads it issued.
#pragma once

#include "data/loading/aio_manager.h"

#include "object_model/com_handle.h"

#include "core/array.h"
#include "core/list.h"
#include "core/spin_lock.h"
#include "core/string.h"
#include "core/types.h"

#include <atomic>

namespace KMT
{
class COM_DATABASE;
class COM_INSTANCE;
class FILE;

namespace LOADING
{
class LOADING_QUEUE;

enum LOADING_RUN : i32
{
    RUN_BLOCKED = 0,
    RUN_PROGRESS = 1,
    RUN_FINISHED = 2,
};

class LOADING_JOB : public INTRUSIVE_LINK
{
public:
    // First flag byte.
    static constexpr u8 JOB_URGENT = 0x1;
    static constexpr u8 JOB_STARTED = 0x2;
    static constexpr u8 JOB_WORK_DONE = 0x4;
    static constexpr u8 JOB_RANGE_SET = 0x8;
    static constexpr u8 JOB_BUFFER_NOT_OWNED = 0x10;
    static constexpr u8 JOB_MARKED_LOADING = 0x20;
    static constexpr u8 JOB_ABANDONED = 0x80;
    // Second flag byte.
    static constexpr u8 JOB_SUSPENDED = 0x1;
    static constexpr u8 JOB_PROMOTED_READ = 0x2;
    static constexpr u8 JOB_WAITING_FOR_PARENT = 0x4;

    // Instance flag bits this machinery sets and tests.
    static constexpr u32 INSTANCE_LOAD_PENDING = 0x80;
    static constexpr u32 INSTANCE_LOADED = 0x100000;
    static constexpr u32 INSTANCE_READY = 0x200000;
    static constexpr u32 INSTANCE_LOAD_FAILED = 0x2000000;

    LOADING_JOB();
    ~LOADING_JOB() override;
    LOADING_JOB(const LOADING_JOB&) = delete;
    LOADING_JOB& operator=(const LOADING_JOB&) = delete;

    virtual void Release();
    virtual bool IsObjectJob() const { return false; }
    virtual bool IsRawDataJob() const { return false; }
    virtual bool IsGpuDataJob() const { return false; }
    virtual i32 Step(i32 depth);
    virtual void Start() {}
    virtual bool Finish() { return true; }
    virtual void OnDone() {}
    virtual bool DecompressInPlace();
    virtual i32 Run(LOADING_QUEUE* queue, i32 depth);
    virtual bool IsReady() { return true; }
    virtual bool HasObject() { return true; }
    virtual void AfterChunks() {}
    virtual bool IsLoaded() { return false; }
    virtual bool CanFinishEarly() { return true; }
    virtual void OnCancel(bool destroyResource) { (void)destroyResource; }
    virtual void OnDropped() {}
    virtual bool HasNoReadsIssued() { return true; }
    virtual FILE* GetFile() { return nullptr; }
    virtual void SetRange(u32 offset, u32 size, bool notOwned);
    virtual void SetInstance(COM_INSTANCE* instance);

    // Graph.
    static void AddSubJob(LOADING_JOB* parent, LOADING_JOB* sub);
    static void RemoveSubJob(LOADING_JOB* parent, LOADING_JOB* sub);
    static void AddAlias(LOADING_JOB* job, LOADING_JOB* alias);
    static void RemoveAlias(LOADING_JOB* job, LOADING_JOB* alias);
    static LOADING_JOB* Detach(LOADING_JOB* job, bool shallow);
    static void DetachChildren(LOADING_JOB* job);
    static void FinishTree(LOADING_JOB* job);
    static void PropagatePriority(LOADING_JOB* job);
    i32 RunSubJobs(LOADING_QUEUE* queue, i32 depth, i32 result);
    void SetPreJob(LOADING_JOB* pre);

    // Reads.
    void AddRead(AIO_REQUEST* request);
    AIO_REQUEST* TakeCompletedRead();
    AIO_REQUEST* ReleaseRead(AIO_REQUEST* request);
    void ReleaseAllReads();
    // False when another thread holds the read list.
    bool CancelReads();
    bool HasReads();

    void Lock() { _lock.Lock(); }
    bool TryLock() { return _lock.TryLock(); }
    void Unlock() { _lock.Unlock(); }
    bool IsLocked() const { return _lock.GetOwner() != 0; }

    COM_INSTANCE* GetInstance() const { return _instance; }
    i32 GetPriority() const { return _priority; }
    void SetPriority(i32 priority) { _priority = priority; }
    float GetReadDelay() const { return _readDelay; }
    void SetReadDelay(float delay) { _readDelay = delay; }
    // The delay a read of this job waits in the deferred list: only queues 5 to 7 defer.
    float GetEffectiveReadDelay() const { return _priority > 4 ? _readDelay : 0.0f; }
    u32 GetSize() const { return _size; }
    i32 GetOffset() const { return _offset; }
    LOADING_JOB* GetAliasedJob() const { return _aliased; }
    u32 GetAliasCount();
    u32 GetSubJobCount();
    u32 GetHolderCount() const { return _holders.GetCount(); }
    bool IsFinished() const { return _finished.load(std::memory_order_acquire) != 0; }
    // Why the load failed, naming class and instance; empty while it has not. Only the reason:
    // each kind of job decides when it stops.
    const STRING& GetError() const { return _error; }
    void SetFailed(const char* format, ...) KMT_PRINTF_FORMAT(2, 3);

    COM_HANDLE _handle;
    COM_INSTANCE* _instance = nullptr;
    COM_DATABASE* _database = nullptr;
    u32 _dataFileNumber = 0;
    u32 _size = 0;
    i32 _offset = -1;
    i32 _firstOffset = -1;
    u8* _data = nullptr;
    u8* _destination = nullptr;
    u8* _ownedBuffer = nullptr;
    float _readDelay = 3.4028235e38f;
    ARRAY<LOADING_JOB*> _holders;
    LOADING_JOB* _aliased = nullptr;
    ARRAY<LOADING_JOB*> _aliases;
    SPIN_LOCK _aliasLock;
    FILE* _instanceFile = nullptr;
    AIO_COMPLETION _completion;
    ARRAY<AIO_REQUEST*> _reads;
    SPIN_LOCK _readLock;
    AIO_REQUEST* _currentRead = nullptr;
    std::atomic<u8> _readsCancelled{0};
    LOADING_JOB* _preJob = nullptr;
    LOADING_JOB* _preJobOf = nullptr;
    LOADING_JOB* _finishedPreJob = nullptr;
    i32 _state = 0;
    i32 _subState = 0;
    i32 _priority = 0;
    SPIN_LOCK _lock;
    std::atomic<u8> _flags{0};
    std::atomic<u8> _flags2{0};
    std::atomic<u8> _stop{0};
    std::atomic<u8> _chunksRead{0};
    std::atomic<u8> _busy{0};
    std::atomic<u8> _markedForRemoval{0};
    u8 _destroyResource = 0;
    std::atomic<i32> _decodesCompleted{0};
    std::atomic<i32> _decodesSubmitted{0};
    std::atomic<i32> _decodesFailed{0};
    SPIN_FLAG _stateFlag;
    std::atomic<u8> _finished{0};
    LOADING_QUEUE* _queue = nullptr;
    ARRAY<LOADING_JOB*> _subJobs;
    SPIN_LOCK _subJobLock;
    ARRAY<LOADING_JOB*> _completedSubJobs;
    STRING _error;

    void SetFlag(u8 bits) { _flags.fetch_or(bits, std::memory_order_acq_rel); }
    void ClearFlag(u8 bits) { _flags.fetch_and(static_cast<u8>(~bits), std::memory_order_acq_rel); }
    bool HasFlag(u8 bits) const { return (_flags.load(std::memory_order_acquire) & bits) != 0; }
    void SetFlag2(u8 bits) { _flags2.fetch_or(bits, std::memory_order_acq_rel); }
    void ClearFlag2(u8 bits) { _flags2.fetch_and(static_cast<u8>(~bits), std::memory_order_acq_rel); }
    bool HasFlag2(u8 bits) const { return (_flags2.load(std::memory_order_acquire) & bits) != 0; }
};
} // namespace LOADING
} // namespace KMT

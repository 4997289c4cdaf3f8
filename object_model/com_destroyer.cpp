// COM_DESTROYER: the queue of instances whose last reference went, the "ComDestroyer" thread,
// and the per-frame passes of the main thread (clean-up hooks, deferred releases).
#include "object_model/com_destroyer.h"

#include "object_model/class_registry.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/com_instance.h"
#include "object_model/com_service.h"
#include "object_model/communicator.h"

#include "core/flag_scope.h"
#include "core/manager_registry.h"
#include "core/mem.h"
#include "kernel/task.h"
#include "kernel/task_manager.h"
#include "kernel/thread.h"
#include "object_model/instance_loading.h"

#include <atomic>
#include <new>

namespace KMT
{
namespace
{
std::atomic<COM_DESTROYER*> s_destroyer{nullptr};
// One data-container release at a time in the process.
SPIN_FLAG s_dataContainerRelease;

FUNCTION_TASK* s_frameTask = nullptr;

constexpr i32 FIRST_GAME_CLASS = 4000;
constexpr i32 LAST_GAME_CLASS = 4999;

// The object's destroy bytes are written on the main thread and read on the destroyer thread.
u8 LoadByte(u8& byte)
{
    return std::atomic_ref<u8>(byte).load(std::memory_order_acquire);
}

void StoreByte(u8& byte, u8 value)
{
    std::atomic_ref<u8>(byte).store(value, std::memory_order_release);
}

COM_DESTROY_RECORD* NewDestroyRecord(COM_INSTANCE* instance)
{
    void* memory = MEM::Allocate(sizeof(COM_DESTROY_RECORD));
    return new (memory) COM_DESTROY_RECORD{instance, 1, 0, 0, 0};
}

void FreeDestroyRecord(COM_DESTROY_RECORD* record)
{
    MEM::Free(record);
}

} // namespace

COM_DESTROYER* COM_DESTROYER::Create()
{
    if (COM_DESTROYER* existing = s_destroyer.load(std::memory_order_acquire))
        return existing;
    void* memory = MEM::Allocate(sizeof(COM_DESTROYER));
    COM_DESTROYER* destroyer = new (memory) COM_DESTROYER();
    s_destroyer.store(destroyer, std::memory_order_release);
    RegisterManager("COM_DESTROYER", destroyer);
    const COM_SERVICE* service = COM_SERVICE::Get();
    if (service == nullptr || service->GetSwitch(COM_SERVICE::SWITCH_DESTROYER_THREAD_OFF) == 0)
    {
        destroyer->_running.store(1, std::memory_order_release);
        destroyer->_thread = CreateNamedThread(&COM_DESTROYER::ThreadMain, destroyer, "ComDestroyer", 2);
        if (destroyer->_thread == 0)
            destroyer->_running.store(0, std::memory_order_release);
    }
    return destroyer;
}

COM_DESTROYER* COM_DESTROYER::Get()
{
    return s_destroyer.load(std::memory_order_acquire);
}

void COM_DESTROYER::Destroy()
{
    COM_DESTROYER* destroyer = s_destroyer.load(std::memory_order_acquire);
    if (destroyer == nullptr)
        return;
    destroyer->StopThread();
    // What can still finish does; records that cannot (a load still pending) stay with their
    // instances.
    for (u32 pass = 0; pass < 4 && destroyer->HasQueuedRecords(); ++pass)
    {
        destroyer->ProcessWaitingObjects();
        destroyer->ReleaseDeferred();
    }
    s_destroyer.store(nullptr, std::memory_order_release);
    destroyer->~COM_DESTROYER();
    MEM::Free(destroyer);
}

COM_DESTROYER::COM_DESTROYER() = default;

COM_DESTROYER::~COM_DESTROYER()
{
    // The lists free their own nodes; the records are the destroyer's.
    for (LIST<COM_DESTROY_RECORD*>& bucket : _buckets)
    {
        for (COM_DESTROY_RECORD* record : bucket)
        {
            if (record->_instance != nullptr)
                record->_instance->SetDestroyRecord(nullptr);
            FreeDestroyRecord(record);
        }
        bucket.Clear();
    }
}

void COM_DESTROYER::StopThread()
{
    if (_thread == 0)
        return;
    _running.store(0, std::memory_order_release);
    _wake.Signal();
    WaitForThread(_thread);
    _thread = 0;
    // The frame passes work the current bucket only: records left in the other one join it.
    _bucketLock.Lock();
    const u32 current = _currentBucket.load(std::memory_order_acquire);
    _buckets[current].Splice(_buckets[1 - current]);
    _bucketLock.Unlock();
}

u32 COM_DESTROYER::ThreadMain(void* argument)
{
    COM_DESTROYER* destroyer = static_cast<COM_DESTROYER*>(argument);
    while (destroyer->IsThreadRunning())
    {
        destroyer->_wake.Wait(destroyer->HasQueuedRecords() ? RETRY_TIMEOUT_MICROSECONDS : 0);
        if (!destroyer->IsThreadRunning())
            break;
        destroyer->RunPass();
    }
    return 0;
}

void COM_DESTROYER::RunPass()
{
    const u32 current = _currentBucket.load(std::memory_order_acquire);
    ProcessBucket(1 - current);
    _bucketLock.Lock();
    _currentBucket.store(1 - current, std::memory_order_release);
    _bucketLock.Unlock();
}

void COM_DESTROYER::QueueInstance(COM_INSTANCE* instance, u8& keep)
{
    keep = 1;
    COM_CLASS_DESCRIPTOR* descriptor = GetInstantiableClassDescriptor(instance->GetClassId());
    instance->LockDestroy();
    if (COM_DESTROY_RECORD* existing = instance->GetDestroyRecord())
    {
        if (existing->_freeRecord != 0)
        {
            instance->UnlockDestroy();
            return;
        }
        existing->_freeRecord = 1;
        instance->UnlockDestroy();
        if (descriptor != nullptr)
            descriptor->RemoveInstance(instance);
        if (COMMUNICATOR* object = instance->PeekObject())
        {
            object->DropLoadedContent();
            object->ReleaseContent();
        }
        return;
    }
    COM_DESTROY_RECORD* record = NewDestroyRecord(instance);
    instance->SetDestroyRecord(record);
    instance->UnlockDestroy();
    // From here on lookups by id no longer find the instance.
    if (descriptor != nullptr)
        descriptor->RemoveInstance(instance);
    if (COMMUNICATOR* object = instance->PeekObject())
    {
        object->DropLoadedContent();
        object->ReleaseContent();
    }
    if (instance->PeekObject() == nullptr)
    {
        const bool referenced = instance->GetReferenceCount() != 0;
        if (ProcessRecord(record))
        {
            FreeDestroyRecord(record);
            if (!referenced)
                keep = 0;
            return;
        }
    }
    _bucketLock.Lock();
    _buckets[_currentBucket.load(std::memory_order_acquire)].PushBack(record);
    _bucketLock.Unlock();
    if (IsThreadRunning())
        _wake.Signal();
}

bool COM_DESTROYER::ProcessRecord(COM_DESTROY_RECORD* record)
{
    if (LoadByte(record->_deferred) != 0)
        return false;
    COM_INSTANCE* instance = record->_instance;
    if (instance == nullptr)
        return true;
    if (instance->HasAnyFlag(COM_INSTANCE::FLAG_LOAD_PENDING))
        return false;
    instance->LockDestroy();
    if (record->_cancelled != 0)
    {
        instance->SetDestroyRecord(nullptr);
        instance->UnlockDestroy();
        return true;
    }
    if (COMMUNICATOR* object = instance->PeekObject())
    {
        if (LoadByte(object->_destroyReady) == 0)
        {
            // The record's waiting byte already says whether the object is listed: no search.
            if (record->_waiting == 0 && _waitingLock.TryLock())
            {
                _waitingList.PushBack(object);
                _waitingLock.Unlock();
                record->_waiting = 1;
            }
            instance->UnlockDestroy();
            return false;
        }
        if (!object->CanBeDestroyed())
        {
            instance->UnlockDestroy();
            return false;
        }
        const i32 classId = instance->GetClassId();
        if (classId >= FIRST_GAME_CLASS && classId <= LAST_GAME_CLASS)
        {
            StoreByte(record->_deferred, 1);
            DeferRelease(instance);
            instance->UnlockDestroy();
            return false;
        }
        if (instance->IsDataContainer() && instance->IsReady())
        {
            i32 expected = 0;
            if (!s_dataContainerRelease._value.compare_exchange_strong(expected, 1,
                                                                       std::memory_order_acquire))
            {
                instance->UnlockDestroy();
                return false;
            }
            if (!instance->HasAnyFlag(COM_INSTANCE::FLAG_LOAD_PENDING))
                instance->ReleaseObjectLocked();
            SpinReleaseFlag(s_dataContainerRelease);
        }
        else if (!instance->HasAnyFlag(COM_INSTANCE::FLAG_LOAD_PENDING))
            instance->ReleaseObjectLocked();
    }
    instance->SetDestroyRecord(nullptr);
    const bool freeRecord = record->_freeRecord != 0;
    instance->UnlockDestroy();
    if (freeRecord)
        instance->FreeRecord();
    return true;
}

void COM_DESTROYER::ProcessBucket(u32 index)
{
    {
        FLAG_SCOPE calls(_callListFlag);
        for (COM_DESTROYER_CALL* call : _callList)
            call->Call();
        _callList.Clear();
    }
    // The bucket is taken whole, so records queued meanwhile (also by the objects released in
    // this pass) never meet the walk; what cannot finish goes back in front.
    LIST<COM_DESTROY_RECORD*> work;
    _bucketLock.Lock();
    work.Splice(_buckets[index]);
    _bucketLock.Unlock();
    for (auto it = work.Begin(); !it.IsEnd();)
    {
        if (ProcessRecord(*it))
        {
            FreeDestroyRecord(*it);
            it = work.Erase(it);
        }
        else
            ++it;
    }
    if (work.IsEmpty())
        return;
    _bucketLock.Lock();
    LIST<COM_DESTROY_RECORD*>& bucket = _buckets[index];
    work.Splice(bucket);
    bucket.Splice(work);
    _bucketLock.Unlock();
}

void COM_DESTROYER::PostCall(COM_DESTROYER_CALL* object)
{
    {
        FLAG_SCOPE calls(_callListFlag);
        _callList.PushBack(object);
    }
    _wake.Signal();
}

bool COM_DESTROYER::AddWaitingObject(COMMUNICATOR* object)
{
    if (!_waitingLock.TryLock())
        return false;
    if (_waitingList.Find(object).IsEnd())
        _waitingList.PushBack(object);
    _waitingLock.Unlock();
    return true;
}

void COM_DESTROYER::ProcessWaitingObjects()
{
    _waitingLock.Lock();
    for (auto it = _waitingList.Begin(); !it.IsEnd();)
    {
        COMMUNICATOR* object = *it;
        const COM_INSTANCE* instance = object->GetInstance();
        if (instance != nullptr && instance->HasAnyFlag(COM_INSTANCE::FLAG_CONTAINER_MEMBER) &&
            std::atomic_ref<i32>(object->_holdCount).fetch_sub(1, std::memory_order_acq_rel) > 0)
        {
            ++it;
            continue;
        }
        if (LoadByte(object->_destroyCountdown) == 0)
            object->OnDestroy();
        else
            StoreByte(object->_destroyCountdown, static_cast<u8>(LoadByte(object->_destroyCountdown) - 1));
        if (LoadByte(object->_destroyCountdown) == 0)
        {
            StoreByte(object->_destroyReady, 1);
            it = _waitingList.Erase(it);
        }
        else
            ++it;
    }
    _waitingLock.Unlock();
    if (!IsThreadRunning())
        ProcessBucket(_currentBucket.load(std::memory_order_acquire));
}

void COM_DESTROYER::DeferRelease(COM_INSTANCE* instance)
{
    FLAG_SCOPE list(_releaseListFlag);
    if (_releaseList.Find(instance).IsEnd())
        _releaseList.PushBack(instance);
}

void COM_DESTROYER::ReleaseDeferred()
{
    FLAG_SCOPE list(_releaseListFlag);
    for (u32 n = 0; n < DEFERRED_PER_FRAME && !_releaseList.IsEmpty(); ++n)
    {
        COM_INSTANCE* instance = _releaseList.GetFirst()->_value;
        instance->ReleaseObjectLocked();
        instance->LockDestroy();
        if (COM_DESTROY_RECORD* record = instance->GetDestroyRecord())
            StoreByte(record->_deferred, 0);
        instance->UnlockDestroy();
        _releaseList.Erase(_releaseList.Begin());
    }
}

bool COM_DESTROYER::Rescue(COM_INSTANCE* instance)
{
    if (instance->HasAnyFlag(COM_INSTANCE::FLAG_BUSY) || !instance->IsReady())
    {
        while (instance->HasAnyFlag(COM_INSTANCE::FLAG_BUSY))
            YieldThread();
        return true;
    }
    _waitingLock.Lock();
    COMMUNICATOR* object = instance->PeekObject();
    if (object != nullptr && LoadByte(object->_destroyReady) != 0)
    {
        _waitingLock.Unlock();
        while (instance->IsReady())
            YieldThread();
        return true;
    }
    instance->LockDestroy();
    if (COM_DESTROY_RECORD* record = instance->GetDestroyRecord())
    {
        if (object != nullptr)
            _waitingList.Remove(object);
        record->_cancelled = 1;
    }
    instance->UnlockDestroy();
    _waitingLock.Unlock();
    return false;
}

void COM_DESTROYER::RunFramePass()
{
    if (COM_DESTROYER* destroyer = Get())
    {
        destroyer->ProcessWaitingObjects();
        destroyer->ReleaseDeferred();
    }
    // The loading stack's step: queued loads advance once per frame on the frame thread.
    LOADING_STACK* stack = LOADING_STACK::Get();
    if (stack->_pumpSwitch != 0 && !stack->IsThreadRunning())
        stack->PumpOnce();
}

void COM_DESTROYER::RegisterFrameTask()
{
    if (s_frameTask != nullptr)
        return;
    s_frameTask = new FUNCTION_TASK([](FUNCTION_TASK*) { RunFramePass(); });
    s_frameTask->_phase = FP_LOADINGSTACK;
    TASK_MANAGER::Get()->AddTask(s_frameTask);
    s_frameTask->_registered = 1;
}

void COM_DESTROYER::UnregisterFrameTask()
{
    if (s_frameTask == nullptr)
        return;
    if (TASK_MANAGER* manager = TASK_MANAGER::Peek())
        manager->RemoveTask(s_frameTask);
    s_frameTask->_registered = 0;
    delete s_frameTask;
    s_frameTask = nullptr;
}

bool COM_DESTROYER::HasQueuedRecords()
{
    _bucketLock.Lock();
    const bool any = !_buckets[0].IsEmpty() || !_buckets[1].IsEmpty();
    _bucketLock.Unlock();
    return any;
}

u32 COM_DESTROYER::GetWaitingCount()
{
    _waitingLock.Lock();
    const u32 count = static_cast<u32>(_waitingList.GetCount());
    _waitingLock.Unlock();
    return count;
}

u32 COM_DESTROYER::GetDeferredCount()
{
    FLAG_SCOPE list(_releaseListFlag);
    return static_cast<u32>(_releaseList.GetCount());
}

u32 COM_DESTROYER::GetBucketCount(u32 index)
{
    _bucketLock.Lock();
    const u32 count = index < 2 ? static_cast<u32>(_buckets[index].GetCount()) : 0;
    _bucketLock.Unlock();
    return count;
}
} // namespace KMT

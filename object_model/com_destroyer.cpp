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

template <typename T> void COM_DESTROYER::LIST<T>::Append(T* item)
{
    void* memory = MEM::Allocate(sizeof(NODE<T>));
    NODE<T>* node = new (memory) NODE<T>{item, _tail, nullptr};
    if (_tail != nullptr)
        _tail->_next = node;
    else
        _head = node;
    _tail = node;
    ++_count;
}

template <typename T> void COM_DESTROYER::LIST<T>::Unlink(NODE<T>* node)
{
    if (node->_previous != nullptr)
        node->_previous->_next = node->_next;
    else
        _head = node->_next;
    if (node->_next != nullptr)
        node->_next->_previous = node->_previous;
    else
        _tail = node->_previous;
    --_count;
    MEM::Free(node);
}

template <typename T> COM_DESTROYER::NODE<T>* COM_DESTROYER::LIST<T>::Find(const T* item) const
{
    for (NODE<T>* node = _head; node != nullptr; node = node->_next)
    {
        if (node->_item == item)
            return node;
    }
    return nullptr;
}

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
    while (_callList._head != nullptr)
        _callList.Unlink(_callList._head);
    while (_waitingList._head != nullptr)
        _waitingList.Unlink(_waitingList._head);
    while (_releaseList._head != nullptr)
        _releaseList.Unlink(_releaseList._head);
    for (LIST<COM_DESTROY_RECORD>& bucket : _buckets)
    {
        while (bucket._head != nullptr)
        {
            COM_DESTROY_RECORD* record = bucket._head->_item;
            if (record->_instance != nullptr)
                record->_instance->SetDestroyRecord(nullptr);
            FreeDestroyRecord(record);
            bucket.Unlink(bucket._head);
        }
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
    LIST<COM_DESTROY_RECORD>& other = _buckets[1 - current];
    LIST<COM_DESTROY_RECORD>& target = _buckets[current];
    if (other._head != nullptr)
    {
        if (target._tail != nullptr)
        {
            target._tail->_next = other._head;
            other._head->_previous = target._tail;
        }
        else
            target._head = other._head;
        target._tail = other._tail;
        target._count += other._count;
        other = LIST<COM_DESTROY_RECORD>();
    }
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
    _buckets[_currentBucket.load(std::memory_order_acquire)].Append(record);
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
                _waitingList.Append(object);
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
        for (NODE<COM_DESTROYER_CALL>* node = _callList._head; node != nullptr; node = node->_next)
            node->_item->Call();
        while (_callList._head != nullptr)
            _callList.Unlink(_callList._head);
    }
    // The bucket is taken whole, so records queued meanwhile (also by the objects released in
    // this pass) never meet the walk; what cannot finish goes back in front.
    LIST<COM_DESTROY_RECORD> work;
    _bucketLock.Lock();
    work = _buckets[index];
    _buckets[index] = LIST<COM_DESTROY_RECORD>();
    _bucketLock.Unlock();
    NODE<COM_DESTROY_RECORD>* node = work._head;
    while (node != nullptr)
    {
        NODE<COM_DESTROY_RECORD>* next = node->_next;
        if (ProcessRecord(node->_item))
        {
            FreeDestroyRecord(node->_item);
            work.Unlink(node);
        }
        node = next;
    }
    if (work._head == nullptr)
        return;
    _bucketLock.Lock();
    LIST<COM_DESTROY_RECORD>& bucket = _buckets[index];
    if (bucket._head != nullptr)
    {
        work._tail->_next = bucket._head;
        bucket._head->_previous = work._tail;
        work._tail = bucket._tail;
    }
    work._count += bucket._count;
    bucket = work;
    _bucketLock.Unlock();
}

void COM_DESTROYER::PostCall(COM_DESTROYER_CALL* object)
{
    {
        FLAG_SCOPE calls(_callListFlag);
        _callList.Append(object);
    }
    _wake.Signal();
}

bool COM_DESTROYER::AddWaitingObject(COMMUNICATOR* object)
{
    if (!_waitingLock.TryLock())
        return false;
    if (_waitingList.Find(object) == nullptr)
        _waitingList.Append(object);
    _waitingLock.Unlock();
    return true;
}

void COM_DESTROYER::ProcessWaitingObjects()
{
    _waitingLock.Lock();
    NODE<COMMUNICATOR>* node = _waitingList._head;
    while (node != nullptr)
    {
        NODE<COMMUNICATOR>* next = node->_next;
        COMMUNICATOR* object = node->_item;
        const COM_INSTANCE* instance = object->GetInstance();
        if (instance != nullptr && instance->HasAnyFlag(COM_INSTANCE::FLAG_CONTAINER_MEMBER) &&
            std::atomic_ref<i32>(object->_holdCount).fetch_sub(1, std::memory_order_acq_rel) > 0)
        {
            node = next;
            continue;
        }
        if (LoadByte(object->_destroyCountdown) == 0)
            object->OnDestroy();
        else
            StoreByte(object->_destroyCountdown, static_cast<u8>(LoadByte(object->_destroyCountdown) - 1));
        if (LoadByte(object->_destroyCountdown) == 0)
        {
            StoreByte(object->_destroyReady, 1);
            _waitingList.Unlink(node);
        }
        node = next;
    }
    _waitingLock.Unlock();
    if (!IsThreadRunning())
        ProcessBucket(_currentBucket.load(std::memory_order_acquire));
}

void COM_DESTROYER::DeferRelease(COM_INSTANCE* instance)
{
    FLAG_SCOPE list(_releaseListFlag);
    if (_releaseList.Find(instance) == nullptr)
        _releaseList.Append(instance);
}

void COM_DESTROYER::ReleaseDeferred()
{
    FLAG_SCOPE list(_releaseListFlag);
    for (u32 n = 0; n < DEFERRED_PER_FRAME && _releaseList._head != nullptr; ++n)
    {
        NODE<COM_INSTANCE>* node = _releaseList._head;
        COM_INSTANCE* instance = node->_item;
        instance->ReleaseObjectLocked();
        instance->LockDestroy();
        if (COM_DESTROY_RECORD* record = instance->GetDestroyRecord())
            StoreByte(record->_deferred, 0);
        instance->UnlockDestroy();
        _releaseList.Unlink(node);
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
        {
            if (NODE<COMMUNICATOR>* node = _waitingList.Find(object))
                _waitingList.Unlink(node);
        }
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
    const bool any = _buckets[0]._count != 0 || _buckets[1]._count != 0;
    _bucketLock.Unlock();
    return any;
}

u32 COM_DESTROYER::GetWaitingCount()
{
    _waitingLock.Lock();
    const u32 count = _waitingList._count;
    _waitingLock.Unlock();
    return count;
}

u32 COM_DESTROYER::GetDeferredCount()
{
    FLAG_SCOPE list(_releaseListFlag);
    return _releaseList._count;
}

u32 COM_DESTROYER::GetBucketCount(u32 index)
{
    _bucketLock.Lock();
    const u32 count = index < 2 ? _buckets[index]._count : 0;
    _bucketLock.Unlock();
    return count;
}
} // namespace KMT

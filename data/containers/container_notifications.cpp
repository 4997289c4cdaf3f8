// The two notification lists and their passes.
#include "data/containers/container_notifications.h"

#include "data/containers/data_container.h"

#include "object_model/com_class_descriptor.h"
#include "object_model/com_instance.h"
#include "object_model/communicator_container.h"

#include "core/array.h"

#include <atomic>

namespace KMT
{
namespace
{
// Classes whose objects are ready as soon as their container's data are.
constexpr i32 CLASS_ENGINE_PROCEDURAL_TEXTURE_ABC = 2183;
constexpr i32 CLASS_DECAL_MATERIAL = 2232;

struct CONTAINER_NOTIFICATION
{
    u64 _serial;
    i32 _stamp;
    COM_HANDLE _holder;
    COM_HANDLE _container;
    u8 _flag;
    u8 _requested;
    CONTAINER_CALLBACK _callback;
    void* _user;
};

// A list in queue order. Callbacks may queue or cancel while a pass runs, so a pass walks the
// serials it saw at its start and finds each node again.
struct NOTIFICATION_LIST
{
    ~NOTIFICATION_LIST() { Clear(); }
    void Clear()
    {
        for (CONTAINER_NOTIFICATION* node : _nodes)
            delete node;
        _nodes.Clear();
    }
    CONTAINER_NOTIFICATION* Find(u64 serial) const
    {
        for (CONTAINER_NOTIFICATION* node : _nodes)
        {
            if (node->_serial == serial)
                return node;
        }
        return nullptr;
    }
    // The same request again: holder, container and the one called back. Requests of other
    // callers for the pair keep nodes of their own, each called back once.
    bool Lists(const COM_HANDLE& holder, const COM_INSTANCE* container, CONTAINER_CALLBACK callback,
               const void* user) const
    {
        for (const CONTAINER_NOTIFICATION* node : _nodes)
        {
            if (node->_holder.Get() == holder.Get() && node->_container.Get() == container &&
                node->_callback == callback && node->_user == user)
                return true;
        }
        return false;
    }
    void Remove(CONTAINER_NOTIFICATION* node)
    {
        _nodes.RemoveValue(node);
        delete node;
    }

    ARRAY<CONTAINER_NOTIFICATION*> _nodes;
    SPIN_LOCK _lock;
};

CONTAINER_NOTIFICATION_HOOKS s_notificationHooks;
NOTIFICATION_LIST s_loadList;
NOTIFICATION_LIST s_unloadList;
std::atomic<u64> s_nextSerial{1};

i32 CurrentStamp()
{
    return s_notificationHooks._frameStamp != nullptr ? s_notificationHooks._frameStamp() : 0;
}

void WakeLoadingThread()
{
    if (s_notificationHooks._wakeLoadingThread != nullptr)
        s_notificationHooks._wakeLoadingThread();
}

DATA_CONTAINER* ContainerObject(const COM_HANDLE& container)
{
    return container.IsEmpty() ? nullptr : AsDataContainer(container->PeekObject());
}

// Block owners still busy on the GPU keep the node for a later pass.
bool IsBusy(const COM_HANDLE& container)
{
    DATA_CONTAINER* object = ContainerObject(container);
    return object != nullptr && object->IsBlockGpuWorkPending();
}

bool IsGoneOrNotReady(const COM_HANDLE& container)
{
    return container.IsEmpty() || ContainerObject(container) == nullptr || !container->IsReady();
}

void Finish(NOTIFICATION_LIST& list, CONTAINER_NOTIFICATION* node)
{
    const CONTAINER_CALLBACK callback = node->_callback;
    void* user = node->_user;
    list.Remove(node);
    if (callback != nullptr)
        callback(user);
}

void MarkDependentObjectsReady(DATA_CONTAINER* container)
{
    for (u32 i = 0; i < container->GetObjectCount(); ++i)
    {
        COM_INSTANCE* record = container->GetObjectHandle(i).Get();
        if (record == nullptr)
            continue;
        const i32 classId = record->GetClassId();
        if (classId == CLASS_ENGINE_PROCEDURAL_TEXTURE_ABC || classId == CLASS_DECAL_MATERIAL)
        {
            record->SetFlags(COM_INSTANCE::FLAG_READY);
            record->ClearFlags(COM_INSTANCE::FLAG_LOAD_PENDING);
        }
    }
}

void ServeLoadNode(CONTAINER_NOTIFICATION* node)
{
    if (IsBusy(node->_container))
        return;
    if (IsGoneOrNotReady(node->_container) || node->_container->HasAnyFlag(COM_INSTANCE::FLAG_BUSY))
    {
        Finish(s_loadList, node);
        return;
    }
    DATA_CONTAINER* container = ContainerObject(node->_container);
    if (!container->StepLoad())
        return;
    MarkDependentObjectsReady(container);
    Finish(s_loadList, node);
}

void ServeUnloadNode(CONTAINER_NOTIFICATION* node)
{
    if (IsBusy(node->_container))
        return;
    DATA_CONTAINER* container = ContainerObject(node->_container);
    if (node->_requested == 0)
    {
        if (container != nullptr)
            container->BeginUnload(false);
        node->_stamp = CurrentStamp();
        node->_requested = 1;
    }
    if (IsGoneOrNotReady(node->_container))
    {
        Finish(s_unloadList, node);
        return;
    }
    if (container->StepUnload(node->_stamp))
        Finish(s_unloadList, node);
}

void Serve(NOTIFICATION_LIST& list, void (*serve)(CONTAINER_NOTIFICATION*))
{
    if (!list._lock.TryLock())
        return;
    ARRAY<u64> serials;
    serials.Reserve(list._nodes.GetCount());
    for (const CONTAINER_NOTIFICATION* node : list._nodes)
        serials.PushBack(node->_serial);
    for (const u64 serial : serials)
    {
        if (CONTAINER_NOTIFICATION* node = list.Find(serial))
            serve(node);
    }
    list._lock.Unlock();
}

// Drops the container's nodes. Superseded ones (a request of the other kind came) are still
// called back, in list order: a caller counting its requests would otherwise wait for ever.
void Cancel(NOTIFICATION_LIST& list, const COM_INSTANCE* container, bool callBack)
{
    SPIN_LOCK_SCOPE scope(list._lock);
    ARRAY<u64> serials;
    for (const CONTAINER_NOTIFICATION* node : list._nodes)
    {
        if (node->_container.Get() == container)
            serials.PushBack(node->_serial);
    }
    for (const u64 serial : serials)
    {
        CONTAINER_NOTIFICATION* node = list.Find(serial);
        if (node == nullptr)
            continue;
        if (callBack)
            Finish(list, node);
        else
            list.Remove(node);
    }
}

void Append(NOTIFICATION_LIST& list, const COM_HANDLE& holder, COM_INSTANCE* container,
            CONTAINER_CALLBACK callback, void* user)
{
    {
        SPIN_LOCK_SCOPE scope(list._lock);
        if (!list.Lists(holder, container, callback, user))
        {
            CONTAINER_NOTIFICATION* node =
                new CONTAINER_NOTIFICATION{s_nextSerial.fetch_add(1, std::memory_order_relaxed),
                                           CurrentStamp(),
                                           holder,
                                           COM_HANDLE(container),
                                           0,
                                           0,
                                           callback,
                                           user};
            list._nodes.PushBack(node);
        }
    }
    WakeLoadingThread();
}

u32 RequestFor(const COM_HANDLE& holder, CONTAINER_CALLBACK callback, void* user, bool load)
{
    if (holder.IsEmpty())
        return 0;
    COMMUNICATOR* object = holder->PeekObject();
    if (object == nullptr || object->GetClass() == nullptr || !object->GetClass()->IsContainerClass())
        return 0;
    // A copy: a callback run by a cancel may change the holder's content.
    const ARRAY<COMMUNICATOR_CONTAINER::CONTENT_ENTRY> contents =
        static_cast<COMMUNICATOR_CONTAINER*>(object)->GetContents();
    u32 count = 0;
    for (const COMMUNICATOR_CONTAINER::CONTENT_ENTRY& entry : contents)
    {
        COM_INSTANCE* record = entry._handle.Get();
        if (record == nullptr || !IsDataContainerClassId(record->GetClassId()))
            continue;
        if (load)
            QueueContainerNotification(holder, record, callback, user);
        else
            QueueUnloadNotification(holder, record, callback, user);
        ++count;
    }
    return count;
}
} // namespace

void SetContainerNotificationHooks(const CONTAINER_NOTIFICATION_HOOKS& hooks)
{
    s_notificationHooks = hooks;
}

SPIN_LOCK& GetContainerLoadLock()
{
    return s_loadList._lock;
}

SPIN_LOCK& GetContainerUnloadLock()
{
    return s_unloadList._lock;
}

u32 RequestContainerLoads(const COM_HANDLE& holder, CONTAINER_CALLBACK callback, void* user)
{
    return RequestFor(holder, callback, user, true);
}

u32 RequestContainerUnloads(const COM_HANDLE& holder, CONTAINER_CALLBACK callback, void* user)
{
    return RequestFor(holder, callback, user, false);
}

void QueueContainerNotification(const COM_HANDLE& holder, COM_INSTANCE* container,
                                CONTAINER_CALLBACK callback, void* user)
{
    Cancel(s_unloadList, container, true);
    Append(s_loadList, holder, container, callback, user);
}

void QueueUnloadNotification(const COM_HANDLE& holder, COM_INSTANCE* container, CONTAINER_CALLBACK callback,
                             void* user)
{
    Cancel(s_loadList, container, true);
    // A half-done load step starts again from its beginning.
    if (DATA_CONTAINER* object = AsDataContainer(container != nullptr ? container->PeekObject() : nullptr))
        object->SetStepPhase(0);
    Append(s_unloadList, holder, container, callback, user);
}

void ProcessLoadedContainerCallbacks(COM_INSTANCE* container)
{
    if (container != nullptr)
        Cancel(s_loadList, container, false);
    else
        Serve(s_loadList, ServeLoadNode);
}

void ProcessUnloadedContainerCallbacks(COM_INSTANCE* container)
{
    if (container != nullptr)
        Cancel(s_unloadList, container, false);
    else
        Serve(s_unloadList, ServeUnloadNode);
}

bool HasPendingContainerNotifications()
{
    return CountContainerNotifications(false) != 0 || CountContainerNotifications(true) != 0;
}

u32 CountContainerNotifications(bool unloadList)
{
    NOTIFICATION_LIST& list = unloadList ? s_unloadList : s_loadList;
    SPIN_LOCK_SCOPE scope(list._lock);
    return list._nodes.GetCount();
}

void ClearContainerNotifications()
{
    for (NOTIFICATION_LIST* list : {&s_loadList, &s_unloadList})
    {
        SPIN_LOCK_SCOPE scope(list->_lock);
        list->Clear();
    }
}
} // namespace KMT

// GAME_ENGINE: creation and services, the type tables, the entry table and identities.
#include "game_objects/game_engine.h"

#include "game_objects/components/gc_shuffler.h"
#include "game_objects/game_object.h"
#include "game_objects/game_service.h"
#include "game_objects/types/type_registration.h"

#include "script/script_services.h"
#include "script/vm_service.h"

#include "kernel/engine_time.h"
#include "kernel/io/data_node.h"
#include "kernel/task_manager.h"

#include "core/manager_registry.h"
#include "platform/threads/thread_id.h"

#include <bit>
#include <cmath>
#include <cstdio>

namespace KMT
{
GAME_ENGINE* GAME_ENGINE::s_instance = nullptr;

GAME_ENGINE::GAME_ENGINE()
    : _frameTask(this, &GAME_ENGINE::FrameTaskMain), _budgetTask(this, &GAME_ENGINE::BudgetTaskMain),
      _mainThread(GetCurrentThreadId())
{
    _frameTask._phase = FP_GAMEOBJECTFACTORY;
    _budgetTask._phase = FP_POSTEVENTMANAGER;
    for (MEMBER_TABLE*& table : _typeTables)
        table = new MEMBER_TABLE(TYPE_BUCKET_COUNT);
    VCE_SCHEDULER::SetCurrent(&_graphScheduler);
}

GAME_ENGINE::~GAME_ENGINE()
{
    StopServices();
    // Before the type tables go: a worker may still be inside a job that reads them.
    _factory.StopWorkers();
    _delayedDeletes.DeleteAll();
    delete _objectClass;
    _objectClass = nullptr;
    // The slots would otherwise keep the descriptors deleted with the tables.
    ClearTypeSlots();
    for (MEMBER_TABLE*& table : _typeTables)
    {
        delete table;
        table = nullptr;
    }
    for (ARRAY<ENTRY_SLOT>& bucket : _entries)
        bucket.Destroy();
    for (ARRAY<REDIRECT*>& bucket : _redirectsBySource)
    {
        for (REDIRECT* record : bucket)
            delete record;
        bucket.Destroy();
    }
    for (ARRAY<REDIRECT*>& bucket : _redirectsByTarget)
        bucket.Destroy();
    _unownedObjects.Destroy();
}

GAME_ENGINE* GAME_ENGINE::Create()
{
    if (s_instance == nullptr)
    {
        s_instance = new GAME_ENGINE();
        if (!RegisterManager("GAME_ENGINE", s_instance))
            ReplaceManager("GAME_ENGINE", s_instance);
    }
    return s_instance;
}

void GAME_ENGINE::Destroy()
{
    if (s_instance == nullptr)
        return;
    ReplaceManager("GAME_ENGINE", nullptr);
    delete s_instance;
    s_instance = nullptr;
}

void GAME_ENGINE::StartServices()
{
    StopServices();
    BindComponentTypes();
    CreateServiceInstances();
    _factory.StartWorkers();
    AddFrameTasks();
    _servicesStarted = true;
}

void GAME_ENGINE::StopServices()
{
    RemoveFrameTasks();
    DeleteServiceInstances();
    UnbindComponentTypes();
    _servicesStarted = false;
}

void GAME_ENGINE::BindComponentTypes()
{
    const MEMBER_TABLE& table = *_typeTables[GAME_TYPE_GC];
    for (u32 i = 0; i < table.GetCount(); ++i)
    {
        auto* type = static_cast<GC_DESCRIPTOR*>(table.GetMember(i));
        if (type->GetFactory() == nullptr)
            continue;
        SCRIPT_INTERFACE& scriptSide = type->GetScriptInterface();
        if (!scriptSide.Bind(type->GetName().GetData(), ""))
            continue;
        // Events raised by components reach their type under this id.
        SCRIPT_INTERFACE_MANAGER::Register(&scriptSide.GetRegistration(), GetComponentTypeInterfaceId(*type));
    }
}

void GAME_ENGINE::UnbindComponentTypes()
{
    const MEMBER_TABLE& table = *_typeTables[GAME_TYPE_GC];
    for (u32 i = 0; i < table.GetCount(); ++i)
        static_cast<GC_DESCRIPTOR*>(table.GetMember(i))->GetScriptInterface().Unbind();
}

void GAME_ENGINE::CreateServiceInstances()
{
    const MEMBER_TABLE& table = *_typeTables[GAME_TYPE_GS];
    for (u32 i = 0; i < table.GetCount(); ++i)
    {
        auto* type = static_cast<GS_DESCRIPTOR*>(table.GetMember(i));
        GAME_SERVICE* service = type->GetFactory() != nullptr ? type->GetFactory()() : nullptr;
        if (service == nullptr)
            continue;
        type->SetInstance(service);
        // Scripts see one object per service, under the name of the type the service reports.
        if (const GS_DESCRIPTOR* reported = service->GetDescriptor(); reported != nullptr)
            service->Bind(reported->GetName().GetData(), "");
        service->Start();
    }
}

void GAME_ENGINE::DeleteServiceInstances()
{
    const MEMBER_TABLE& table = *_typeTables[GAME_TYPE_GS];
    // Last made, first gone: a later service may use an earlier one while it stops.
    for (u32 i = table.GetCount(); i-- > 0;)
    {
        auto* type = static_cast<GS_DESCRIPTOR*>(table.GetMember(i));
        GAME_SERVICE* service = type->GetInstance();
        if (service == nullptr)
            continue;
        service->Stop();
        type->SetInstance(nullptr);
        delete service;
    }
}

void GAME_ENGINE::AddFrameTasks()
{
    TASK_MANAGER* manager = TASK_MANAGER::Get();
    for (CALLBACK_TASK* task : {&_frameTask, &_budgetTask})
    {
        manager->AddTask(task);
        task->_registered = 1;
    }
}

void GAME_ENGINE::RemoveFrameTasks()
{
    TASK_MANAGER* manager = TASK_MANAGER::Peek();
    for (CALLBACK_TASK* task : {&_frameTask, &_budgetTask})
    {
        if (task->_registered != 0 && manager != nullptr)
            manager->RemoveTask(task);
        task->_registered = 0;
    }
}

void* GAME_ENGINE::FrameTaskMain(void* owner, void*, void*, void*)
{
    static_cast<GAME_ENGINE*>(owner)->RunFrameTask();
    return nullptr;
}

void* GAME_ENGINE::BudgetTaskMain(void* owner, void*, void*, void*)
{
    static_cast<GAME_ENGINE*>(owner)->_factory.ResetFrameBudget();
    return nullptr;
}

void GAME_ENGINE::RunFrameTask()
{
    // A script thread may still hold a destroyed object: the ring waits until none runs.
    const VM_SERVICE* vm = VM_SERVICE::Get();
    if (vm == nullptr || vm->GetScriptThreadsInProgress() == 0)
        _delayedDeletes.Advance();
}

// ---------------------------------------------------------------------------------------
// DELAYED_DELETE_RING

void DELAYED_DELETE_RING::Queue(GAME_OBJECT* object)
{
    SPIN_LOCK_SCOPE scope(_lock);
    _rows[_current].PushBack(object);
}

void DELAYED_DELETE_RING::Advance()
{
    ARRAY<GAME_OBJECT*> doomed;
    {
        SPIN_LOCK_SCOPE scope(_lock);
        _current = _current + 1 == ROW_COUNT ? 0 : _current + 1;
        doomed.Swap(_rows[_current]);
    }
    // Deleted outside the lock: a destructor may queue or read the ring.
    for (GAME_OBJECT* object : doomed)
        delete object;
}

void DELAYED_DELETE_RING::DeleteAll()
{
    for (u32 i = 0; i < ROW_COUNT; ++i)
        Advance();
}

u32 DELAYED_DELETE_RING::GetQueuedCount()
{
    SPIN_LOCK_SCOPE scope(_lock);
    u32 count = 0;
    for (const ARRAY<GAME_OBJECT*>& row : _rows)
        count += row.GetCount();
    return count;
}

bool GAME_ENGINE::IsMainThread() const
{
    return GetCurrentThreadId() == _mainThread;
}

// --- Types --------------------------------------------------------------------------------------

u32 GAME_ENGINE::HashTypeName(const char* name)
{
    return name != nullptr ? ElfHash(name) : 0;
}

void GAME_ENGINE::RegisterType(GAME_TYPE_KIND kind, NAMED_MEMBER* descriptor)
{
    descriptor->SetOwner(_typeTables[kind]);
    _typeTables[kind]->Add(descriptor, true);
}

NAMED_MEMBER* GAME_ENGINE::FindType(GAME_TYPE_KIND kind, u32 nameHash) const
{
    for (NAMED_MEMBER* descriptor : _typeTables[kind]->GetBucket(nameHash))
        if (descriptor->GetNameHash() == nameHash)
            return descriptor;
    return nullptr;
}

void GAME_ENGINE::RegisterComponentType(const char* name)
{
    // The descriptor enters the table of the process's world.
    if (name != nullptr && this == s_instance && FindType(GAME_TYPE_GC, name) == nullptr)
        (new GC_DESCRIPTOR(name, "", nullptr))->Finalize();
}

void GAME_ENGINE::SetObjectClassDescriptor(GAME_CLASS_DESCRIPTOR* descriptor)
{
    if (descriptor != _objectClass)
        delete _objectClass;
    _objectClass = descriptor;
}

const char* GAME_ENGINE::GetComponentTypeName(u32 index) const
{
    return _typeTables[GAME_TYPE_GC]->GetMember(index)->GetName().GetData();
}

i32 GAME_ENGINE::FindComponentType(const char* name) const
{
    const NAMED_MEMBER* descriptor = FindType(GAME_TYPE_GC, name);
    const MEMBER_TABLE& table = *_typeTables[GAME_TYPE_GC];
    for (u32 i = 0; descriptor != nullptr && i < table.GetCount(); ++i)
        if (table.GetMember(i) == descriptor)
            return static_cast<i32>(i);
    return -1;
}

// --- Entries ------------------------------------------------------------------------------------

GAME_OBJECT_ENTRY* GAME_ENGINE::FindObjectEntry(i64 id, i64 contextId) const
{
    for (const ENTRY_SLOT& slot : _entries[EntryBucketOf(id, contextId)])
        if (slot._identity._id == id && slot._identity._contextId == contextId)
            return slot._entry;
    return nullptr;
}

i32 GAME_ENGINE::FindSlot(const GAME_OBJECT_ENTRY& entry) const
{
    const ARRAY<ENTRY_SLOT>& bucket = _entries[BucketOf(entry.GetOwnObject()->GetIdentity())];
    for (u32 i = 0; i < bucket.GetCount(); ++i)
        if (bucket[i]._entry == &entry)
            return static_cast<i32>(i);
    return -1;
}

void GAME_ENGINE::BindEntry(GAME_OBJECT* object)
{
    char tableName[SCRIPT_INTERFACE::NAME_CAPACITY];
    std::snprintf(tableName, sizeof(tableName), "GO_%llx", static_cast<unsigned long long>(object->GetId()));
    GAME_OBJECT_ENTRY& entry = object->GetEntry();
    if (!entry.Bind(tableName, object->GetContextName().GetData()))
        return;
    // Deferred events and stored object ids find the entry by identity, not by its names.
    SCRIPT_INTERFACE_ID id;
    id._high = static_cast<u64>(object->GetId());
    id._low = static_cast<u64>(object->GetContextId());
    SCRIPT_INTERFACE_MANAGER::Register(&entry.GetRegistration(), id);
}

bool GAME_ENGINE::RegisterEntry(GAME_OBJECT* object)
{
    if (!IsMainThread())
        return false;
    const GAME_OBJECT_IDENTITY identity = object->GetIdentity();
    GAME_OBJECT_ENTRY& entry = object->GetEntry();
    {
        // Entered twice, the second slot would outlive the object.
        SPIN_LOCK_SCOPE scope(_worldLock);
        if (FindSlot(entry) >= 0)
            return false;
    }
    object->PrepareComponentsForEntry();
    object->AddToParent();
    SPIN_LOCK_SCOPE scope(_worldLock);
    _entries[BucketOf(identity)].PushBack(ENTRY_SLOT{identity, &entry});
    const GAME_OBJECT_IDENTITY target = FindRedirect(identity);
    if (!target.IsNull())
        ApplyRedirect(identity, target);
    ARRAY<GAME_OBJECT_IDENTITY> sources;
    CollectRedirectSources(identity, sources);
    for (const GAME_OBJECT_IDENTITY& source : sources)
        if (GAME_OBJECT_ENTRY* sourceEntry = FindObjectEntry(source); sourceEntry != &entry && sourceEntry)
            sourceEntry->SetRedirect(&entry);
    BindEntry(object);
    return true;
}

bool GAME_ENGINE::UnregisterEntry(GAME_OBJECT* object)
{
    if (!IsMainThread())
        return false;
    {
        SPIN_LOCK_SCOPE scope(_worldLock);
        const i32 slot = FindSlot(object->GetEntry());
        if (slot < 0)
            return false;
        _entries[BucketOf(object->GetIdentity())].EraseAt(static_cast<u32>(slot));
        object->GetEntry().Withdraw();
    }
    object->RemoveFromParent();
    if (object->IsDynamic())
    {
        GAME_OBJECT_REF owner(object->GetOwnerIdentity());
        if (object->GetOwnerIdentity().IsNull())
            RemoveUnownedObject(object);
        else if (GAME_OBJECT* ownerObject = owner.GetObject(); ownerObject != nullptr)
        {
            ownerObject->Pin();
            ARRAY<GAME_OBJECT_REF>& owned = ownerObject->GetOwnedObjects();
            for (u32 i = 0; i < owned.GetCount(); ++i)
                if (owned[i].GetIdentity() == object->GetIdentity())
                {
                    owned.EraseAt(i);
                    break;
                }
            ownerObject->Unpin();
        }
    }
    object->TellComponentsUnregistered();
    return true;
}

GAME_OBJECT_IDENTITY GAME_ENGINE::GenerateObjectId()
{
    const TIME* time = TIME::Get();
    const double now = time != nullptr ? time->GetElapsedMilliseconds() : 0.0;
    for (;;)
    {
        // Threads within one counter tick would read the same time: each takes the next value
        // after the last one given.
        u64 last = _lastObjectId.load(std::memory_order_relaxed);
        double value = now;
        const double previous = std::bit_cast<double>(last);
        if (last != 0 && !(value > previous))
            value = std::nextafter(previous, INFINITY);
        const u64 bits = std::bit_cast<u64>(value == 0.0 ? std::nextafter(0.0, 1.0) : value);
        if (!_lastObjectId.compare_exchange_weak(last, bits, std::memory_order_relaxed))
            continue;
        const i64 id = static_cast<i64>(bits);
        SPIN_LOCK_SCOPE scope(_worldLock);
        if (FindObjectEntry(id, 0) == nullptr)
            return {id, 0};
    }
}

void GAME_ENGINE::CollectStaticRoots(ARRAY<GAME_OBJECT_REF>& roots)
{
    SPIN_LOCK_SCOPE scope(_worldLock);
    for (const ARRAY<ENTRY_SLOT>& bucket : _entries)
        for (const ENTRY_SLOT& slot : bucket)
        {
            const GAME_OBJECT* object = slot._entry->GetOwnObject();
            if (!object->IsDynamic() && object->GetParentIdentity()._id == 0)
                roots.PushBack(GAME_OBJECT_REF(slot._entry));
        }
}

void GAME_ENGINE::AddUnownedObject(GAME_OBJECT* object)
{
    SPIN_LOCK_SCOPE scope(_worldLock);
    _unownedObjects.PushBack(GAME_OBJECT_REF(object->GetIdentity()));
}

void GAME_ENGINE::RemoveUnownedObject(GAME_OBJECT* object)
{
    SPIN_LOCK_SCOPE scope(_worldLock);
    for (u32 i = 0; i < _unownedObjects.GetCount(); ++i)
        if (_unownedObjects[i].GetIdentity() == object->GetIdentity())
        {
            _unownedObjects.EraseAt(i);
            return;
        }
}

void RegisterGameObjectComponentTypes()
{
    GAME_ENGINE* world = GAME_ENGINE::Create();
    if (world->FindType(GAME_TYPE_GC, GC_SHUFFLER::TYPE_NAME) == nullptr)
        GC_SHUFFLER::RegisterType();
    world->RegisterComponentType("GC_STORE_CONTROLLER");
}
} // namespace KMT

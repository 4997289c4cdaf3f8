// Class descriptors: the instance table of the instantiable forms and new run-time instances.
#include "object_model/com_class_descriptor.h"

#include "object_model/com_database.h"
#include "object_model/com_instance.h"
#include "object_model/com_service.h"

#include <atomic>
#include <cfloat>

namespace KMT
{
namespace
{
// Instance ids of every class are handed out under one flag.
SPIN_FLAG g_instanceIdFlag;

// Set while a new record is being built.
constexpr u32 FLAG_UNDER_CONSTRUCTION = 0x8;

COM_DATABASE* DynamicDatabase()
{
    COM_SERVICE* service = COM_SERVICE::Get();
    return service ? service->GetDynamicDatabaseOrCreate() : nullptr;
}

// Object on use for a new record, then marked ready.
void LoadNewRecord(COM_INSTANCE* record)
{
    if (!record->IsResident())
        record->GetLoadedObject(0, FLT_MAX, 1, nullptr);
    else if (!record->PeekObject())
        record->GetObject();
    record->SetFlags(COM_INSTANCE::FLAG_READY);
    record->ClearFlags(COM_INSTANCE::FLAG_LOAD_PENDING);
}
} // namespace

i32 COM_CLASS_DESCRIPTOR::TakeNextInstanceId()
{
    i32 expected = 0;
    if (!g_instanceIdFlag._value.compare_exchange_strong(expected, 1, std::memory_order_acquire))
        SpinAcquireFlagSlow(g_instanceIdFlag);
    const i32 id = _nextInstanceId;
    // Ids count down and are never reused; the last negative id is not passed.
    if (_nextInstanceId > INT32_MIN)
        --_nextInstanceId;
    g_instanceIdFlag._value.store(0, std::memory_order_release);
    return id;
}

void COM_CLASS_DESCRIPTOR::AddInstance(COM_INSTANCE* record)
{
    if (!_buckets || !record)
        return;
    SPIN_LOCK_SCOPE scope(_instanceLock);
    COM_INSTANCE*& head = _buckets[GetBucketIndex(record->GetInstanceId())];
    record->_previous = nullptr;
    record->_next = head;
    if (head)
        head->_previous = record;
    head = record;
    ++_instanceCount;
}

bool COM_CLASS_DESCRIPTOR::RemoveInstance(COM_INSTANCE* record)
{
    if (!_buckets || !record)
        return false;
    SPIN_LOCK_SCOPE scope(_instanceLock);
    COM_INSTANCE*& head = _buckets[GetBucketIndex(record->GetInstanceId())];
    for (COM_INSTANCE* walk = head; walk; walk = walk->_next)
    {
        if (walk != record)
            continue;
        if (record->_previous)
            record->_previous->_next = record->_next;
        else
            head = record->_next;
        if (record->_next)
            record->_next->_previous = record->_previous;
        record->_previous = nullptr;
        record->_next = nullptr;
        --_instanceCount;
        return true;
    }
    return false;
}

COM_INSTANCE* COM_CLASS_DESCRIPTOR::FindInstance(i32 instanceId)
{
    if (!_buckets)
        return nullptr;
    // The bucket GetBucketIndex gives, without a division for the usual power-of-two tables.
    const u32 key = static_cast<u32>(instanceId) & 0x7fffffffu;
    const u32 bucket =
        (_bucketCount & (_bucketCount - 1)) == 0 ? key & (_bucketCount - 1) : key % _bucketCount;
    SPIN_LOCK_SCOPE scope(_instanceLock);
    for (COM_INSTANCE* walk = _buckets[bucket]; walk; walk = walk->_next)
    {
        if (walk->GetInstanceId() == instanceId)
            return walk;
    }
    return nullptr;
}

COM_INSTANCE* COM_CLASS_DESCRIPTOR::FindInstanceByName(const STRING& name)
{
    if (!_buckets)
        return nullptr;
    SPIN_LOCK_SCOPE scope(_instanceLock);
    for (u32 bucket = 0; bucket < _bucketCount; ++bucket)
    {
        for (COM_INSTANCE* walk = _buckets[bucket]; walk; walk = walk->_next)
        {
            if (walk->GetName() == name)
                return walk;
        }
    }
    return nullptr;
}

u32 COM_CLASS_DESCRIPTOR::GetInstanceCount()
{
    if (!_buckets)
        return 0;
    SPIN_LOCK_SCOPE scope(_instanceLock);
    return _instanceCount;
}

COM_INSTANCE* COM_CLASS_DESCRIPTOR::GetLastInstance()
{
    if (!_buckets)
        return nullptr;
    SPIN_LOCK_SCOPE scope(_instanceLock);
    for (u32 bucket = _bucketCount; bucket-- > 0;)
    {
        COM_INSTANCE* walk = _buckets[bucket];
        if (!walk)
            continue;
        while (walk->_next)
            walk = walk->_next;
        return walk;
    }
    return nullptr;
}

COM_INSTANCE* COM_CLASS_DESCRIPTOR::NewInstance(COM_DATABASE* database, bool loadNow)
{
    const i32 instanceId = TakeNextInstanceId();
    if (!database)
        database = DynamicDatabase();
    COM_INSTANCE* record = nullptr;
    if (database && IsA(CLASS_DATA_CONTAINER))
        record = database->GetOrCreateInstance(_classId, instanceId);
    if (!record)
    {
        record = CreateResidentInstance(database, _classId, instanceId);
        if (HasInstances())
            AddInstance(record);
    }
    record->SetFlags(FLAG_UNDER_CONSTRUCTION);
    record->SetDatabase(database);
    if (loadNow)
        LoadNewRecord(record);
    record->ClearFlags(FLAG_UNDER_CONSTRUCTION);
    return record;
}

COM_INSTANCE* COM_CLASS_DESCRIPTOR::NewLoadedInstance()
{
    const i32 instanceId = TakeNextInstanceId();
    COM_DATABASE* database = DynamicDatabase();
    COM_INSTANCE* record = database ? database->GetOrCreateInstance(_classId, instanceId) : nullptr;
    if (!record)
    {
        record = CreateResidentInstance(database, _classId, instanceId);
        if (HasInstances())
            AddInstance(record);
    }
    record->SetFlags(FLAG_UNDER_CONSTRUCTION);
    record->SetDatabase(database);
    LoadNewRecord(record);
    record->ClearFlags(FLAG_UNDER_CONSTRUCTION);
    return record;
}
} // namespace KMT

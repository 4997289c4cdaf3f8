// SCRIPT_INTERFACE_MANAGER: registration records in 256 buckets by id, and their dispatch at once
// or through the event queue.
#include "script/script_services.h"

#include "script/com_event_queue.h"
#include "script/script_interface.h"
#include "script/value_array.h"

#include "core/manager_registry.h"

namespace KMT
{
namespace
{
const char* const INTERFACE_MANAGER_NAME = "SCRIPT_INTERFACE_MANAGER";
}

SCRIPT_INTERFACE_MANAGER* SCRIPT_INTERFACE_MANAGER::s_instance = nullptr;

SCRIPT_INTERFACE_MANAGER* SCRIPT_INTERFACE_MANAGER::CreateInstance()
{
    if (s_instance == nullptr)
        s_instance = new SCRIPT_INTERFACE_MANAGER();
    return s_instance;
}

SCRIPT_INTERFACE_MANAGER* SCRIPT_INTERFACE_MANAGER::Create()
{
    if (s_instance == nullptr)
        // A full registry drops the entry; the global pointer still reaches the manager.
        ReplaceManager(INTERFACE_MANAGER_NAME, CreateInstance());
    return s_instance;
}

void SCRIPT_INTERFACE_MANAGER::Destroy()
{
    if (s_instance == nullptr)
        return;
    delete s_instance;
    s_instance = nullptr;
    // A manager made again after a stop keeps its one entry; none points at freed memory.
    if (FindManager(INTERFACE_MANAGER_NAME) != nullptr)
        ReplaceManager(INTERFACE_MANAGER_NAME, nullptr);
}

SCRIPT_INTERFACE_MANAGER::~SCRIPT_INTERFACE_MANAGER()
{
    for (ARRAY<SCRIPT_INTERFACE_REGISTRATION*>& bucket : _buckets)
        for (SCRIPT_INTERFACE_REGISTRATION* record : bucket)
            record->_id = SCRIPT_INTERFACE_ID{};
}

bool SCRIPT_INTERFACE_MANAGER::Register(SCRIPT_INTERFACE_REGISTRATION* record, const SCRIPT_INTERFACE_ID& id)
{
    if (record == nullptr)
        return true;
    Unregister(record);
    // {0, 0} reads as "not registered": such a record could never leave its bucket.
    if (id._high == 0 && id._low == 0)
        return true;
    SCRIPT_INTERFACE_MANAGER* manager = Create();
    record->_id = id;
    manager->_buckets[BucketOf(id)].PushBack(record);
    return true;
}

void SCRIPT_INTERFACE_MANAGER::Unregister(SCRIPT_INTERFACE_REGISTRATION* record)
{
    if (record == nullptr || !record->IsRegistered())
        return;
    if (s_instance != nullptr)
    {
        ARRAY<SCRIPT_INTERFACE_REGISTRATION*>& bucket = s_instance->_buckets[BucketOf(record->_id)];
        const u32 index = bucket.IndexOf(0, record);
        if (index != bucket.GetCount())
            bucket.EraseUnorderedAt(index);
    }
    record->_id = SCRIPT_INTERFACE_ID{};
}

u32 SCRIPT_INTERFACE_MANAGER::GetCount() const
{
    u32 count = 0;
    for (const ARRAY<SCRIPT_INTERFACE_REGISTRATION*>& bucket : _buckets)
        count += bucket.GetCount();
    return count;
}

i32 SCRIPT_INTERFACE_MANAGER::Dispatch(const SCRIPT_INTERFACE_ID& id, i32 eventId, VALUE_ARRAY& arguments)
{
    SCRIPT_INTERFACE_REGISTRATION* record = s_instance != nullptr ? s_instance->FindRecord(id) : nullptr;
    return record != nullptr ? record->Dispatch(eventId, arguments) : SCRIPT_INTERFACE::DISPATCH_UNKNOWN;
}

void SCRIPT_INTERFACE_MANAGER::PostEvent(const SCRIPT_INTERFACE_ID& id, i32 eventId, u64 source0, u64 source1,
                                         const VALUE_ARRAY& arguments)
{
    COM_EVENT_QUEUE* queue = COM_EVENT_QUEUE::Get();
    if (queue == nullptr)
        return;
    auto* event = new INTERFACE_EVENT(id, source0, source1, eventId);
    event->_arguments.Assign(arguments);
    queue->Enqueue(event);
}

SCRIPT_INTERFACE_REGISTRATION::~SCRIPT_INTERFACE_REGISTRATION()
{
    SCRIPT_INTERFACE_MANAGER::Unregister(this);
}

i32 SCRIPT_INTERFACE_REGISTRATION::Dispatch(i32 eventId, VALUE_ARRAY& arguments)
{
    const bool watched = _afterDispatch.GetListenerCount() > 0;
    const auto tell = [eventId, &arguments](LISTENER* listener)
    {
        listener->Notify1(static_cast<LISTENER_ARG>(static_cast<u32>(eventId)),
                          reinterpret_cast<LISTENER_ARG>(&arguments), 0);
    };
    _beforeDispatch.ForEachListener(tell);
    VALUE_ARRAY results;
    const i32 result = _owner->Dispatch(eventId, arguments, results);
    if (watched)
        _afterDispatch.ForEachListener(tell);
    return result;
}
} // namespace KMT

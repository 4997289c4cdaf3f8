// COM_EVENT_QUEUE: enqueueing with the insertion cursor, the per-frame drain, removals, and the
// delivery of communicator events, interface events and fences.
#include "script/com_event_queue.h"

#include "script/script_call.h"
#include "script/script_event_controller.h"
#include "script/script_jobs.h"
#include "script/script_services.h"
#include "script/vm_service.h"

#include "object_model/class_declaration.h"
#include "object_model/class_registry.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/com_instance.h"
#include "object_model/communicator.h"

#include "kernel/task_manager.h"

#include "core/mem.h"

#include <lua5.1/lua.hpp>

#include <cstring>
#include <new>

namespace KMT
{
COM_EVENT_QUEUE* COM_EVENT_QUEUE::s_instance = nullptr;

namespace
{
constexpr i32 METHOD_ON_DESTROY = 77;
// Root chains longer than this are taken as a cycle.
constexpr i32 MAX_ROOT_DEPTH = 256;

COMMUNICATOR* ObjectOf(const COM_HANDLE& handle)
{
    return handle.IsEmpty() ? nullptr : handle.GetObject();
}

// Pushes the packed arguments in declared order; false (event dropped) on any mismatch.
bool PushPackedArguments(lua_State* state, const COM_METHOD_DESCRIPTOR* method, const COM_ARGUMENT_PACK& pack)
{
    const ARRAY<COM_ARGUMENT_PACK::TYPE_ENTRY>& types = pack.GetTypes();
    const u8* buffer = pack.GetBuffer();
    const i32 length = pack.GetLength();
    i32 position = pack.GetReadPosition();
    for (u32 i = 0; i < method->GetParameterCount(); ++i)
    {
        const COM_METHOD_PARAMETER* parameter = method->_parameters[i]._parameter;
        const COM_CLASS_DESCRIPTOR* declared = parameter != nullptr ? parameter->_type : nullptr;
        const COM_CLASS_DESCRIPTOR* packed = types[i]._type;
        if (declared == nullptr || packed == nullptr || !packed->IsA(declared) || position < 0 ||
            position > length)
            return false;
        const u8* at = buffer + position;
        const u32 available = static_cast<u32>(length - position);
        const u32 size = COM_ARGUMENT_PACK::ArgumentSize(packed, at, available);
        if (size == 0 || size > available || !ScriptCheckStack(state, 2))
            return false;
        const i32 id = declared->GetClassId();
        if (declared->IsA(COMMUNICATOR::CLASS_ID))
        {
            COM_INSTANCE* record = nullptr;
            std::memcpy(&record, at, sizeof(record));
            SCRIPT_CALL pusher(state);
            if (!PushComHandle(pusher, COM_HANDLE(record)))
                return false;
        }
        else if (id == CLASS_BOOL)
            lua_pushboolean(state, at[0] != 0);
        else if (id == CLASS_FLOAT)
        {
            float value;
            std::memcpy(&value, at, 4);
            lua_pushnumber(state, static_cast<lua_Number>(value));
        }
        else if (id == CLASS_INT)
        {
            i32 value;
            std::memcpy(&value, at, 4);
            lua_pushnumber(state, static_cast<lua_Number>(value));
        }
        else if (id == CLASS_STRING)
        {
            u32 textLength;
            std::memcpy(&textLength, at, 4);
            const STRING text(reinterpret_cast<const char*>(at + 4), static_cast<i32>(textLength));
            // Up to the first zero byte, as the text reaches scripts.
            lua_pushstring(state, text.GetData());
        }
        else if (id == CLASS_VECTOR)
        {
            MODULE_ABC* registry = MODULE_ABC::Get();
            if (registry == nullptr ||
                !PushValueObject(state, at, registry->GetClassDescriptor(CLASS_VECTOR)))
                return false;
        }
        else if (id == CLASS_SCRIPTABLE_OBJECT)
        {
            void* pointer;
            std::memcpy(&pointer, at, sizeof(pointer));
            if (pointer != nullptr)
                lua_pushlightuserdata(state, pointer);
            else
                lua_pushnil(state);
        }
        else
            return false;
        position += static_cast<i32>(size);
    }
    return true;
}
// The handle held by KMR[name]._Instance; null when there is none. The userdata stays referenced
// by the table, so the pointer outlives the stack slot.
COM_HANDLE* FindNamedInstanceSlot(lua_State* state, const STRING& name)
{
    if (name.IsEmpty())
        return nullptr;
    STRING path("KMR.");
    path.Append(name);
    const int top = lua_gettop(state);
    COM_HANDLE* slot = nullptr;
    if (ResolveScriptPath(state, path) && lua_type(state, -1) == LUA_TTABLE)
        slot = GetHandleFromValue(state, lua_gettop(state));
    lua_settop(state, top);
    return slot != nullptr && !slot->IsEmpty() ? slot : nullptr;
}
} // namespace

COM_EVENT::COM_EVENT(const COM_HANDLE& target, i32 methodIndex, i32 bucket)
    : COM_QUEUE_RECORD(KIND_EVENT, bucket), _target(target), _methodIndex(methodIndex)
{
    _arguments.Reserve(0);
}

bool COM_EVENT::Deliver(COM_EVENT_QUEUE& queue)
{
    SCRIPT_CALL call;
    lua_State* state = call.GetState();
    if (state == nullptr)
        return false;
    SCRIPT_STATE_LOCK_SCOPE lock(state);
    if (_target.IsEmpty() || !_target->IsReady())
        return false;
    COMMUNICATOR* object = _target.GetObject();
    COM_CLASS_DESCRIPTOR* cls = object != nullptr ? object->GetClass() : nullptr;
    if (cls == nullptr || _methodIndex < 0 || static_cast<u32>(_methodIndex) >= cls->GetMethodCount())
        return false;
    const COM_METHOD_DESCRIPTOR* method = cls->GetMethods()[static_cast<u32>(_methodIndex)]._descriptor;
    if (method == nullptr)
        return false;
    SCRIPT_EVENT_CONTROLLER* controller = ComCast<SCRIPT_EVENT_CONTROLLER>(object);
    // A closed controller takes only late buckets and Kill; the pack drops its references.
    if (controller != nullptr && controller->_eventsClosed != 0 && _bucket < 4 && _methodIndex != METHOD_KILL)
        return false;
    const i32 base = lua_gettop(state);
    if (!call.PrepareScriptMethod(&_target, cls, _methodIndex))
    {
        lua_settop(state, base);
        return false;
    }
    const bool own = call._callState == SCRIPT_CALL::CALL_SCRIPT_READY;
    if (method->GetParameterCount() != _arguments.GetTypes().GetCount() ||
        !PushPackedArguments(state, method, _arguments))
    {
        lua_settop(state, base);
        return false;
    }
    if (controller != nullptr)
    {
        SCRIPT_EVENT_CONTROLLER* root = controller;
        for (i32 depth = 0; depth < MAX_ROOT_DEPTH && !root->GetRootController().IsEmpty(); ++depth)
        {
            SCRIPT_EVENT_CONTROLLER* next =
                ComCast<SCRIPT_EVENT_CONTROLLER>(ObjectOf(root->GetRootController()));
            if (next == nullptr)
                break;
            root = next;
        }
        queue.SetCurrentRootController(root);
    }
    if (controller != nullptr && controller->GetRootController().IsEmpty())
    {
        const bool begun = controller->BeginRootEvent();
        call.CallAndRead(nullptr, -1, 0, true, nullptr);
        if (begun)
            controller->EndRootEvent();
    }
    else
        call.CallAndRead(nullptr, -1, 0, true, nullptr);
    lua_settop(state, base);
    queue.SetCurrentRootController(nullptr);
    if ((method->GetFlags() & COM_METHOD_DESCRIPTOR::FLAG_KILL_EVENT) != 0 && !_target.IsEmpty() &&
        _target->HasAnyFlag(COM_INSTANCE::FLAG_MEMORY_DATABASE))
    {
        // The self the handler saw lets its instance go: the table's "_Instance" or the target.
        COM_HANDLE* slot = own ? FindNamedInstanceSlot(state, _target->GetName()) : nullptr;
        if (slot != nullptr && slot->Get() == _target.Get())
            slot->Release();
        else if (!own)
            _target.Release();
    }
    return own;
}

INTERFACE_EVENT::INTERFACE_EVENT(const SCRIPT_INTERFACE_ID& id, u64 source0, u64 source1, i32 eventId)
    : COM_QUEUE_RECORD(KIND_INTERFACE, 0), _id(id), _source{source0, source1}, _eventId(eventId)
{
}

bool INTERFACE_EVENT::Deliver(COM_EVENT_QUEUE&)
{
    // An interface that left the manager since the post gets nothing.
    SCRIPT_INTERFACE_MANAGER::Dispatch(_id, _eventId, _arguments);
    return true;
}

bool EVENT_FENCE::Deliver(COM_EVENT_QUEUE&)
{
    _listeners.NotifyEach1(reinterpret_cast<LISTENER_ARG>(this));
    return true;
}

COM_EVENT_QUEUE::COM_EVENT_QUEUE() : _drainTask(this, DrainCallback)
{
    _buckets = static_cast<BUCKET*>(MEM::Allocate(sizeof(BUCKET) * BUCKET_COUNT));
    for (i32 i = 0; i < BUCKET_COUNT; ++i)
        new (&_buckets[i]) BUCKET();
    _drainTask._phase = FP_EVENTMANAGER;
    TASK_MANAGER::Get()->AddTask(&_drainTask);
    _drainTask._registered = 1;
}

COM_EVENT_QUEUE::~COM_EVENT_QUEUE()
{
    // Pending records still hold references: delete them rather than leak their handles.
    _cursor = nullptr;
    while (COM_QUEUE_RECORD* record = PopFirst())
        delete record;
    for (i32 i = 0; i < BUCKET_COUNT; ++i)
        _buckets[i].~BUCKET();
    MEM::Free(_buckets);
    _buckets = nullptr;
    if (_drainTask._registered != 0)
    {
        if (TASK_MANAGER* manager = TASK_MANAGER::Peek(); manager != nullptr)
            manager->RemoveTask(&_drainTask);
        _drainTask._registered = 0;
    }
}

COM_EVENT_QUEUE* COM_EVENT_QUEUE::Create()
{
    if (s_instance == nullptr)
        s_instance = new COM_EVENT_QUEUE();
    return s_instance;
}

void COM_EVENT_QUEUE::Destroy()
{
    COM_EVENT_QUEUE* queue = s_instance;
    s_instance = nullptr;
    delete queue;
}

void* COM_EVENT_QUEUE::DrainCallback(void* owner, void*, void*, void*)
{
    static_cast<COM_EVENT_QUEUE*>(owner)->Drain();
    return nullptr;
}

COM_ARGUMENT_PACK* COM_EVENT_QUEUE::PostEvent(const COM_HANDLE& target, i32 methodIndex, i32 bucket)
{
    if (s_instance == nullptr)
        return nullptr;
    COM_EVENT* event = new COM_EVENT(target, methodIndex, bucket);
    s_instance->Enqueue(event);
    return &event->_arguments;
}

void COM_EVENT_QUEUE::Enqueue(COM_QUEUE_RECORD* record)
{
    if (record->_bucket < 0 || record->_bucket >= BUCKET_COUNT)
        record->_bucket = BUCKET_COUNT - 1;
    BUCKET& bucket = _buckets[record->_bucket];
    if (_cursor != nullptr && _cursor->_bucket == record->_bucket)
        bucket.InsertBefore(_cursor, record);
    else
        bucket.PushBack(record);
}

COM_QUEUE_RECORD* COM_EVENT_QUEUE::PopFirst()
{
    for (i32 i = 0; i < BUCKET_COUNT; ++i)
    {
        BUCKET& bucket = _buckets[i];
        COM_QUEUE_RECORD* record = bucket.GetHead();
        if (record == nullptr)
            continue;
        bucket.Unlink(record);
        _cursor = bucket.GetHead();
        return record;
    }
    _cursor = nullptr;
    return nullptr;
}

u32 COM_EVENT_QUEUE::GetPendingCount() const
{
    u32 count = 0;
    for (i32 i = 0; i < BUCKET_COUNT; ++i)
        count += static_cast<u32>(_buckets[i].GetCount());
    return count;
}

void COM_EVENT_QUEUE::Drain()
{
    COM_QUEUE_RECORD* record = PopFirst();
    if (record != nullptr)
    {
        for (;;)
        {
            while (record != nullptr)
            {
                _currentEvent = record;
                record->Deliver(*this);
                _currentEvent = nullptr;
                delete record;
                record = PopFirst();
            }
            _currentEvent = nullptr;
            _drainedListeners.NotifyEach0();
            record = PopFirst();
            if (record == nullptr)
                break;
        }
        _cursor = nullptr;
    }
    if (GetPendingCount() == 0)
        SCRIPT_EVENT_CONTROLLER::ReleaseKilledControllers();
    if (VM_SERVICE* service = VM_SERVICE::Get(); service != nullptr)
        for (i32 i = 0; i < service->GetStateCount(); ++i)
            if (lua_State* state = service->GetState(i); state != nullptr)
            {
                SCRIPT_STATE_LOCK_SCOPE lock(state);
                lua_gc(state, LUA_GCSTEP, 20);
            }
    SCRIPT_EVENT_CONTROLLER::ReleaseKilledControllers();
}

void COM_EVENT_QUEUE::SetEnabled(bool enabled)
{
    const u8 value = enabled ? 1 : 0;
    if (value == _enabled)
        return;
    _enabled = value;
    TASK_MANAGER* manager = TASK_MANAGER::Get();
    if (enabled && _drainTask._registered == 0)
    {
        manager->AddTask(&_drainTask);
        _drainTask._registered = 1;
    }
    else if (!enabled && _drainTask._registered != 0)
    {
        manager->RemoveTask(&_drainTask);
        _drainTask._registered = 0;
    }
}

void COM_EVENT_QUEUE::Unlink(COM_QUEUE_RECORD* record)
{
    _buckets[record->_bucket].Unlink(record, _cursor);
}

template <typename MATCH> void COM_EVENT_QUEUE::RemoveMatching(i32 bucket, MATCH match)
{
    if (bucket < 0 || bucket >= BUCKET_COUNT)
        return;
    COM_QUEUE_RECORD* record = _buckets[bucket].GetHead();
    while (record != nullptr)
    {
        COM_QUEUE_RECORD* next = BUCKET::Next(record);
        if (match(record))
        {
            Unlink(record);
            delete record;
        }
        record = next;
    }
}

void COM_EVENT_QUEUE::RemovePendingEvents(i32 bucket, const COM_HANDLE& handle)
{
    COM_INSTANCE* target = handle.Get();
    if (target != nullptr)
        ObjectOf(handle);
    RemoveMatching(bucket,
                   [target](COM_QUEUE_RECORD* record)
                   {
                       if (record->_kind != COM_QUEUE_RECORD::KIND_EVENT)
                           return false;
                       const COM_EVENT* event = static_cast<COM_EVENT*>(record);
                       return event->_target.Get() == target && event->_methodIndex != EVENT_ON_KILL;
                   });
}

void COM_EVENT_QUEUE::RemovePendingEventsEverywhere(const COM_HANDLE& handle)
{
    for (i32 i = 0; i < BUCKET_COUNT; ++i)
        RemovePendingEvents(i, handle);
}

void COM_EVENT_QUEUE::RemovePendingEventsByName(i32 bucket, const STRING& name)
{
    RemoveMatching(bucket,
                   [&name](COM_QUEUE_RECORD* record)
                   {
                       if (record->_kind != COM_QUEUE_RECORD::KIND_EVENT)
                           return false;
                       const COM_EVENT* event = static_cast<COM_EVENT*>(record);
                       if (event->_methodIndex == EVENT_ON_KILL)
                           return false;
                       const STRING empty("");
                       const STRING& targetName =
                           event->_target.IsEmpty() ? empty : event->_target->GetName();
                       return targetName.GetLength() == name.GetLength() &&
                              std::memcmp(targetName.GetData(), name.GetData(),
                                          static_cast<size_t>(name.GetLength())) == 0;
                   });
}

void COM_EVENT_QUEUE::RemovePendingKillEvents(i32 bucket, const COM_HANDLE& handle)
{
    COM_INSTANCE* target = handle.Get();
    if (target != nullptr)
        ObjectOf(handle);
    RemoveMatching(bucket,
                   [target](COM_QUEUE_RECORD* record)
                   {
                       if (record->_kind != COM_QUEUE_RECORD::KIND_EVENT)
                           return false;
                       const COM_EVENT* event = static_cast<COM_EVENT*>(record);
                       return event->_target.Get() == target && event->_methodIndex == EVENT_ON_KILL;
                   });
}

void COM_EVENT_QUEUE::RemovePendingInterfaceEvents(i32 bucket, u64 source0, u64 source1)
{
    RemoveMatching(bucket,
                   [source0, source1](COM_QUEUE_RECORD* record)
                   {
                       if (record->_kind != COM_QUEUE_RECORD::KIND_INTERFACE)
                           return false;
                       const INTERFACE_EVENT* event = static_cast<INTERFACE_EVENT*>(record);
                       return event->_source[0] == source0 && event->_source[1] == source1;
                   });
}

void CallOnDestroy(const COM_HANDLE& handle, COM_CLASS_DESCRIPTOR* descriptor)
{
    if (handle.IsEmpty() || descriptor == nullptr)
        return;
    {
        SCRIPT_CALL call;
        COM_HANDLE self(handle);
        if (call.GetState() != nullptr && call.PrepareScriptMethod(&self, descriptor, METHOD_ON_DESTROY))
        {
            call._argumentCount = 0;
            call.CallAndRead(nullptr, -1, 0, true, nullptr);
        }
    }
    if (handle->GetClassId() == CLASS_MOVIE)
    {
        const STRING& name = handle->GetName();
        STRING text;
        text.Format("if KMR.%s_Var~=nil then KMR.%s_Var=nil end", name.GetData(), name.GetData());
        SCRIPT_CALL call;
        call.RunBuffer(text.GetData(), text.GetLength());
    }
}
} // namespace KMT

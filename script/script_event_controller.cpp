// SCRIPT_EVENT_CONTROLLER: start, finish, kill, the children and root bookkeeping, the active and
// killed lists with the per-frame update, and the class's script methods.
#include "script/script_event_controller.h"

#include "script/com_event_queue.h"
#include "script/com_instance_list_iterator.h"
#include "script/script_call.h"
#include "script/script_globals.h"
#include "script/vm_service.h"

#include "object_model/class_declaration.h"
#include "object_model/class_registry.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/com_declarations.h"
#include "object_model/com_instance.h"
#include "object_model/com_save_context.h"

#include "kernel/engine_time.h"
#include "kernel/io/property_tree.h"
#include "kernel/task.h"
#include "kernel/task_manager.h"

#include "core/byte_buffer.h"
#include "core/chunk_stream.h"
#include "core/spin_lock.h"
#include "core/stream.h"

#include <lua5.1/lua.hpp>

#include <cstring>

namespace KMT
{
namespace
{
constexpr i32 MAX_ANCESTORS = 256;

struct CONTROLLER_LISTS
{
    SPIN_LOCK _activeLock;
    ARRAY<COM_HANDLE> _active;
    SPIN_LOCK _killedLock;
    ARRAY<COM_HANDLE> _killed;
    FUNCTION_TASK* _task = nullptr;
};

CONTROLLER_LISTS& Lists()
{
    static CONTROLLER_LISTS lists;
    return lists;
}

i32 IndexOfHandle(const ARRAY<COM_HANDLE>& list, const COM_INSTANCE* record)
{
    for (u32 i = 0; i < list.GetCount(); ++i)
        if (list[i].Get() == record)
            return static_cast<i32>(i);
    return -1;
}

const STRING& DefaultContextText()
{
    static const STRING text("default_ctx");
    return text;
}

u32 DefaultContextCrc()
{
    static const u32 crc = StringCrc32(DefaultContextText());
    return crc;
}

SCRIPT_EVENT_CONTROLLER* ControllerOf(const COM_HANDLE& handle, bool load)
{
    if (handle.IsEmpty())
        return nullptr;
    return ComCast<SCRIPT_EVENT_CONTROLLER>(load ? handle.GetObject() : handle->PeekObject());
}
} // namespace

static_assert(sizeof(SCRIPT_EVENT_CONTROLLER) <= SCRIPT_EVENT_CONTROLLER_SIZE);

SCRIPT_EVENT_CONTROLLER::SCRIPT_EVENT_CONTROLLER(COM_INSTANCE* instance, COM_CLASS_DESCRIPTOR* cls)
    : COMMUNICATOR_CONTAINER(instance, cls)
{
}

SCRIPT_EVENT_CONTROLLER::~SCRIPT_EVENT_CONTROLLER() = default;

COM_ARGUMENT_PACK* SCRIPT_EVENT_CONTROLLER::PostEvent(i32 eventIndex, i32 bucket)
{
    if (_eventsClosed != 0 || (_killing != 0 && eventIndex != EVENT_ON_KILL))
        return nullptr;
    return COM_EVENT_QUEUE::PostEvent(GetOwnHandle(), eventIndex, bucket);
}

void SCRIPT_EVENT_CONTROLLER::Start(void* parameters, bool restart)
{
    _starting = 1;
    if (restart)
        Finish();
    _killing = 0;
    if (SCRIPT_EVENT_CONTROLLER* root = ControllerOf(_rootController, true); root != nullptr)
        root->OnChildStarted(this);
    QueueActive();
    ClearKilledState();
    _started = 1;
    StartHook(parameters);
    _starting = 0;
}

void SCRIPT_EVENT_CONTROLLER::Finish()
{
    if (_started == 0)
        return;
    FinishHook();
    if (SCRIPT_EVENT_CONTROLLER* root = ControllerOf(_rootController, true); root != nullptr)
        root->OnChildStopped(this);
    _started = 0;
    DequeueActive();
    Kill(true);
}

void SCRIPT_EVENT_CONTROLLER::GetControllerHandle(COM_HANDLE& out, const CONTROLLER_CONTEXT&)
{
    out.Assign(_instance);
}

void SCRIPT_EVENT_CONTROLLER::Kill(bool skipFinish)
{
    if (_killing != 0 || _killed != 0)
        return;
    _killing = 1;
    KillChildren();
    if (!skipFinish)
        Finish();
    if (_killNotification == 0)
        return;
    PostEvent(EVENT_ON_KILL, KILL_EVENT_BUCKET);
    CONTROLLER_LISTS& lists = Lists();
    SPIN_LOCK_SCOPE lock(lists._killedLock);
    lists._killed.PushBack(GetOwnHandle());
    _killed = 1;
}

void SCRIPT_EVENT_CONTROLLER::KillChildren()
{
    const u32 count = _children.GetCount();
    for (u32 i = count; i > 0; --i)
    {
        if (i - 1 >= _children.GetCount())
            continue;
        const COM_HANDLE child(_children[i - 1]);
        SCRIPT_EVENT_CONTROLLER* controller = ControllerOf(child, true);
        if (controller == nullptr)
            continue;
        CancelPendingEvents(controller);
        controller->Kill(false);
    }
}

void SCRIPT_EVENT_CONTROLLER::AdjustDescendants(i32 delta)
{
    SCRIPT_EVENT_CONTROLLER* at = this;
    for (i32 depth = 0; at != nullptr && depth < MAX_ANCESTORS; ++depth)
    {
        at->_runningDescendants += delta;
        at = ControllerOf(at->_rootController, false);
    }
}

void SCRIPT_EVENT_CONTROLLER::CountRunningController(i32 delta)
{
    AdjustDescendants(delta);
    _runningChildren += delta;
}

void SCRIPT_EVENT_CONTROLLER::OnChildStarted(SCRIPT_EVENT_CONTROLLER* child)
{
    if (child == nullptr)
    {
        ++_anonymousStarts;
        return;
    }
    if (IndexOfHandle(_children, child->GetInstance()) >= 0)
        return;
    if (child->IsCountedChild())
    {
        AdjustDescendants(1);
        ++_runningChildren;
    }
    _children.PushBack(child->GetOwnHandle());
}

void SCRIPT_EVENT_CONTROLLER::OnChildStopped(SCRIPT_EVENT_CONTROLLER* child)
{
    if (child == nullptr)
    {
        if (_anonymousStarts > 0)
            --_anonymousStarts;
        return;
    }
    const i32 index = IndexOfHandle(_children, child->GetInstance());
    if (child->IsCountedChild())
    {
        if (_runningChildren <= 0)
            return;
        if (index >= 0)
        {
            _children.EraseUnorderedAt(static_cast<u32>(index));
            --_runningChildren;
        }
        AdjustDescendants(-1);
    }
    else if (index >= 0)
        _children.EraseUnorderedAt(static_cast<u32>(index));
}

bool SCRIPT_EVENT_CONTROLLER::IsGameSaveEnabledForChildren() const
{
    if (_rootController.IsEmpty() || !_rootController->IsReady())
        return true;
    SCRIPT_EVENT_CONTROLLER* root = ControllerOf(_rootController, true);
    return root == nullptr || root->IsGameSaveEnabledForChildren();
}

bool SCRIPT_EVENT_CONTROLLER::IsGameSaveEnabled() const
{
    if (_instance == nullptr || _instance->HasAnyFlag(COM_INSTANCE::FLAG_GAME_SAVE_DISABLED))
        return false;
    return IsGameSaveEnabledForChildren();
}

void SCRIPT_EVENT_CONTROLLER::OnDestroy()
{
    if (_started != 0)
        Finish();
    KillChildren();
    {
        CONTROLLER_LISTS& lists = Lists();
        SPIN_LOCK_SCOPE lock(lists._killedLock);
        if (_killed != 0)
        {
            const i32 index = IndexOfHandle(lists._killed, _instance);
            if (index >= 0)
                lists._killed.EraseAt(static_cast<u32>(index));
            _killed = 0;
        }
    }
    if (_started != 0)
    {
        _started = 0;
        DequeueActive();
    }
    COMMUNICATOR_CONTAINER::OnDestroy();
}

bool SCRIPT_EVENT_CONTROLLER::SaveState(const PROPERTY_NODE& node)
{
    if (!COMMUNICATOR_CONTAINER::SaveState(node))
        return false;
    node.AddString("InstanceContext", _instanceContext.GetData());
    return true;
}

bool SCRIPT_EVENT_CONTROLLER::LoadState(const PROPERTY_NODE& node)
{
    if (!COMMUNICATOR_CONTAINER::LoadState(node))
        return false;
    const char* text = nullptr;
    u32 length = 0;
    STRING context;
    if (node.ReadString("InstanceContext", text, length))
        context.Assign(text, static_cast<i32>(length));
    SetInstanceContext(context);
    return true;
}

void SCRIPT_EVENT_CONTROLLER::QueueActive()
{
    if (_active != 0)
        return;
    CONTROLLER_LISTS& lists = Lists();
    SPIN_LOCK_SCOPE lock(lists._activeLock);
    lists._active.PushBack(GetOwnHandle());
    _active = 1;
}

void SCRIPT_EVENT_CONTROLLER::DequeueActive()
{
    if (_active == 0)
        return;
    CONTROLLER_LISTS& lists = Lists();
    SPIN_LOCK_SCOPE lock(lists._activeLock);
    const i32 index = IndexOfHandle(lists._active, _instance);
    if (index >= 0)
        lists._active.EraseAt(static_cast<u32>(index));
    _active = 0;
}

void SCRIPT_EVENT_CONTROLLER::ClearKilledState()
{
    CONTROLLER_LISTS& lists = Lists();
    SPIN_LOCK_SCOPE lock(lists._killedLock);
    if (_killed == 0)
        return;
    if (COM_EVENT_QUEUE* queue = COM_EVENT_QUEUE::Get(); queue != nullptr)
    {
        const COM_HANDLE own = GetOwnHandle();
        for (i32 bucket = 0; bucket < COM_EVENT_QUEUE::BUCKET_COUNT; ++bucket)
            queue->RemovePendingKillEvents(bucket, own);
    }
    _killed = 0;
    const i32 index = IndexOfHandle(lists._killed, _instance);
    if (index >= 0)
        lists._killed.EraseAt(static_cast<u32>(index));
}

void SCRIPT_EVENT_CONTROLLER::GetTopController(COM_HANDLE& out)
{
    SCRIPT_EVENT_CONTROLLER* at = this;
    for (i32 depth = 0; depth < MAX_ANCESTORS; ++depth)
    {
        SCRIPT_EVENT_CONTROLLER* root = ControllerOf(at->_rootController, true);
        if (root == nullptr)
            break;
        at = root;
    }
    out.Assign(at->GetInstance());
}

CONTROLLER_CONTEXT SCRIPT_EVENT_CONTROLLER::GetInstanceContext() const
{
    if (_instanceContext.IsEmpty())
        return {&DefaultContextText(), DefaultContextCrc()};
    return {&_instanceContext, _contextCrc};
}

void SCRIPT_EVENT_CONTROLLER::SetInstanceContext(const STRING& text)
{
    _instanceContext = text;
    _contextCrc = StringCrc32(_instanceContext);
}

void SCRIPT_EVENT_CONTROLLER::CancelPendingEvents(SCRIPT_EVENT_CONTROLLER* controller)
{
    COM_EVENT_QUEUE* queue = COM_EVENT_QUEUE::Get();
    if (queue == nullptr || controller == nullptr)
        return;
    // RemovePendingEvents keeps OnKill and never sees the record being delivered (popped already).
    queue->RemovePendingEventsEverywhere(controller->GetOwnHandle());
}

void SCRIPT_EVENT_CONTROLLER::ReclaimKilledControllers(const COM_ID& root, const STRING& context)
{
    CONTROLLER_LISTS& lists = Lists();
    SPIN_LOCK_SCOPE lock(lists._killedLock);
    for (u32 i = 0; i < lists._killed.GetCount();)
    {
        SCRIPT_EVENT_CONTROLLER* controller = ControllerOf(lists._killed[i], false);
        bool match = false;
        if (controller != nullptr)
        {
            const COM_ID rootId = GetComId(controller->_rootController);
            const STRING& text = controller->_instanceContext;
            match =
                rootId._classId == root._classId && rootId._instanceId == root._instanceId &&
                text.GetLength() == context.GetLength() &&
                std::memcmp(text.GetData(), context.GetData(), static_cast<size_t>(text.GetLength())) == 0;
        }
        if (!match)
        {
            ++i;
            continue;
        }
        controller->_killed = 0;
        lists._killed.EraseUnorderedAt(i);
    }
}

void SCRIPT_EVENT_CONTROLLER::ReleaseKilledControllers()
{
    CONTROLLER_LISTS& lists = Lists();
    SPIN_LOCK_SCOPE lock(lists._killedLock);
    for (u32 i = 0; i < lists._killed.GetCount(); ++i)
    {
        const COM_HANDLE entry(lists._killed[i]);
        if (SCRIPT_EVENT_CONTROLLER* controller = ControllerOf(entry, false); controller != nullptr)
        {
            controller->OnKillReleased();
            controller->_killed = 0;
        }
    }
    lists._killed.Clear();
}

void SCRIPT_EVENT_CONTROLLER::UpdateActiveControllers(float step)
{
    CONTROLLER_LISTS& lists = Lists();
    SPIN_LOCK_SCOPE lock(lists._activeLock);
    u32 index = 0;
    while (index < lists._active.GetCount())
    {
        const COM_HANDLE entry(lists._active[index]);
        SCRIPT_EVENT_CONTROLLER* controller = ControllerOf(entry, false);
        if (controller == nullptr)
        {
            lists._active.EraseAt(index);
            continue;
        }
        controller->Update(step);
        if (controller->_active != 0)
            ++index;
    }
}

void SCRIPT_EVENT_CONTROLLER::StartControllerTasks()
{
    CONTROLLER_LISTS& lists = Lists();
    if (lists._task == nullptr)
    {
        lists._task = new FUNCTION_TASK(
            [](FUNCTION_TASK*)
            {
                const TIME* time = TIME::Get();
                UpdateActiveControllers(time != nullptr ? static_cast<float>(time->GetStep()) : 0.0f);
            });
        lists._task->_phase = FP_SCRIPTCONTROLLERS_JOB;
        TASK_MANAGER::Get()->AddTask(lists._task);
        lists._task->_registered = 1;
    }
    lists._active.Reserve(LIST_CAPACITY);
    lists._killed.Reserve(LIST_CAPACITY);
}

void SCRIPT_EVENT_CONTROLLER::StopControllerTasks()
{
    CONTROLLER_LISTS& lists = Lists();
    if (lists._task != nullptr)
    {
        if (TASK_MANAGER* manager = TASK_MANAGER::Peek(); manager != nullptr)
            manager->RemoveTask(lists._task);
        lists._task->_registered = 0;
        delete lists._task;
        lists._task = nullptr;
    }
    ARRAY<COM_HANDLE> active;
    ARRAY<COM_HANDLE> killed;
    {
        SPIN_LOCK_SCOPE lock(lists._activeLock);
        for (COM_HANDLE& handle : lists._active)
            active.PushBack(handle);
        lists._active.Clear();
    }
    {
        SPIN_LOCK_SCOPE lock(lists._killedLock);
        for (COM_HANDLE& handle : lists._killed)
            killed.PushBack(handle);
        lists._killed.Clear();
    }
}

u32 SCRIPT_EVENT_CONTROLLER::GetActiveCount()
{
    return Lists()._active.GetCount();
}

u32 SCRIPT_EVENT_CONTROLLER::GetKilledCount()
{
    return Lists()._killed.GetCount();
}

// ---------------------------------------------------------------------------------------------
// Script methods.

namespace
{
SCRIPT_EVENT_CONTROLLER* SelfOf(SCRIPT_METHOD_FRAME& frame)
{
    return frame.HasSelf() ? ComCast<SCRIPT_EVENT_CONTROLLER>(frame.GetObject()) : nullptr;
}

int SetRootControllerMethod(lua_State* state)
{
    SCRIPT_METHOD_FRAME frame(state, CLASS_SCRIPT_EVENT_CONTROLLER, METHOD_SET_ROOT_CONTROLLER);
    SCRIPT_EVENT_CONTROLLER* self = SelfOf(frame);
    if (self == nullptr)
        return 0;
    COM_HANDLE argument;
    SCRIPT_EVENT_CONTROLLER* root = frame.ReadHandle(0, argument) ? ControllerOf(argument, true) : nullptr;
    // A communicator that is no controller is refused like nil.
    if (root == nullptr)
    {
        self->SetRootController(COM_HANDLE());
        return 0;
    }
    COM_HANDLE stored;
    root->GetControllerHandle(stored, self->GetInstanceContext());
    self->SetRootController(stored);
    return 0;
}

int SetInstanceContextMethod(lua_State* state)
{
    SCRIPT_METHOD_FRAME frame(state, CLASS_SCRIPT_EVENT_CONTROLLER, METHOD_SET_INSTANCE_CONTEXT);
    if (SCRIPT_EVENT_CONTROLLER* self = SelfOf(frame); self != nullptr)
        self->SetInstanceContext(frame.ReadString(0));
    return 0;
}

int KillMethod(lua_State* state)
{
    SCRIPT_METHOD_FRAME frame(state, CLASS_SCRIPT_EVENT_CONTROLLER, METHOD_KILL);
    if (SCRIPT_EVENT_CONTROLLER* self = SelfOf(frame); self != nullptr)
    {
        self->_eventsClosed = 0;
        SCRIPT_EVENT_CONTROLLER::CancelPendingEvents(self);
        self->Kill(false);
    }
    return 0;
}

int KillChildrenMethod(lua_State* state)
{
    SCRIPT_METHOD_FRAME frame(state, CLASS_SCRIPT_EVENT_CONTROLLER, METHOD_KILL_CHILDREN);
    SCRIPT_EVENT_CONTROLLER* self = SelfOf(frame);
    if (self == nullptr)
        return 0;
    for (u32 i = self->_children.GetCount(); i > 0; --i)
        COM_EVENT_QUEUE::PostEvent(self->_children[i - 1], METHOD_KILL, 0);
    return 0;
}

int KillChildByContextMethod(lua_State* state)
{
    SCRIPT_METHOD_FRAME frame(state, CLASS_SCRIPT_EVENT_CONTROLLER, METHOD_KILL_CHILD_BY_CONTEXT);
    SCRIPT_EVENT_CONTROLLER* self = SelfOf(frame);
    if (self == nullptr)
        return 0;
    const STRING text = frame.ReadString(0);
    for (u32 i = self->_children.GetCount(); i > 0; --i)
    {
        if (i - 1 >= self->_children.GetCount())
            continue;
        const COM_HANDLE childHandle(self->_children[i - 1]);
        SCRIPT_EVENT_CONTROLLER* child = ControllerOf(childHandle, true);
        if (child == nullptr)
            continue;
        const STRING& context = *child->GetInstanceContext()._text;
        if (context.GetLength() == text.GetLength() &&
            std::memcmp(context.GetData(), text.GetData(), static_cast<size_t>(text.GetLength())) == 0)
        {
            SCRIPT_EVENT_CONTROLLER::CancelPendingEvents(child);
            child->Kill(false);
        }
    }
    return 0;
}

const COM_SCRIPT_FUNCTION_ROW SCRIPT_FUNCTIONS[] = {
    {METHOD_SET_ROOT_CONTROLLER, SetRootControllerMethod},
    {METHOD_SET_INSTANCE_CONTEXT, SetInstanceContextMethod},
    {METHOD_KILL, KillMethod},
    {METHOD_KILL_CHILDREN, KillChildrenMethod},
    {METHOD_KILL_CHILD_BY_CONTEXT, KillChildByContextMethod},
};

// "SECSAV" 0: u32 length, then the instance context text without a terminator.
bool ReadContextSaveChunk(STREAM& stream, COMMUNICATOR* object)
{
    SCRIPT_EVENT_CONTROLLER* controller = ComCast<SCRIPT_EVENT_CONTROLLER>(object);
    if (controller == nullptr || StreamBytesLeft(stream) < 4)
        return false;
    u32 length = 0;
    stream.ReadU32(length);
    if (length > StreamBytesLeft(stream))
        return false;
    STRING text;
    text.SetLength(static_cast<i32>(length));
    if (length != 0)
        stream.ReadRaw(text.RawData(), length);
    controller->SetInstanceContext(text);
    return true;
}

void WriteContextSaveChunk(BYTE_BUFFER& buffer, COMMUNICATOR* object)
{
    const SCRIPT_EVENT_CONTROLLER* controller = ComCast<SCRIPT_EVENT_CONTROLLER>(object);
    static const STRING empty("");
    const STRING& text = controller != nullptr ? controller->GetOwnContextText() : empty;
    buffer.AppendU32(static_cast<u32>(text.GetLength()));
    if (text.GetLength() != 0)
        buffer.Append(text.GetData(), static_cast<u32>(text.GetLength()));
}

// The class declares the chunk's records; their functions are filled in here, on it and on every
// class derived from it (each holds copies of its parent's records).
void BindContextSaveChunk(MODULE_ABC* registry)
{
    const u64 tag = MakeChunkTag("SECSAV");
    ForEachRegisteredClass(registry,
                           [&](COM_CLASS_DESCRIPTOR* descriptor)
                           {
                               if (!descriptor->IsA(CLASS_SCRIPT_EVENT_CONTROLLER))
                                   return;
                               for (COM_CHUNK_HANDLER* handler : descriptor->GetSaveChunkReaders())
                               {
                                   if (handler->Matches(tag, 0) && handler->_saveReader == nullptr)
                                       handler->_saveReader = ReadContextSaveChunk;
                               }
                               for (COM_CHUNK_HANDLER* handler : descriptor->GetSaveChunkWriters())
                               {
                                   if (handler->Matches(tag, 0) && handler->_saveWriter == nullptr)
                                       handler->_saveWriter = WriteContextSaveChunk;
                               }
                           });
}

// The kernel's controller stand-ins keep SCRIPT_EVENT_CONTROLLER objects; a class registered
// with its own objects keeps them.
template <i32 CLASS> void BindControllerObjects(MODULE_ABC* registry)
{
    if (COM_CLASS_DESCRIPTOR* descriptor = registry->GetClassDescriptor(CLASS);
        descriptor != nullptr && descriptor->GetMethodNative(METHOD_CONSTRUCTOR) == nullptr)
        DeclareObjectNatives<SCRIPT_EVENT_CONTROLLER, CLASS>(descriptor);
}
} // namespace

void BindScriptEventController()
{
    MODULE_ABC* registry = MODULE_ABC::Get();
    if (registry == nullptr)
        return;
    BindScriptFunctions(registry, CLASS_SCRIPT_EVENT_CONTROLLER, SCRIPT_FUNCTIONS);
    BindControllerObjects<CLASS_VARIABLE_CONTROLLER>(registry);
    BindControllerObjects<CLASS_VARIABLE_CONNECTOR_CONTROLLER>(registry);
    BindComInstanceListClasses();
    BindContextSaveChunk(registry);
}

// SendEvent's hook: the controller's own.
void CallControllerScriptEventHook(COMMUNICATOR* controller, lua_State* state)
{
    if (SCRIPT_EVENT_CONTROLLER* self = ComCast<SCRIPT_EVENT_CONTROLLER>(controller); self != nullptr)
        self->ScriptEventHook(state);
}
} // namespace KMT

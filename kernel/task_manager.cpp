// TASK_MANAGER: phase table, task lists, callback lists, one-shot queues and the frame loop.
#include "kernel/task_manager.h"

#include "core/manager_registry.h"
#include "core/mem.h"
#include "kernel/io/enum_names.h"

#include <new>

namespace KMT
{
std::atomic<TASK_MANAGER*> TASK_MANAGER::s_instance{nullptr};

namespace
{
// Serialises first-use creation when two threads race for it.
SPIN_FLAG g_createFlag;
} // namespace

ENUM_NAMES& GetFramePhaseNames()
{
    static ENUM_NAMES names(FRAME_PHASE_DECLARATION);
    return names;
}

// ---------------------------------------------------------------------------------------
// TASK, PHASE_CALLBACK

TASK::~TASK()
{
    if (_registered)
    {
        TASK_MANAGER::Get()->RemoveTask(this);
        _registered = 0;
    }
}

PHASE_CALLBACK::~PHASE_CALLBACK()
{
    if (_registered)
    {
        TASK_MANAGER* manager = TASK_MANAGER::Peek();
        if (manager != nullptr && _phase < FP_COUNT)
            manager->GetPhaseCallbacks(_phase).Remove(this);
        _registered = 0;
    }
    _predecessorIds.Clear();
    _predecessors.Clear();
}

bool PHASE_CALLBACK::DependsOn(const PHASE_CALLBACK* other, bool followChains) const
{
    for (const PHASE_CALLBACK* predecessor : _predecessors)
    {
        if (predecessor == other || (followChains && predecessor->DependsOn(other, true)))
            return true;
    }
    return other != nullptr && _predecessorIds.Contains(other->_id);
}

i32 PHASE_CALLBACK::AddPredecessor(PHASE_CALLBACK* other)
{
    if (other == nullptr || other == this)
        return -1;
    if (other->_predecessors.Contains(this) || other->_predecessorIds.Contains(_id))
        return -1;
    for (const PHASE_CALLBACK* predecessor : other->_predecessors)
    {
        if (predecessor->DependsOn(this, true))
            return -1;
    }
    if (_predecessors.Contains(other) || _predecessorIds.Contains(other->_id))
        return 0;
    _predecessors.PushBack(other);
    if (_registered && _phase < FP_COUNT)
    {
        TASK_PHASE_CALLBACKS& list = TASK_MANAGER::Get()->GetPhaseCallbacks(_phase);
        list.Remove(this);
        _registered = 0;
        list.Insert(this);
        _registered = 1;
    }
    return 1;
}

// ---------------------------------------------------------------------------------------
// TASK_PHASE_CALLBACKS

TASK_PHASE_CALLBACKS::~TASK_PHASE_CALLBACKS()
{
    DeleteAll();
}

void TASK_PHASE_CALLBACKS::DeleteAll()
{
    _lock.Lock();
    while (PHASE_CALLBACK* entry = _entries.GetHead())
    {
        _entries.Unlink(entry);
        // Unlisted before deletion so that its destructor does not look for it again.
        entry->_registered = 0;
        _lock.Unlock();
        delete entry;
        _lock.Lock();
    }
    _runCurrent = nullptr;
    _runNext = nullptr;
    _lock.Unlock();
}

bool TASK_PHASE_CALLBACKS::Contains(const PHASE_CALLBACK* entry)
{
    _lock.Lock();
    const bool found = _entries.Contains(entry);
    _lock.Unlock();
    return found;
}

void TASK_PHASE_CALLBACKS::RemoveLocked(PHASE_CALLBACK* entry)
{
    // An entry that is not listed has no links to undo.
    if (!_entries.Contains(entry))
        return;
    if (entry == _runCurrent)
        _runCurrent = nullptr;
    _entries.Unlink(entry, _runNext);
}

void TASK_PHASE_CALLBACKS::Remove(PHASE_CALLBACK* entry)
{
    _lock.Lock();
    RemoveLocked(entry);
    _lock.Unlock();
}

void TASK_PHASE_CALLBACKS::Insert(PHASE_CALLBACK* entry)
{
    _lock.Lock();
    PHASE_CALLBACK* const rememberedCurrent = _runCurrent;
    PHASE_CALLBACK* const rememberedNext = _runNext;
    RemoveLocked(entry);

    PHASE_CALLBACK* anchor = nullptr;
    ARRAY<PHASE_CALLBACK*> moved;
    for (PHASE_CALLBACK* n = _entries.GetHead(); n != nullptr;)
    {
        PHASE_CALLBACK* const successor = Next(n);
        if (entry->DependsOn(n, true))
        {
            anchor = n;
        }
        else if (n->DependsOn(entry, true))
        {
            _entries.Unlink(n);
            moved.PushBack(n);
        }
        n = successor;
    }

    _entries.InsertAfter(anchor, entry);
    PHASE_CALLBACK* behind = entry;
    for (PHASE_CALLBACK* n : moved)
    {
        _entries.InsertAfter(behind, n);
        behind = n;
    }

    // The cursors of a run in progress follow the entries they named.
    for (PHASE_CALLBACK* n = _entries.GetHead(); n != nullptr; n = Next(n))
    {
        if (n == rememberedCurrent)
        {
            _runCurrent = n;
            _runNext = Next(n);
            break;
        }
        if (n == rememberedNext)
        {
            _runNext = n;
            break;
        }
    }
    _lock.Unlock();
}

void TASK_PHASE_CALLBACKS::Run()
{
    _lock.Lock();
    PHASE_CALLBACK* entry = _entries.GetHead();
    while (entry != nullptr)
    {
        _runCurrent = entry;
        _runNext = Next(entry);
        _lock.Unlock();
        entry->Execute();
        _lock.Lock();
        entry = _runNext;
    }
    _runCurrent = nullptr;
    _lock.Unlock();
}

// ---------------------------------------------------------------------------------------
// TASK_PHASE_QUEUE

TASK_PHASE_QUEUE::~TASK_PHASE_QUEUE()
{
    Clear();
    // Pending entries are dropped the same way: never run, deleted unless kept.
    for (PHASE_QUEUE_ENTRY* entry : _pending)
    {
        entry->_owner = nullptr;
        if (!entry->_keep)
            delete entry;
    }
    _pending.Clear();
}

bool TASK_PHASE_QUEUE::Post(PHASE_QUEUE_ENTRY* entry)
{
    if (entry->_owner != nullptr)
        return false;
    _queued.PushBack(entry);
    entry->_owner = this;
    return true;
}

void TASK_PHASE_QUEUE::Drain()
{
    while (!_queued.IsEmpty())
    {
        PHASE_QUEUE_ENTRY* entry = _queued[0];
        _queued.EraseAt(0);
        entry->_owner = nullptr;
        const u8 keep = entry->_keep;
        entry->Run();
        if (!keep)
            delete entry;
    }
    for (PHASE_QUEUE_ENTRY* entry : _pending)
    {
        entry->_owner = nullptr;
        _queued.PushBack(entry);
        entry->_owner = this;
    }
    _pending.Clear();
}

void TASK_PHASE_QUEUE::Clear()
{
    while (!_queued.IsEmpty())
    {
        PHASE_QUEUE_ENTRY* entry = _queued[0];
        _queued.EraseAt(0);
        entry->_owner = nullptr;
        if (!entry->_keep)
            delete entry;
    }
}

// ---------------------------------------------------------------------------------------
// TASK_MANAGER

TASK_MANAGER* TASK_MANAGER::CreateInstance()
{
    TASK_MANAGER* manager = s_instance.load(std::memory_order_acquire);
    if (manager != nullptr)
        return manager;
    SpinAcquireFlag(g_createFlag);
    manager = s_instance.load(std::memory_order_acquire);
    if (manager == nullptr)
    {
        manager = new TASK_MANAGER();
        RegisterManager("TASK_MANAGER", manager);
        s_instance.store(manager, std::memory_order_release);
    }
    SpinReleaseFlag(g_createFlag);
    return manager;
}

void* TASK_MANAGER::operator new(std::size_t size)
{
    return MEM::Allocate(static_cast<u32>(size));
}
void TASK_MANAGER::operator delete(void* pointer)
{
    MEM::Free(pointer);
}

TASK_MANAGER::TASK_MANAGER() : _table(CreatePhaseTable()) {}

PHASE_TABLE* TASK_MANAGER::CreatePhaseTable()
{
    void* block =
        MEM::AllocateAligned(alignof(PHASE_TABLE) > 16 ? alignof(PHASE_TABLE) : 16, sizeof(PHASE_TABLE));
    return new (block) PHASE_TABLE();
}

TASK_MANAGER::~TASK_MANAGER()
{
    TASK_MANAGER* self = this;
    s_instance.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
    for (PHASE_SLOT& slot : _table->_slots)
    {
        slot._lock.Lock();
        slot._queue.Clear();
        slot._callbacks.DeleteAll();
        // The tasks stay with their owners; they are no longer registered anywhere.
        while (TASK* task = slot._tasks.GetHead())
        {
            slot._tasks.Unlink(task);
            task->_registered = 0;
        }
        slot._nextTask = nullptr;
        slot._lock.Unlock();
    }
    _table->~PHASE_TABLE();
    MEM::FreeAligned(_table);
    _table = nullptr;
}

void TASK_MANAGER::AddTask(TASK* task)
{
    if (task->_phase >= FP_COUNT)
        return;
    PHASE_SLOT& slot = _table->_slots[task->_phase];
    slot._lock.Lock();
    // Linking a listed task a second time would make a cycle.
    if (!slot._tasks.IsLinked(task))
        slot._tasks.PushBack(task);
    slot._lock.Unlock();
}

void TASK_MANAGER::RemoveTask(TASK* task)
{
    if (task->_phase >= FP_COUNT)
        return;
    PHASE_SLOT& slot = _table->_slots[task->_phase];
    slot._lock.Lock();
    // A task that is not listed has nothing to unlink.
    if (slot._tasks.IsLinked(task))
        slot._tasks.Unlink(task, slot._nextTask);
    slot._lock.Unlock();
}

void TASK_MANAGER::RunSlot(PHASE_SLOT& slot)
{
    // A phase run again from inside itself would restart its own walk: nothing to do.
    if (slot._lock.IsOwnedByCurrentThread())
        return;
    slot._lock.Lock();
    if (slot._tasks.GetCount() != 0 || slot._callbacks.GetCount() != 0 || !slot._queue._queued.IsEmpty())
    {
        slot._callbacks.Run();
        slot._queue.Drain();
        // The walk goes on with the cursor, which RemoveTask moves past a task it unlinks.
        TASK* task = slot._tasks.GetHead();
        while (task != nullptr)
        {
            slot._nextTask = INTRUSIVE_LIST<TASK>::Next(task);
            if (!task->_finished)
            {
                task->Execute();
            }
            else
            {
                slot._tasks.Unlink(task);
                task->_registered = 0;
                delete task;
            }
            task = slot._nextTask;
        }
    }
    slot._lock.Unlock();
}

void TASK_MANAGER::RunFrame()
{
    _table->_currentPhase.store(0, std::memory_order_relaxed);
    for (u32 phase = 0; phase < FP_COUNT; ++phase)
    {
        _table->_currentPhase.store(phase, std::memory_order_relaxed);
        RunSlot(_table->_slots[phase]);
    }
    _table->_frameCounter.fetch_add(1, std::memory_order_relaxed);
    _table->_currentPhase.store(0, std::memory_order_relaxed);
}

void TASK_MANAGER::RunPhase(u32 phase)
{
    if (phase < FP_COUNT)
        RunSlot(_table->_slots[phase]);
}

bool TASK_MANAGER::QueueForPhase(PHASE_QUEUE_ENTRY* entry, u32 phase, bool wait)
{
    if (phase >= FP_COUNT)
    {
        const u32 current = _table->_currentPhase.load(std::memory_order_relaxed);
        phase = current >= FP_COUNT - 1 ? 0 : current + 1;
    }
    PHASE_SLOT& slot = _table->_slots[phase];
    if (!slot._lock.TryLock())
    {
        if (!wait)
            return false;
        slot._lock.Lock(false);
    }
    const bool posted = slot._queue.Post(entry);
    slot._lock.Unlock();
    return posted;
}

bool TASK_MANAGER::PostToFactoryPhase(PHASE_QUEUE_ENTRY* entry)
{
    PHASE_SLOT& slot = _table->_slots[FP_GAMEOBJECTFACTORY];
    slot._lock.Lock(false);
    // An entry listed twice would run twice and be deleted twice.
    const bool free = entry->_owner == nullptr;
    if (free)
    {
        entry->_owner = &slot._queue;
        slot._queue._pending.PushBack(entry);
    }
    slot._lock.Unlock();
    return free;
}
CALLBACK_TASK* AddPhaseTask(void* owner, CALLBACK_FUNCTION function, u32 phase)
{
    CALLBACK_TASK* task = new CALLBACK_TASK(owner, function);
    task->_phase = phase;
    TASK_MANAGER::Get()->AddTask(task);
    task->_registered = 1;
    return task;
}

void RemovePhaseTask(CALLBACK_TASK*& task)
{
    if (task == nullptr)
        return;
    TASK_MANAGER* manager = TASK_MANAGER::Peek();
    if (task->_registered && manager != nullptr)
    {
        manager->RemoveTask(task);
        task->_registered = 0;
    }
    delete task;
    task = nullptr;
}
} // namespace KMT

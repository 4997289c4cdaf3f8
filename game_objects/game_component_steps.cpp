// COMPONENT_STEP and COMPONENT_STEP_QUEUE.
#include "game_objects/game_component_steps.h"

#include "game_objects/types/game_type_descriptors.h"

#include "core/flag_scope.h"
#include "core/mem.h"
#include "platform/threads/thread_id.h"
#include "platform/time/clock.h"

#include <new>

namespace KMT
{
namespace
{
// Components an object step handles together.
constexpr u32 STEP_ADD_BATCH = 16;

i32 StepBucketOf(COMPONENT_STEP_CODE code, i32 priority)
{
    const i32 clamped =
        priority < 0 ? 0 : (priority >= STEP_PRIORITY_COUNT ? STEP_PRIORITY_COUNT - 1 : priority);
    const bool teardown = code == STEP_DEACTIVATE || code == STEP_RELEASE || code == STEP_UNREGISTER_THREAD ||
                          code == STEP_UNREGISTER_MAIN;
    return teardown ? STEP_PRIORITY_COUNT - 1 - clamped : clamped;
}

} // namespace

COMPONENT_STEP::COMPONENT_STEP(COMPONENT_STEP_CODE code, GAME_COMPONENT_ABC* component, bool skip,
                               PROPERTY_NODE restore)
    : COMPONENT_STEP(code, component, skip, restore, StepBucketOf(code, component->GetStepPriority()))
{
}

COMPONENT_STEP::COMPONENT_STEP(COMPONENT_STEP_CODE code, GAME_COMPONENT_ABC* component, bool skip,
                               PROPERTY_NODE restore, i32 bucket)
    : _code(static_cast<u8>(code)), _bucket(static_cast<u8>(bucket)), _skip(skip), _component(component),
      _restore(restore)
{
    // A record just made cannot be in the list yet: it joins without a search.
    component->GetLifetimeListeners().AppendListener(this);
}

COMPONENT_STEP::~COMPONENT_STEP()
{
    if (_left)
        return;
    // Lock order is the component's lifetime list, then this flag (as a deleting component
    // tells us): holding the flag keeps the component alive, so its lock is only tried.
    for (;;)
    {
        SpinAcquireFlag(_flag);
        GAME_COMPONENT_ABC* component = _component;
        if (component == nullptr)
        {
            SpinReleaseFlag(_flag);
            return;
        }
        SPIN_LOCK& lock = component->GetLifetimeListeners().GetLock();
        if (lock.TryLock())
        {
            component->GetLifetimeListeners().RemoveListener(this);
            _component = nullptr;
            lock.Unlock();
            SpinReleaseFlag(_flag);
            return;
        }
        SpinReleaseFlag(_flag);
        YieldThread();
    }
}

void COMPONENT_STEP::Forget()
{
    FLAG_SCOPE scope(_flag);
    if (_component == nullptr)
        return;
    _component->GetLifetimeListeners().RemoveListener(this);
    _component = nullptr;
}

void COMPONENT_STEP::Execute()
{
    FLAG_SCOPE scope(_flag);
    if (GAME_COMPONENT_ABC* component = _component)
        RunStep(*component);
}

void COMPONENT_STEP::ExecuteAndLeave()
{
    bool ran = false;
    for (;;)
    {
        SpinAcquireFlag(_flag);
        GAME_COMPONENT_ABC* component = _component;
        if (component == nullptr)
            break;
        if (!ran)
        {
            RunStep(*component);
            ran = true;
        }
        // A component being deleted holds its list and waits for this flag: let it have it.
        LOCKED_LISTENER_LIST& listeners = component->GetLifetimeListeners();
        if (listeners.GetLock().TryLock())
        {
            // The lock is held already: the plain list's removal.
            listeners.LISTENER_LIST::RemoveListener(this);
            _component = nullptr;
            listeners.GetLock().Unlock();
            break;
        }
        SpinReleaseFlag(_flag);
        YieldThread();
    }
    _left = true;
    SpinReleaseFlag(_flag);
}

void COMPONENT_STEP::RunStep(GAME_COMPONENT_ABC& component)
{
    switch (static_cast<COMPONENT_STEP_CODE>(_code))
    {
    case STEP_ACTIVATE:
        component.StepActivate(_restore);
        break;
    case STEP_DEACTIVATE:
        component.StepDeactivate();
        break;
    case STEP_INSTANTIATE:
        component.StepInstantiate(_skip);
        break;
    case STEP_REGISTER_MAIN:
        component.StepRegisterMain(_restore);
        break;
    case STEP_RELEASE:
        component.StepRelease();
        break;
    case STEP_REGISTER_THREAD:
        component.StepRegisterThread(_restore);
        break;
    case STEP_UNREGISTER_THREAD:
        component.StepUnregisterThread();
        break;
    case STEP_UNREGISTER_MAIN:
        component.StepUnregisterMain();
        break;
    }
}

// ---------------------------------------------------------------------------------------------

// Records are listeners, known to their component by address: a block never moves, and a record
// is made in its slot and destroyed there once run.
struct COMPONENT_STEP_BLOCK
{
    static constexpr u32 CAPACITY = 64;

    union SLOT
    {
        SLOT() {}
        ~SLOT() {}
        COMPONENT_STEP _record;
    };

    COMPONENT_STEP_BLOCK* _next = nullptr;
    u32 _used = 0;
    SLOT _slots[CAPACITY];
};

COMPONENT_STEP_QUEUE::~COMPONENT_STEP_QUEUE()
{
    for (BUCKET& bucket : _buckets)
    {
        u32 first = bucket._read;
        for (COMPONENT_STEP_BLOCK* block = bucket._head; block != nullptr; first = 0)
        {
            for (u32 i = first; i < block->_used; ++i)
                block->_slots[i]._record.~COMPONENT_STEP();
            COMPONENT_STEP_BLOCK* next = block->_next;
            block->~COMPONENT_STEP_BLOCK();
            MEM::Free(block);
            block = next;
        }
    }
    while (COMPONENT_STEP_BLOCK* block = _spare)
    {
        _spare = block->_next;
        block->~COMPONENT_STEP_BLOCK();
        MEM::Free(block);
    }
}

COMPONENT_STEP_BLOCK* COMPONENT_STEP_QUEUE::TakeBlock()
{
    COMPONENT_STEP_BLOCK* block = _spare;
    if (block != nullptr)
    {
        _spare = block->_next;
        block->_next = nullptr;
        block->_used = 0;
        return block;
    }
    // Default-initialised: the slots stay raw until records are made in them.
    return new (MEM::Allocate(sizeof(COMPONENT_STEP_BLOCK))) COMPONENT_STEP_BLOCK;
}

COMPONENT_STEP* COMPONENT_STEP_QUEUE::Place(i32 index)
{
    BUCKET& bucket = _buckets[index];
    if (bucket._tail == nullptr)
    {
        bucket._head = bucket._tail = TakeBlock();
        bucket._read = 0;
    }
    else if (bucket._tail->_used == COMPONENT_STEP_BLOCK::CAPACITY)
    {
        COMPONENT_STEP_BLOCK* block = TakeBlock();
        bucket._tail->_next = block;
        bucket._tail = block;
    }
    if (index < _lowest)
        _lowest = index;
    ++_count;
    return &bucket._tail->_slots[bucket._tail->_used++]._record;
}

void COMPONENT_STEP_QUEUE::Add(COMPONENT_STEP_CODE code, GAME_COMPONENT_ABC* component, bool skip,
                               PROPERTY_NODE restore)
{
    const i32 bucket = StepBucketOf(code, component->GetStepPriority());
    new (Place(bucket)) COMPONENT_STEP(code, component, skip, restore, bucket);
}

void COMPONENT_STEP_QUEUE::AddAll(COMPONENT_STEP_CODE code, GAME_COMPONENT_ABC* const* components, u32 count,
                                  bool skip, PROPERTY_NODE restore)
{
    for (u32 first = 0; first < count; first += STEP_ADD_BATCH)
    {
        const u32 batch = count - first < STEP_ADD_BATCH ? count - first : STEP_ADD_BATCH;
        // The priorities are read before any record joins its list: the joins' locks would
        // otherwise wait for each component's memory in turn.
        i32 buckets[STEP_ADD_BATCH];
        for (u32 i = 0; i < batch; ++i)
            buckets[i] = StepBucketOf(code, components[first + i]->GetStepPriority());
        for (u32 i = 0; i < batch; ++i)
        {
            GAME_COMPONENT_ABC* component = components[first + i];
            PROPERTY_NODE content;
            if (restore.IsValid())
                content = restore.FindObject(component->GetDescriptor()->GetName().GetData());
            new (Place(buckets[i])) COMPONENT_STEP(code, component, skip, content, buckets[i]);
        }
    }
}

void COMPONENT_STEP_QUEUE::Add(COMPONENT_STEP* record)
{
    // A record whose component is already gone would run nothing.
    if (GAME_COMPONENT_ABC* component = record->GetComponent())
        new (Place(record->GetBucket())) COMPONENT_STEP(record->GetCode(), component, record->GetSkip(),
                                                        record->GetRestore(), record->GetBucket());
    delete record;
}

COMPONENT_STEP* COMPONENT_STEP_QUEUE::Next()
{
    while (_lowest < STEP_PRIORITY_COUNT)
    {
        BUCKET& bucket = _buckets[_lowest];
        COMPONENT_STEP_BLOCK* block = bucket._head;
        if (block == nullptr)
        {
            ++_lowest;
            continue;
        }
        if (bucket._read < block->_used)
            return &block->_slots[bucket._read++]._record;
        if (block != bucket._tail)
        {
            // Read to its end: the block waits in the spares for new records.
            bucket._head = block->_next;
            bucket._read = 0;
        }
        else
        {
            bucket._head = bucket._tail = nullptr;
            ++_lowest;
        }
        block->_next = _spare;
        _spare = block;
    }
    return nullptr;
}

bool COMPONENT_STEP_QUEUE::Run()
{
    if (_stepFraction < 0.0f)
    {
        if (_count == 0)
        {
            _done = 1.0f;
            return true;
        }
        // Progress is that of the records queued since the last complete run.
        _done = 0.0f;
        _stepFraction = 1.0f / static_cast<float>(_count);
    }
    const double ticksPerMillisecond = static_cast<double>(ReadCounterFrequency()) / 1000.0;
    while (COMPONENT_STEP* record = Next())
    {
        --_count;
        const i64 start = _budget != nullptr ? ReadPerformanceCounter() : 0;
        record->ExecuteAndLeave();
        record->~COMPONENT_STEP();
        _done += _stepFraction;
        if (_budget != nullptr)
        {
            const double spent = static_cast<double>(ReadPerformanceCounter() - start) / ticksPerMillisecond;
            if (_budget->Spend(spent) && _count > 0)
                return false;
        }
    }
    _stepFraction = -1.0f;
    _done = 1.0f;
    return true;
}
} // namespace KMT

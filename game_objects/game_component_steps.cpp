// COMPONENT_STEP and COMPONENT_STEP_QUEUE.
#include "game_objects/game_component_steps.h"

#include "core/flag_scope.h"
#include "platform/threads/thread_id.h"
#include "platform/time/clock.h"

namespace KMT
{
COMPONENT_STEP::COMPONENT_STEP(COMPONENT_STEP_CODE code, GAME_COMPONENT_ABC* component, bool skip,
                               PROPERTY_NODE restore)
    : _code(code), _component(component), _bucket(0), _skip(skip), _restore(restore)
{
    const i32 priority = component->GetStepPriority();
    const i32 clamped =
        priority < 0 ? 0 : (priority >= STEP_PRIORITY_COUNT ? STEP_PRIORITY_COUNT - 1 : priority);
    const bool teardown = code == STEP_DEACTIVATE || code == STEP_RELEASE || code == STEP_UNREGISTER_THREAD ||
                          code == STEP_UNREGISTER_MAIN;
    _bucket = teardown ? STEP_PRIORITY_COUNT - 1 - clamped : clamped;
    component->GetLifetimeListeners().AddListener(this);
}

COMPONENT_STEP::~COMPONENT_STEP()
{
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

i32 COMPONENT_STEP::GetBucket() const
{
    return _bucket;
}

void COMPONENT_STEP::Execute()
{
    FLAG_SCOPE scope(_flag);
    GAME_COMPONENT_ABC* component = _component;
    if (component == nullptr)
        return;
    switch (_code)
    {
    case STEP_ACTIVATE:
        component->StepActivate(_restore);
        break;
    case STEP_DEACTIVATE:
        component->StepDeactivate();
        break;
    case STEP_INSTANTIATE:
        component->StepInstantiate(_skip);
        break;
    case STEP_REGISTER_MAIN:
        component->StepRegisterMain(_restore);
        break;
    case STEP_RELEASE:
        component->StepRelease();
        break;
    case STEP_REGISTER_THREAD:
        component->StepRegisterThread(_restore);
        break;
    case STEP_UNREGISTER_THREAD:
        component->StepUnregisterThread();
        break;
    case STEP_UNREGISTER_MAIN:
        component->StepUnregisterMain();
        break;
    }
}

// ---------------------------------------------------------------------------------------------

COMPONENT_STEP_QUEUE::~COMPONENT_STEP_QUEUE()
{
    while (COMPONENT_STEP* record = PopLowest())
        delete record;
}

void COMPONENT_STEP_QUEUE::Add(COMPONENT_STEP* record)
{
    const i32 bucket = record->GetBucket();
    _buckets[bucket].PushBack(record);
    if (bucket < _lowest)
        _lowest = bucket;
}

u32 COMPONENT_STEP_QUEUE::GetCount() const
{
    u32 count = 0;
    for (const INTRUSIVE_LIST<COMPONENT_STEP>& bucket : _buckets)
        count += static_cast<u32>(bucket.GetCount());
    return count;
}

COMPONENT_STEP* COMPONENT_STEP_QUEUE::PopLowest()
{
    for (; _lowest < STEP_PRIORITY_COUNT; ++_lowest)
        if (COMPONENT_STEP* head = _buckets[_lowest].GetHead())
            return _buckets[_lowest].Unlink(head);
    return nullptr;
}

bool COMPONENT_STEP_QUEUE::Run()
{
    if (_stepFraction < 0.0f)
    {
        const u32 count = GetCount();
        if (count == 0)
        {
            _done = 1.0f;
            return true;
        }
        _stepFraction = 1.0f / static_cast<float>(count);
    }
    const double ticksPerMillisecond = static_cast<double>(ReadCounterFrequency()) / 1000.0;
    while (COMPONENT_STEP* record = PopLowest())
    {
        const i64 start = _budget != nullptr ? ReadPerformanceCounter() : 0;
        record->Execute();
        delete record;
        _done += _stepFraction;
        if (_budget != nullptr)
        {
            const double spent = static_cast<double>(ReadPerformanceCounter() - start) / ticksPerMillisecond;
            if (_budget->Spend(spent) && GetCount() > 0)
                return false;
        }
    }
    _stepFraction = -1.0f;
    _done = 1.0f;
    return true;
}
} // namespace KMT

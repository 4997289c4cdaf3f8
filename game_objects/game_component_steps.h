// COMPONENT_STEP (one component's move by one life-cycle state) and COMPONENT_STEP_QUEUE, the
// 26 priority buckets a life-cycle job fills from its object steps and then runs, on the main
// thread within the frame's time budget.
#pragma once

#include "game_objects/game_component.h"

#include "kernel/io/property_tree.h"

#include "core/list.h"
#include "core/listener_list.h"
#include "core/spin_lock.h"
#include "core/types.h"

namespace KMT
{
enum COMPONENT_STEP_CODE : i32
{
    STEP_ACTIVATE = 0,
    STEP_DEACTIVATE = 1,
    STEP_INSTANTIATE = 2,
    STEP_REGISTER_MAIN = 3,
    STEP_RELEASE = 4,
    STEP_REGISTER_THREAD = 5,
    STEP_UNREGISTER_THREAD = 6,
    STEP_UNREGISTER_MAIN = 7,
};

// The main thread's per-frame allowance for life-cycle records (the factory's time budget).
class STEP_TIME_BUDGET
{
public:
    virtual ~STEP_TIME_BUDGET() = default;
    // Takes the milliseconds off what remains (not below 0); true when nothing remains.
    virtual bool Spend(double milliseconds) = 0;
};

// Listens to its component's lifetime list: once the component is deleted the record runs nothing.
class COMPONENT_STEP : public INTRUSIVE_LINK, public LISTENER
{
public:
    COMPONENT_STEP(COMPONENT_STEP_CODE code, GAME_COMPONENT_ABC* component, bool skip, PROPERTY_NODE restore);
    ~COMPONENT_STEP() override;
    COMPONENT_STEP(const COMPONENT_STEP&) = delete;
    COMPONENT_STEP& operator=(const COMPONENT_STEP&) = delete;

    // The component's step, under the record's flag, when the component still exists.
    void Execute();
    // Bring-up steps by priority, teardown steps by 25 - priority.
    i32 GetBucket() const;
    COMPONENT_STEP_CODE GetCode() const { return _code; }
    GAME_COMPONENT_ABC* GetComponent() const { return _component; }

    void Notify1(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override { Forget(); }
    void Notify2(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override { Forget(); }
    void Notify3(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override { Forget(); }
    void Notify4(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override { Forget(); }
    void Notify5(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override { Forget(); }

private:
    // Called under the component's lifetime-list lock.
    void Forget();

    SPIN_FLAG _flag;
    COMPONENT_STEP_CODE _code;
    GAME_COMPONENT_ABC* _component;
    i32 _bucket;
    bool _skip;
    PROPERTY_NODE _restore;
};

class COMPONENT_STEP_QUEUE
{
public:
    COMPONENT_STEP_QUEUE() = default;
    COMPONENT_STEP_QUEUE(const COMPONENT_STEP_QUEUE&) = delete;
    COMPONENT_STEP_QUEUE& operator=(const COMPONENT_STEP_QUEUE&) = delete;
    // Records still queued are deleted unrun.
    ~COMPONENT_STEP_QUEUE();

    // With a budget, each record's time is spent from it and a run stops after the record that
    // exhausts it; null runs everything.
    void SetBudget(STEP_TIME_BUDGET* budget) { _budget = budget; }
    STEP_TIME_BUDGET* GetBudget() const { return _budget; }

    // Appends at the tail of the record's bucket.
    void Add(COMPONENT_STEP* record);
    // Runs records lowest bucket first, in the order added; true once the queue is empty, false
    // when the budget ran out with records left. At least one record runs per call.
    bool Run();
    float GetProgress() const { return _done; }
    u32 GetCount() const;

private:
    COMPONENT_STEP* PopLowest();

    STEP_TIME_BUDGET* _budget = nullptr;
    INTRUSIVE_LIST<COMPONENT_STEP> _buckets[STEP_PRIORITY_COUNT];
    // No bucket below this one holds a record.
    i32 _lowest = STEP_PRIORITY_COUNT;
    float _done = 0.0f;
    float _stepFraction = -1.0f;
};
} // namespace KMT

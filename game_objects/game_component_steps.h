// COMPONENT_STEP (one component's move by one life-cycle state) and COMPONENT_STEP_QUEUE, the
// 26 priority buckets a life-cycle job fills from its object steps and then runs, on the main
// thread within the frame's time budget. Records live in blocks of their bucket, in the order
// added, so a run reads them front to back instead of chasing one allocation per record.
#pragma once

#include "game_objects/game_component.h"

#include "kernel/io/property_tree.h"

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
// A queue makes its records in place (COMPONENT_STEP_QUEUE::Add with the step's fields).
class COMPONENT_STEP : public LISTENER
{
public:
    COMPONENT_STEP(COMPONENT_STEP_CODE code, GAME_COMPONENT_ABC* component, bool skip, PROPERTY_NODE restore);
    ~COMPONENT_STEP() override;
    COMPONENT_STEP(const COMPONENT_STEP&) = delete;
    COMPONENT_STEP& operator=(const COMPONENT_STEP&) = delete;

    // The component's step, under the record's flag, when the component still exists.
    void Execute();
    // Bring-up steps by priority, teardown steps by 25 - priority.
    i32 GetBucket() const { return _bucket; }
    COMPONENT_STEP_CODE GetCode() const { return static_cast<COMPONENT_STEP_CODE>(_code); }
    GAME_COMPONENT_ABC* GetComponent() const { return _component; }
    bool GetSkip() const { return _skip; }
    PROPERTY_NODE GetRestore() const { return _restore; }

    void Notify1(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override { Forget(); }
    void Notify2(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override { Forget(); }
    void Notify3(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override { Forget(); }
    void Notify4(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override { Forget(); }
    void Notify5(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override { Forget(); }

private:
    friend class COMPONENT_STEP_QUEUE;

    // The bucket already known.
    COMPONENT_STEP(COMPONENT_STEP_CODE code, GAME_COMPONENT_ABC* component, bool skip, PROPERTY_NODE restore,
                   i32 bucket);

    // Called under the component's lifetime-list lock.
    void Forget();
    // Execute, then leave the lifetime list under the same hold of the flag; the record is then
    // out of every other thread's reach.
    void ExecuteAndLeave();
    void RunStep(GAME_COMPONENT_ABC& component);

    SPIN_FLAG _flag;
    u8 _code;
    u8 _bucket;
    bool _skip;
    // Set once the record has left the lifetime list: destroying it takes no lock.
    bool _left = false;
    GAME_COMPONENT_ABC* _component;
    PROPERTY_NODE _restore;
};

struct COMPONENT_STEP_BLOCK;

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

    // Makes the record at the tail of its bucket. The caller keeps the component alive meanwhile
    // (the object's pin).
    void Add(COMPONENT_STEP_CODE code, GAME_COMPONENT_ABC* component, bool skip, PROPERTY_NODE restore);
    // One record per component, in component order (an object step's fill); each component's
    // restore content is the child of restore named by its type.
    void AddAll(COMPONENT_STEP_CODE code, GAME_COMPONENT_ABC* const* components, u32 count, bool skip,
                PROPERTY_NODE restore);
    // Takes a record made apart: its step joins the queue and the record is deleted.
    void Add(COMPONENT_STEP* record);
    // Runs records lowest bucket first, in the order added; true once the queue is empty, false
    // when the budget ran out with records left. At least one record runs per call.
    bool Run();
    float GetProgress() const { return _done; }
    // Records still to run.
    u32 GetCount() const { return _count; }

private:
    // A bucket's records: a chain of blocks, read from the head, written at the tail.
    struct BUCKET
    {
        COMPONENT_STEP_BLOCK* _head = nullptr;
        COMPONENT_STEP_BLOCK* _tail = nullptr;
        // Next record to run in the head block.
        u32 _read = 0;
    };

    COMPONENT_STEP* Place(i32 bucket);
    // The next record of the lowest bucket that holds one; null when the queue is empty.
    COMPONENT_STEP* Next();
    COMPONENT_STEP_BLOCK* TakeBlock();

    STEP_TIME_BUDGET* _budget = nullptr;
    BUCKET _buckets[STEP_PRIORITY_COUNT];
    // Emptied blocks kept for the next records.
    COMPONENT_STEP_BLOCK* _spare = nullptr;
    u32 _count = 0;
    // No bucket below this one holds a record.
    i32 _lowest = STEP_PRIORITY_COUNT;
    float _done = 0.0f;
    float _stepFraction = -1.0f;
};
} // namespace KMT

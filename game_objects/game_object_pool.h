// INSTANCE_POOL: ready copies of a template object, refilled a frame later by a PRECREATE_POOL
// job, so that instantiating the template takes a copy instead of making one.
#pragma once

#include "game_objects/game_factory.h"
#include "game_objects/game_object_ref.h"

#include "kernel/task.h"

#include "core/array.h"
#include "core/spin_lock.h"
#include "core/types.h"

namespace KMT
{
class GAME_OBJECT;

class INSTANCE_POOL
{
public:
    explicit INSTANCE_POOL(GAME_OBJECT* templateObject);
    INSTANCE_POOL(const INSTANCE_POOL&) = delete;
    INSTANCE_POOL& operator=(const INSTANCE_POOL&) = delete;
    // Leaves the task list, then deletes every ready instance with its components.
    ~INSTANCE_POOL();

    // Shrinking deletes the instances above the size; a size below 1 drops the frame task,
    // another makes it; fewer ready instances than the size ask for a refill.
    void SetSize(i32 size);
    i32 GetSize();
    // -1 when empty.
    i32 GetTop();
    bool HasFreeSlot();
    // The top instance (the refill flag is set), or null when none is ready.
    GAME_OBJECT* Take();
    // False (the instance not taken) when the pool is full.
    bool Push(GAME_OBJECT* instance);
    bool IsRefillWanted();
    // The frame task's body: a refill request submits PRECREATE_POOL (mode 1) and is cleared.
    void RunFrame();

private:
    static void* TaskMain(void* owner, void*, void*, void*);
    void AddTask();
    void RemoveTask();

    CALLBACK_TASK* _task = nullptr;
    i32 _top = -1;
    GAME_OBJECT_REF _template;
    ARRAY<GAME_OBJECT*> _ready;
    i32 _size = 0;
    bool _refill = false;
    SPIN_LOCK _lock;
};

// The object's pool, made (size 0) when it has none.
INSTANCE_POOL* CreateInstancePool(GAME_OBJECT& object);
// With its template object.
void DeleteInstancePool(INSTANCE_POOL* pool);
// A dynamic copy of the template with its identity, pushed on its pool; then the same for each
// child template that has a pool.
void PrecreateInstance(GAME_OBJECT& templateObject);

// Kind 32: fills the template's pool while it has free slots.
class PRECREATE_POOL_JOB : public GAME_FACTORY_JOB
{
public:
    using GAME_FACTORY_JOB::GAME_FACTORY_JOB;
    u32 GetKind() const override { return GFJ_PRECREATE_POOL; }
    u8 GetStepMask() const override { return GFS_WORKER; }
    void WorkerStep() override;
    void SetTemplate(const GAME_OBJECT_REF& templateObject) { _template = templateObject; }

private:
    GAME_OBJECT_REF _template;
};
} // namespace KMT

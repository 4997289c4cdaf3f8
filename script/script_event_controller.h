// SCRIPT_EVENT_CONTROLLER: the container with a start, update, finish and kill life cycle, a tree
// of running children, events posted on the event queue, and the global active and killed lists.
#pragma once

#include "object_model/com_handle.h"
#include "object_model/communicator_container.h"

#include "core/array.h"
#include "core/hash.h"
#include "core/string.h"
#include "core/types.h"

struct lua_State;

namespace KMT
{
class COM_ARGUMENT_PACK;

struct CONTROLLER_CONTEXT
{
    const STRING* _text;
    u32 _crc;
};

class SCRIPT_EVENT_CONTROLLER : public COMMUNICATOR_CONTAINER
{
public:
    static constexpr i32 CLASS_ID = CLASS_SCRIPT_EVENT_CONTROLLER;
    static constexpr i32 KILL_EVENT_BUCKET = 3;
    static constexpr u32 LIST_CAPACITY = 500;

    SCRIPT_EVENT_CONTROLLER(COM_INSTANCE* instance, COM_CLASS_DESCRIPTOR* cls);
    ~SCRIPT_EVENT_CONTROLLER() override;

    // Life cycle.
    virtual void Start(void* parameters, bool restart);
    virtual void Finish();
    virtual void GetControllerHandle(COM_HANDLE& out, const CONTROLLER_CONTEXT& context);
    virtual void ScriptEventHook(lua_State*) {}
    virtual void OnKillReleased() {}
    virtual bool IsCountedChild() { return true; }
    virtual void OnChildStarted(SCRIPT_EVENT_CONTROLLER* child);
    virtual void OnChildStopped(SCRIPT_EVENT_CONTROLLER* child);
    virtual void KillSelf() { Kill(false); }
    virtual bool AfterChildStarted() { return false; }
    virtual bool AfterChildStopped() { return false; }
    virtual void Update(float) { DequeueActive(); }
    virtual void StartHook(void*) {}
    virtual void FinishHook() {}
    virtual bool IsGameSaveEnabledForChildren() const;
    virtual bool BeginRootEvent() { return false; }
    virtual void EndRootEvent() {}
    bool IsGameSaveEnabled() const override;
    void OnDestroy() override;
    // The communicator's state, then the instance context as the string "InstanceContext".
    bool SaveState(const PROPERTY_NODE& node) override;
    bool LoadState(const PROPERTY_NODE& node) override;

    // Null when refused (events closed, or killing and not OnKill) or when there is no queue.
    COM_ARGUMENT_PACK* PostEvent(i32 eventIndex, i32 bucket);
    void Kill(bool skipFinish);
    void KillChildren();
    void QueueActive();
    void DequeueActive();
    void ClearKilledState();
    void GetTopController(COM_HANDLE& out);
    CONTROLLER_CONTEXT GetInstanceContext() const;
    // A controller component of this root's object starts (+1) or stops (-1): its own running
    // count, and the subtree counts of it and its resident parents.
    void CountRunningController(i32 delta);
    void SetInstanceContext(const STRING& text);
    // The context text as set (empty when none, unlike GetInstanceContext).
    const STRING& GetOwnContextText() const { return _instanceContext; }
    void SetRootController(const COM_HANDLE& root) { _rootController = root; }
    const COM_HANDLE& GetRootController() const { return _rootController; }
    // The own handle (a new reference on the instance record).
    COM_HANDLE GetOwnHandle() const { return COM_HANDLE(_instance); }

    static void CancelPendingEvents(SCRIPT_EVENT_CONTROLLER* controller);
    static void ReclaimKilledControllers(const COM_ID& root, const STRING& context);
    static void ReleaseKilledControllers();
    static void StartControllerTasks();
    static void StopControllerTasks();
    // The active list's frame step (FP_SCRIPTCONTROLLERS_JOB), callable by tests.
    static void UpdateActiveControllers(float step);
    static u32 GetActiveCount();
    static u32 GetKilledCount();

    u8 _started = 0;
    u8 _killNotification = 1;
    u8 _killing = 0;
    u8 _eventsClosed = 0;
    u8 _killed = 0;
    u8 _starting = 0;
    u8 _active = 0;
    i32 _runningChildren = 0;
    i32 _runningDescendants = 0;
    i32 _anonymousStarts = 0;
    ARRAY<COM_HANDLE> _children;
    u8 _workerUpdate = 1;

private:
    void AdjustDescendants(i32 delta);

    COM_HANDLE _rootController;
    STRING _instanceContext;
    u32 _contextCrc = 0;
};

// Gives the controller classes the parts only the script VM has: the Lua functions of the
// methods SCRIPT_EVENT_CONTROLLER declares (on it and every class derived from it) and the
// controller objects of the kernel's controller stand-ins. Run before the states build their
// class tables; repeatable.
void BindScriptEventController();
} // namespace KMT

// The ways game code reads input: INPUT_CLIENT (an input context, enabled while that context is
// active and not switched off by the lack of focus), INPUT_OBJECT_BINDING (one input object id on
// every device of one user), INPUT_OBJECT_WATCHER (a binding whose changes are told once per
// frame) and INPUT_DEVICE_REF (the n-th device of a type owned by a user).
#pragma once

#include "core/array.h"
#include "core/listener_list.h"
#include "core/spin_lock.h"
#include "core/types.h"
#include "kernel/task.h"

namespace KMT
{
class INPUT_DEVICE;
class INPUT_OBJECT;
class INPUT_USER;

class INPUT_CLIENT
{
public:
    // In the context "Game", registered with the manager when it exists.
    INPUT_CLIENT();
    // Joins the lists the source's listeners are in; same context and enabled flag.
    INPUT_CLIENT(const INPUT_CLIENT& other);
    INPUT_CLIENT& operator=(const INPUT_CLIENT&) = delete;
    virtual ~INPUT_CLIENT();

    virtual void OnEnabled() {}
    virtual void OnDisabled() {}

    // Joins the manager's four lists (once) and applies the enabled rule; nothing without a manager.
    void Register();
    // Leaves the lists; disabled.
    void Unregister();
    void SetContext(u32 contextId);
    void SetContext(const char* name);
    u32 GetContextId() const { return _contextId; }
    bool IsEnabled() const { return _enabled; }
    // Whether the client may read now: not when the window lacks focus and its context is a focus context.
    bool IsReadable() const;

protected:
    void SetEnabledFlag(bool enabled) { _enabled = enabled; }

private:
    static void ContextChanged(void* owner, LISTENER_ARG, LISTENER_ARG, LISTENER_ARG);
    void OnContextChanged();

    // Context activated, context deactivated, focus gained, focus lost.
    CALLBACK_LISTENER _listeners[4];
    u32 _contextId;
    bool _enabled = false;
};

// What a binding's read selected.
struct INPUT_READ
{
    INPUT_OBJECT* _object = nullptr;
    float _value = 0.0f;
};

// How a binding shapes the selected value.
enum INPUT_VALUE_MODE : i32
{
    IVM_PLAIN = 0,
    IVM_NEGATED = 1,
    IVM_POSITIVE_HALF = 2,
    IVM_POSITIVE_HALF_NEGATED = 3,
    IVM_NEGATIVE_HALF = 4,
    IVM_NEGATIVE_HALF_POSITIVE = 5,
};

class INPUT_OBJECT_BINDING : public INPUT_CLIENT
{
public:
    INPUT_OBJECT_BINDING();
    // Joins the source's user lists and shares its bound objects.
    INPUT_OBJECT_BINDING(const INPUT_OBJECT_BINDING& other);
    INPUT_OBJECT_BINDING& operator=(const INPUT_OBJECT_BINDING&) = delete;
    // A plain destruction: no derived unbind hook runs any more.
    ~INPUT_OBJECT_BINDING() override;

    virtual void OnBound() {}
    virtual void OnUnbound() {}

    void SetObjectId(i32 id);
    void SetUserIndex(i32 index);
    // Collects the first object of the id on each device of the user; nothing when already bound.
    void Bind();
    // The object of largest magnitude among the bound ones (ties keep the earlier, 0 never
    // selected), with the value mode applied. Allocates nothing.
    void ReadValue(INPUT_READ& out, bool unfiltered = false);
    // The filtered value alone.
    float ReadValue();

    bool IsBound() const { return !_objects.IsEmpty(); }
    i32 GetObjectId() const { return _objectId; }
    i32 GetUserIndex() const { return _userIndex; }
    INPUT_USER* GetUser() const { return _user; }
    const ARRAY<INPUT_OBJECT*>& GetBoundObjects() const { return _objects; }
    i32 _valueMode = IVM_PLAIN;

protected:
    // Empties the objects, disables, calls the unbind hook.
    void Unbind();

private:
    static void UserDevicesChanged(void* owner, LISTENER_ARG, LISTENER_ARG, LISTENER_ARG);
    static void UserGone(void* owner, LISTENER_ARG, LISTENER_ARG, LISTENER_ARG);
    void LeaveUser();

    CALLBACK_LISTENER _userDevicesListener;
    CALLBACK_LISTENER _userGoneListener;
    i32 _objectId = -1;
    i32 _userIndex = 0;
    INPUT_USER* _user = nullptr;
    ARRAY<INPUT_OBJECT*> _objects;
};

// Turns its bound objects' value changes into notifications (watcher, new, old) to its own
// listeners, queued from any thread and delivered in FP_INPUT.
class INPUT_OBJECT_WATCHER : public INPUT_OBJECT_BINDING
{
public:
    static constexpr u32 QUEUE_CAPACITY = 100;

    struct CHANGE
    {
        float _new;
        float _old;
    };

    INPUT_OBJECT_WATCHER();
    INPUT_OBJECT_WATCHER(const INPUT_OBJECT_WATCHER&) = delete;
    INPUT_OBJECT_WATCHER& operator=(const INPUT_OBJECT_WATCHER&) = delete;
    ~INPUT_OBJECT_WATCHER() override;

    void OnEnabled() override;
    void OnDisabled() override;
    void OnBound() override;
    void OnUnbound() override;

    // Queues a change unless it is none or the queue is full. Allocates nothing.
    void OnObjectChanged(float newValue, float oldValue);
    // Tells the change listeners when enabled and readable.
    void Announce(float newValue, float oldValue);
    // The flush task: announces every queued change in arrival order.
    void Flush();

    LOCKED_LISTENER_LIST& GetChangeList() { return _changeList; }
    const ARRAY<CHANGE>& GetPending() const { return _pending; }
    bool HasFlushTask() const { return _flushTask != nullptr; }
    float GetLastAnnounced() const { return _lastAnnounced; }

private:
    static void ObjectChanged(void* owner, LISTENER_ARG, LISTENER_ARG, LISTENER_ARG);
    static void* FlushCallback(void* owner, void*, void*, void*);
    void RemoveFlushTask();

    LOCKED_LISTENER_LIST _changeList;
    CALLBACK_LISTENER _objectListener;
    SPIN_LOCK _taskLock;
    ARRAY<CHANGE> _pending;
    SPIN_LOCK _queueLock;
    CALLBACK_TASK* _flushTask = nullptr;
    float _lastAnnounced = 0.0f;
};

// The ordinal-th device of a type (-1: any) owned by a user, resolved on demand.
class INPUT_DEVICE_REF
{
public:
    INPUT_DEVICE_REF(i32 type = 0, i32 userIndex = 0, i32 ordinal = 0);
    // Joins the source's user lists and holds the same user and device.
    INPUT_DEVICE_REF(const INPUT_DEVICE_REF& other);
    INPUT_DEVICE_REF& operator=(const INPUT_DEVICE_REF&) = delete;
    virtual ~INPUT_DEVICE_REF();

    // Takes the user at the index and its ordinal-th device of the type; whether one is held.
    bool Resolve();
    void SetUserIndex(i32 index);
    INPUT_DEVICE* GetDevice() const { return _device; }
    INPUT_USER* GetUser() const { return _user; }
    i32 GetUserIndex() const { return _userIndex; }

private:
    static void DevicesChanged(void* owner, LISTENER_ARG, LISTENER_ARG, LISTENER_ARG);
    static void UserGone(void* owner, LISTENER_ARG, LISTENER_ARG, LISTENER_ARG);
    void LeaveUser();

    CALLBACK_LISTENER _userGoneListener;
    CALLBACK_LISTENER _devicesChangedListener;
    i32 _type;
    i32 _userIndex;
    i32 _ordinal;
    INPUT_USER* _user = nullptr;
    INPUT_DEVICE* _device = nullptr;
};
} // namespace KMT

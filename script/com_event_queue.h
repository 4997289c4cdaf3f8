// COM_EVENT_QUEUE: the global queue of deferred script events in ten priority buckets, drained
// once per frame in FP_EVENTMANAGER, with its three kinds of record.
#pragma once

#include "script/script_interface.h"
#include "script/value_array.h"

#include "object_model/com_declarations.h"
#include "object_model/com_handle.h"

#include "kernel/task.h"

#include "core/list.h"
#include "core/listener_list.h"
#include "core/string.h"
#include "core/types.h"

namespace KMT
{
class COM_EVENT_QUEUE;
class COMMUNICATOR;

// The header every queued record starts with; its links are those of its bucket.
class COM_QUEUE_RECORD : public INTRUSIVE_LINK
{
public:
    enum KIND : i32
    {
        KIND_EVENT = 0,
        KIND_INTERFACE = 1,
        KIND_FENCE = 2,
    };
    COM_QUEUE_RECORD(i32 kind, i32 bucket) : _kind(kind), _bucket(bucket) {}
    ~COM_QUEUE_RECORD() override = default;
    COM_QUEUE_RECORD(const COM_QUEUE_RECORD&) = delete;
    COM_QUEUE_RECORD& operator=(const COM_QUEUE_RECORD&) = delete;
    virtual bool Deliver(COM_EVENT_QUEUE& queue) = 0;

    i32 _kind;
    i32 _bucket;
};

// A method call to a communicator.
class COM_EVENT : public COM_QUEUE_RECORD
{
public:
    COM_EVENT(const COM_HANDLE& target, i32 methodIndex, i32 bucket);
    bool Deliver(COM_EVENT_QUEUE& queue) override;

    COM_HANDLE _target;
    i32 _methodIndex;
    COM_ARGUMENT_PACK _arguments;
};

// A deferred script-interface event.
class INTERFACE_EVENT : public COM_QUEUE_RECORD
{
public:
    INTERFACE_EVENT(const SCRIPT_INTERFACE_ID& id, u64 source0, u64 source1, i32 eventId);
    bool Deliver(COM_EVENT_QUEUE& queue) override;

    SCRIPT_INTERFACE_ID _id;
    u64 _source[2];
    i32 _eventId;
    VALUE_ARRAY _arguments;
};

// Tells its listeners (the one-argument notification, with the fence) that everything queued
// before it was delivered.
class EVENT_FENCE : public COM_QUEUE_RECORD
{
public:
    EVENT_FENCE() : COM_QUEUE_RECORD(KIND_FENCE, 9) {}
    bool Deliver(COM_EVENT_QUEUE& queue) override;

    LISTENER_LIST _listeners;
};

class COM_EVENT_QUEUE
{
public:
    static constexpr i32 BUCKET_COUNT = 10;

    using BUCKET = INTRUSIVE_LIST<COM_QUEUE_RECORD>;

    // The script manager's start and shutdown (and tests).
    static COM_EVENT_QUEUE* Create();
    static void Destroy();
    static COM_EVENT_QUEUE* Get() { return s_instance; }

    // Null, creating nothing, when there is no queue; else the new event's argument pack.
    static COM_ARGUMENT_PACK* PostEvent(const COM_HANDLE& target, i32 methodIndex, i32 bucket);

    // Takes ownership; a bucket outside 0..9 is taken as 9.
    void Enqueue(COM_QUEUE_RECORD* record);
    COM_QUEUE_RECORD* PopFirst();
    void Drain();
    void SetEnabled(bool enabled);
    bool IsEnabled() const { return _enabled != 0; }

    void RemovePendingEvents(i32 bucket, const COM_HANDLE& handle);
    void RemovePendingEventsEverywhere(const COM_HANDLE& handle);
    void RemovePendingEventsByName(i32 bucket, const STRING& name);
    void RemovePendingKillEvents(i32 bucket, const COM_HANDLE& handle);
    void RemovePendingInterfaceEvents(i32 bucket, u64 source0, u64 source1);

    LISTENER_LIST& GetDrainedListeners() { return _drainedListeners; }
    COMMUNICATOR* GetCurrentRootController() const { return _currentRootController; }
    void SetCurrentRootController(COMMUNICATOR* controller) { _currentRootController = controller; }
    COM_QUEUE_RECORD* GetCurrentEvent() const { return _currentEvent; }
    const BUCKET& GetBucket(i32 index) const { return _buckets[index]; }
    u32 GetPendingCount() const;

private:
    COM_EVENT_QUEUE();
    ~COM_EVENT_QUEUE();
    COM_EVENT_QUEUE(const COM_EVENT_QUEUE&) = delete;
    COM_EVENT_QUEUE& operator=(const COM_EVENT_QUEUE&) = delete;

    static void* DrainCallback(void* owner, void*, void*, void*);
    template <typename MATCH> void RemoveMatching(i32 bucket, MATCH match);
    void Unlink(COM_QUEUE_RECORD* record);

    LISTENER_LIST _drainedListeners;
    u8 _enabled = 1;
    CALLBACK_TASK _drainTask;
    COMMUNICATOR* _currentRootController = nullptr;
    COM_QUEUE_RECORD* _currentEvent = nullptr;
    COM_QUEUE_RECORD* _cursor = nullptr;
    BUCKET* _buckets = nullptr;

    static COM_EVENT_QUEUE* s_instance;
};

// Calls method 77 of the class on the handle at once, then for a movie drops its KMR variable.
void CallOnDestroy(const COM_HANDLE& handle, COM_CLASS_DESCRIPTOR* descriptor);
} // namespace KMT

// Script-layer managers that start-up creates, each once: SCRIPT_MANAGER and GAME_MANAGER_LIST
// (holding nothing yet) and SCRIPT_INTERFACE_MANAGER, the registry of bound script interfaces.
#pragma once

#include "script/script_interface.h"

#include "core/array.h"
#include "core/types.h"

namespace KMT
{
class VALUE_ARRAY;

class SCRIPT_MANAGER
{
public:
    static constexpr u32 CLASS_ID = 4040;

    static SCRIPT_MANAGER* GetSingleton();
    static SCRIPT_MANAGER* Peek() { return s_instance; }
    static void Destroy();

private:
    static SCRIPT_MANAGER* s_instance;
};

// {interface; list of game managers}: created empty.
class GAME_MANAGER_LIST
{
public:
    static GAME_MANAGER_LIST* Create();
    static GAME_MANAGER_LIST* Get() { return s_instance; }
    static void Destroy();

    u32 GetCount() const { return _count; }

private:
    void* _head = nullptr;
    void* _tail = nullptr;
    u32 _count = 0;
    static GAME_MANAGER_LIST* s_instance;
};

// The registry of script interfaces by 128-bit id: 256 buckets chosen by the low byte of
// word0 xor word1, scanned on both words. No lock: registration, lookup and dispatch all run on
// the frame thread. The exit handler deletes it and clears the global.
class SCRIPT_INTERFACE_MANAGER
{
public:
    static constexpr u32 BUCKET_COUNT = 256;

    // The global manager with empty buckets, made when missing.
    static SCRIPT_INTERFACE_MANAGER* CreateInstance();
    // CreateInstance, entered in the named-manager registry when it is made.
    static SCRIPT_INTERFACE_MANAGER* Create();
    static SCRIPT_INTERFACE_MANAGER* Get() { return s_instance; }
    static void Destroy();

    // Moves the record to the id's bucket, making the manager when needed. A second record
    // under one id is kept too; lookups answer the first. Always true.
    static bool Register(SCRIPT_INTERFACE_REGISTRATION* record, const SCRIPT_INTERFACE_ID& id);
    // Takes the record out of its bucket (the bucket's last entry fills the gap); its id
    // becomes {0, 0}. Nothing for a record registered nowhere.
    static void Unregister(SCRIPT_INTERFACE_REGISTRATION* record);

    SCRIPT_INTERFACE_REGISTRATION* FindRecord(const SCRIPT_INTERFACE_ID& id) const
    {
        for (SCRIPT_INTERFACE_REGISTRATION* record : _buckets[BucketOf(id)])
            if (record->_id == id)
                return record;
        return nullptr;
    }
    // The interface owning the first record under the id; null when none.
    SCRIPT_INTERFACE* Find(const SCRIPT_INTERFACE_ID& id) const
    {
        const SCRIPT_INTERFACE_REGISTRATION* record = FindRecord(id);
        return record != nullptr ? record->_owner : nullptr;
    }

    // The record's dispatch at once; DISPATCH_UNKNOWN, telling nobody, when no record has the id.
    static i32 Dispatch(const SCRIPT_INTERFACE_ID& id, i32 eventId, VALUE_ARRAY& arguments);
    // Queues the event (bucket 0) with copies of the id, the source and the arguments; the
    // record is looked up again on delivery. Dropped when there is no event queue.
    static void PostEvent(const SCRIPT_INTERFACE_ID& id, i32 eventId, u64 source0, u64 source1,
                          const VALUE_ARRAY& arguments);

    u32 GetCount() const;
    static u32 BucketOf(const SCRIPT_INTERFACE_ID& id)
    {
        return static_cast<u32>((id._low ^ id._high) & (BUCKET_COUNT - 1));
    }

private:
    SCRIPT_INTERFACE_MANAGER() = default;
    // Records still registered are left with the id {0, 0}.
    ~SCRIPT_INTERFACE_MANAGER();
    SCRIPT_INTERFACE_MANAGER(const SCRIPT_INTERFACE_MANAGER&) = delete;
    SCRIPT_INTERFACE_MANAGER& operator=(const SCRIPT_INTERFACE_MANAGER&) = delete;

    ARRAY<SCRIPT_INTERFACE_REGISTRATION*> _buckets[BUCKET_COUNT];
    u32 _reserved[2] = {};
    static SCRIPT_INTERFACE_MANAGER* s_instance;
};
} // namespace KMT

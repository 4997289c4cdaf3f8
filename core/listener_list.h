// LISTENER_LIST and LISTENER: the change-notification pair, each side remembering the other;
// LOCKED_LISTENER_LIST guards a list with its owner's spin lock, CALLBACK_LISTENER forwards to a function.
#pragma once

#include "core/array.h"
#include "core/spin_lock.h"
#include "core/types.h"

#include <bit>

namespace KMT
{
class LISTENER_LIST;

// A notification argument: a pointer, an integer or a flag, widened to one machine word.
using LISTENER_ARG = u64;

// A float travels as its bit pattern, so NaN and -0 reach the listener unchanged.
inline LISTENER_ARG ListenerArgFromFloat(float value)
{
    return std::bit_cast<u32>(value);
}
inline float FloatFromListenerArg(LISTENER_ARG argument)
{
    return std::bit_cast<float>(static_cast<u32>(argument));
}

class LISTENER
{
public:
    LISTENER() = default;
    LISTENER(const LISTENER&) = delete;
    LISTENER& operator=(const LISTENER&) = delete;
    // Leaves every list it joined.
    virtual ~LISTENER();

    // Notification slots 1 to 5; each subject gives them their meaning. The core library sends
    // slot 3 with two arguments, slot 4 with one and slot 5 with none.
    virtual void Notify1(LISTENER_ARG a1, LISTENER_ARG a2, LISTENER_ARG a3) = 0;
    virtual void Notify2(LISTENER_ARG a1, LISTENER_ARG a2, LISTENER_ARG a3) = 0;
    virtual void Notify3(LISTENER_ARG a1, LISTENER_ARG a2, LISTENER_ARG a3) = 0;
    virtual void Notify4(LISTENER_ARG a1, LISTENER_ARG a2, LISTENER_ARG a3) = 0;
    virtual void Notify5(LISTENER_ARG a1, LISTENER_ARG a2, LISTENER_ARG a3) = 0;

    // Leaves every list it joined, most recently recorded first.
    void LeaveAllLists();
    // Joins every list the other listener is in (no duplicates).
    void CopyListsFrom(const LISTENER& other);

    // Records a list this listener joined; the list tests presence before calling.
    void AddOwnerList(LISTENER_LIST* list);
    // Forgets one record of the list (the first-list field first, else the further lists in order).
    void RemoveOwnerList(LISTENER_LIST* list);

    LISTENER_LIST* GetFirstList() const { return _firstList; }
    const ARRAY<LISTENER_LIST*>& GetFurtherLists() const { return _furtherLists; }
    // Number of list memberships recorded.
    u32 GetOwnerListCount() const { return (_firstList ? 1 : 0) + _furtherLists.GetCount(); }

private:
    LISTENER_LIST* _firstList = nullptr;
    ARRAY<LISTENER_LIST*> _furtherLists;
};

// One entry of a bucket: the listener and 8 zero bytes.
struct LISTENER_BUCKET_ENTRY
{
    LISTENER* _listener;
    u64 _reserved;
};

// Where a walk of the bucket table ends.
struct LISTENER_TABLE_POSITION
{
    void* _table;
    u32 _bucket;
    u32 _index;
};

// The table a list moves to once it would hold a twentieth listener.
struct LISTENER_BUCKET_TABLE
{
    static constexpr u32 BUCKET_COUNT = 64;

    i32 _total = 0;
    LISTENER_TABLE_POSITION _end = {this, 0xFFFFFFFFu, 0xFFFFFFFFu};
    ARRAY<LISTENER_BUCKET_ENTRY> _buckets[BUCKET_COUNT];
    i32 _bucketCount = BUCKET_COUNT;

    // Bits 8 to 13 of the listener's address.
    static u32 BucketOf(const LISTENER* listener)
    {
        return static_cast<u32>((reinterpret_cast<std::uintptr_t>(listener) >> 8) & 63);
    }
};

class LISTENER_LIST
{
public:
    // An array of more listeners than this moves to the bucket table on the next add.
    static constexpr u32 ARRAY_MODE_LIMIT = 19;

    LISTENER_LIST() = default;
    LISTENER_LIST(const LISTENER_LIST&) = delete;
    LISTENER_LIST& operator=(const LISTENER_LIST&) = delete;
    virtual ~LISTENER_LIST();

    // Adds unless present, recording the list in the listener.
    virtual void AddListener(LISTENER* listener);
    // Adds without the presence test and without ever switching to the table.
    virtual void AppendListener(LISTENER* listener);
    // Removes from both sides; nothing when absent.
    virtual void RemoveListener(LISTENER* listener);
    // Every listener forgets the list, in walk order; a table stays a table.
    virtual void RemoveAllListeners();

    void NotifyEach1(LISTENER_ARG argument);
    void NotifyEach2(LISTENER_ARG argument1, LISTENER_ARG argument2);
    void NotifyEach2Int(void* pointer, u32 value);
    void NotifyEach1Bool(bool value);
    void NotifyEach0();
    // Slot 2 with (sender, new value, old value): how values announce their changes.
    void NotifyEachValueChange(const void* sender, float newValue, float oldValue);
    // Slot 3 with (sender, flag as one byte).
    void NotifyEachWithFlag(const void* sender, bool flag);

    bool Contains(const LISTENER* listener) const;
    u32 GetListenerCount() const;
    bool HasBucketTable() const { return _table != nullptr; }
    const ARRAY<LISTENER*>& GetArray() const { return _listeners; }
    const LISTENER_BUCKET_TABLE* GetBucketTable() const { return _table; }

    // Calls visit(listener) for each listener in walk order: most recently added first, or
    // from the last entry of the highest non-empty bucket down. A listener may leave the
    // list from inside its call; the walk goes on with the entry before it.
    template <typename VISIT> void ForEachListener(VISIT visit)
    {
        if (!_table)
        {
            WalkArray(_listeners, visit, [](LISTENER* entry) { return entry; });
            return;
        }
        if (_table->_total == 0)
            return;
        for (u32 bucket = LISTENER_BUCKET_TABLE::BUCKET_COUNT; bucket > 0;)
        {
            --bucket;
            // A listener may delete the table's owner only by ending the walk: the table is
            // read afresh for each bucket.
            WalkArray(_table->_buckets[bucket], visit,
                      [](const LISTENER_BUCKET_ENTRY& entry) { return entry._listener; });
        }
    }

private:
    template <typename ENTRY, typename VISIT, typename GET>
    static void WalkArray(ARRAY<ENTRY>& array, VISIT& visit, GET get)
    {
        u32 index = array.GetCount();
        while (index > 0)
        {
            --index;
            LISTENER* const visited = get(array[index]);
            visit(visited);
            const u32 count = array.GetCount();
            if (index < count && get(array[index]) == visited)
                continue;
            // The call changed the array: go on below the visited listener if it is still there,
            // else below the place it held (clamped to what is left).
            u32 resume = index < count ? index : count;
            for (u32 j = resume; j > 0;)
            {
                --j;
                if (get(array[j]) == visited)
                {
                    resume = j;
                    break;
                }
            }
            index = resume;
        }
    }

    void SwitchToTable(LISTENER* listener);
    void AddToTable(LISTENER* listener);

    ARRAY<LISTENER*> _listeners;
    LISTENER_BUCKET_TABLE* _table = nullptr;
};

// A list shared between threads: its owner's recursive spin lock follows it and guards every
// change and every notification.
class LOCKED_LISTENER_LIST : public LISTENER_LIST
{
public:
    void AddListener(LISTENER* listener) override;
    void AppendListener(LISTENER* listener) override;
    void RemoveListener(LISTENER* listener) override;
    void RemoveAllListeners() override;
    ~LOCKED_LISTENER_LIST() override;

    void NotifyEach0();
    void NotifyEach1(LISTENER_ARG argument);
    void NotifyEachValueChange(const void* sender, float newValue, float oldValue);
    void NotifyEachWithFlag(const void* sender, bool flag);

    SPIN_LOCK& GetLock() { return _lock; }

private:
    SPIN_LOCK _lock;
};

// A listener whose every notification calls one stored function with the stored owner (moved by a
// byte offset, for a member that needs a this-adjustment) and the notification's three arguments,
// so any notification reaches a member of another object.
class CALLBACK_LISTENER : public LISTENER
{
public:
    using FUNCTION = void (*)(void* owner, LISTENER_ARG a1, LISTENER_ARG a2, LISTENER_ARG a3);

    CALLBACK_LISTENER() = default;
    CALLBACK_LISTENER(void* owner, FUNCTION function, i32 offset = 0)
        : _owner(owner), _function(function), _offset(offset)
    {
    }

    void Bind(void* owner, FUNCTION function, i32 offset = 0)
    {
        _owner = owner;
        _function = function;
        _offset = offset;
    }
    bool IsBound() const { return _owner != nullptr && _function != nullptr; }

    void Call(LISTENER_ARG a1, LISTENER_ARG a2, LISTENER_ARG a3) const
    {
        // An unbound listener has nothing to reach.
        if (IsBound())
            _function(static_cast<char*>(_owner) + _offset, a1, a2, a3);
    }

    void Notify1(LISTENER_ARG a1, LISTENER_ARG a2, LISTENER_ARG a3) override { Call(a1, a2, a3); }
    void Notify2(LISTENER_ARG a1, LISTENER_ARG a2, LISTENER_ARG a3) override { Call(a1, a2, a3); }
    void Notify3(LISTENER_ARG a1, LISTENER_ARG a2, LISTENER_ARG a3) override { Call(a1, a2, a3); }
    void Notify4(LISTENER_ARG a1, LISTENER_ARG a2, LISTENER_ARG a3) override { Call(a1, a2, a3); }
    void Notify5(LISTENER_ARG a1, LISTENER_ARG a2, LISTENER_ARG a3) override { Call(a1, a2, a3); }

private:
    void* _owner = nullptr;
    FUNCTION _function = nullptr;
    i32 _offset = 0;
};
} // namespace KMT

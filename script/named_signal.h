// NAMED_SIGNAL_TABLE: signals reached by the CRC-32 of a message name, made on first use and
// deleted once nobody listens to them or holds them; SIGNAL_LISTENER is what subscribers link in.
#pragma once

#include "core/list.h"
#include "core/spin_lock.h"
#include "core/string.h"
#include "core/types.h"

#include <atomic>

namespace KMT
{
// Owned by its subscriber; linked into at most one signal at a time.
class SIGNAL_LISTENER : public INTRUSIVE_LINK
{
public:
    // The signal's hash, the emitted argument and the sender, on the emitting thread with the
    // signal's lock held.
    virtual void OnSignal(u32 hash, void* argument, void* sender) = 0;
};

class NAMED_SIGNAL : public INTRUSIVE_LINK
{
public:
    NAMED_SIGNAL(const STRING& name, u32 hash) : _name(name), _hash(hash) {}
    // Remaining listeners are unlinked, not deleted.
    ~NAMED_SIGNAL() override;
    NAMED_SIGNAL(const NAMED_SIGNAL&) = delete;
    NAMED_SIGNAL& operator=(const NAMED_SIGNAL&) = delete;

    // Appends unless the listener is already connected here.
    void AddListener(SIGNAL_LISTENER* listener);
    // Unlinks without deleting; nothing when it is not connected here. An Emit in progress
    // goes on past it, so a listener may remove itself or any other from inside OnSignal.
    void RemoveListener(SIGNAL_LISTENER* listener);
    // Listeners in connection order; the lock is held throughout and is recursive, so a listener
    // may emit, connect or disconnect on this signal. One connected meanwhile is told by this walk
    // unless it was made from the last listener's call.
    void Emit(void* argument, void* sender);
    // Held (a use counted) or listened to.
    bool IsInUse() const
    {
        return _useCount.load(std::memory_order_acquire) > 0 ||
               _listenerCount.load(std::memory_order_acquire) > 0;
    }

    const STRING& GetName() const { return _name; }
    u32 GetHash() const { return _hash; }
    u32 GetUseCount() const { return _useCount.load(std::memory_order_acquire); }
    u32 GetListenerCount() const { return _listenerCount.load(std::memory_order_acquire); }

private:
    friend class NAMED_SIGNAL_TABLE;
    using LISTENERS = INTRUSIVE_LIST<SIGNAL_LISTENER>;

    // One per Emit running on this signal (nested emits chain outward), so removals keep it valid.
    struct EMIT_CURSOR
    {
        SIGNAL_LISTENER* _next;
        EMIT_CURSOR* _outer;
        bool _moved;
    };

    STRING _name;
    u32 _hash;
    SPIN_LOCK _lock;
    LISTENERS _listeners;
    EMIT_CURSOR* _cursors = nullptr;
    // Changed only under the table lock.
    std::atomic<u32> _useCount{0};
    // The listener list's count, readable under the table lock without the node lock.
    std::atomic<u32> _listenerCount{0};
};

// Member of its owner. Lock order: a node's lock may be held when the table lock is taken, never
// the reverse (listeners called by Emit connect and disconnect).
class NAMED_SIGNAL_TABLE
{
public:
    NAMED_SIGNAL_TABLE() = default;
    // Deletes the nodes still in the table unless it does not own them.
    virtual ~NAMED_SIGNAL_TABLE();
    NAMED_SIGNAL_TABLE(const NAMED_SIGNAL_TABLE&) = delete;
    NAMED_SIGNAL_TABLE& operator=(const NAMED_SIGNAL_TABLE&) = delete;

    // The node of the hash, made when missing; null when its name and the given one are both
    // non-empty and differ. Counts no use: the node stays only while someone holds or hears it.
    NAMED_SIGNAL* FindOrCreate(const STRING& name, u32 hash);
    // FindOrCreate by the name's CRC-32 with one use counted: give it back with ReleaseNode.
    NAMED_SIGNAL* Find(const STRING& name);
    // Never creates and counts no use: for a sender whose own listener keeps the node alive.
    NAMED_SIGNAL* FindByHash(u32 hash);
    // Answers the name's hash, even when a colliding name left nothing connected.
    u32 Connect(const STRING& name, SIGNAL_LISTENER* listener);
    // By the name's hash only; the node goes when nobody holds or hears it any more.
    void Disconnect(const STRING& name, SIGNAL_LISTENER* listener);
    // Gives back the use Find counted and, when the node is then out of use, unlinks and deletes it.
    void ReleaseNode(NAMED_SIGNAL* node);

    void SetNotOwning(bool notOwning) { _notOwning = notOwning; }
    u32 GetCount();

private:
    NAMED_SIGNAL* FindLocked(u32 hash) const;
    // Under the table lock: the node of the hash (made when missing), null on a collision.
    NAMED_SIGNAL* LookupLocked(const STRING& name, u32 hash);

    SPIN_LOCK _lock;
    INTRUSIVE_LIST<NAMED_SIGNAL> _nodes;
    bool _notOwning = false;
};
} // namespace KMT

// Named signals: the node list under the table lock, each node's listeners under its own lock,
// use counts changed only under the table lock so that a release never deletes a node another
// thread has just found.
#include "script/named_signal.h"

#include "core/hash.h"

#include <cstring>

namespace KMT
{
namespace
{
bool IsEmptySignalName(const STRING& name)
{
    return name.GetLength() == 0 || name.GetData()[0] == 0;
}

bool SameSignalName(const STRING& a, const STRING& b)
{
    return a.GetLength() == b.GetLength() &&
           std::memcmp(a.GetData(), b.GetData(), static_cast<size_t>(a.GetLength())) == 0;
}
} // namespace

NAMED_SIGNAL::~NAMED_SIGNAL()
{
    _listeners.UnlinkAll();
}

void NAMED_SIGNAL::AddListener(SIGNAL_LISTENER* listener)
{
    if (listener == nullptr)
        return;
    SPIN_LOCK_SCOPE scope(_lock);
    if (_listeners.Contains(listener))
        return;
    _listeners.PushBack(listener);
    _listenerCount.store(static_cast<u32>(_listeners.GetCount()), std::memory_order_release);
}

void NAMED_SIGNAL::RemoveListener(SIGNAL_LISTENER* listener)
{
    if (listener == nullptr)
        return;
    SPIN_LOCK_SCOPE scope(_lock);
    if (!_listeners.Contains(listener))
        return;
    for (EMIT_CURSOR* cursor = _cursors; cursor != nullptr; cursor = cursor->_outer)
        if (cursor->_next == listener)
        {
            cursor->_next = LISTENERS::Next(listener);
            cursor->_moved = true;
        }
    _listeners.Unlink(listener);
    _listenerCount.store(static_cast<u32>(_listeners.GetCount()), std::memory_order_release);
}

void NAMED_SIGNAL::Emit(void* argument, void* sender)
{
    SPIN_LOCK_SCOPE scope(_lock);
    const u32 hash = _hash;
    EMIT_CURSOR cursor{nullptr, _cursors, false};
    _cursors = &cursor;
    SIGNAL_LISTENER* next = _listeners.GetHead();
    while (next != nullptr)
    {
        SIGNAL_LISTENER* const listener = next;
        next = LISTENERS::Next(listener);
        cursor._next = next;
        listener->OnSignal(hash, argument, sender);
        // The successor is read from the cursor only when a removal moved it: the walk's usual
        // path keeps it in a register.
        if (cursor._moved)
        {
            next = cursor._next;
            cursor._moved = false;
        }
    }
    _cursors = cursor._outer;
}

NAMED_SIGNAL_TABLE::~NAMED_SIGNAL_TABLE()
{
    if (!_notOwning)
        _nodes.DeleteAll();
}

NAMED_SIGNAL* NAMED_SIGNAL_TABLE::FindLocked(u32 hash) const
{
    for (NAMED_SIGNAL* node = _nodes.GetHead(); node != nullptr;
         node = INTRUSIVE_LIST<NAMED_SIGNAL>::Next(node))
        if (node->_hash == hash)
            return node;
    return nullptr;
}

NAMED_SIGNAL* NAMED_SIGNAL_TABLE::LookupLocked(const STRING& name, u32 hash)
{
    NAMED_SIGNAL* node = FindLocked(hash);
    if (node != nullptr)
    {
        // One node per hash: a second non-empty name with the same CRC-32 reaches nothing.
        if (!IsEmptySignalName(name) && !IsEmptySignalName(node->_name) && !SameSignalName(name, node->_name))
            return nullptr;
        return node;
    }
    node = new NAMED_SIGNAL(name, hash);
    _nodes.PushBack(node);
    return node;
}

NAMED_SIGNAL* NAMED_SIGNAL_TABLE::FindOrCreate(const STRING& name, u32 hash)
{
    SPIN_LOCK_SCOPE scope(_lock);
    return LookupLocked(name, hash);
}

NAMED_SIGNAL* NAMED_SIGNAL_TABLE::Find(const STRING& name)
{
    SPIN_LOCK_SCOPE scope(_lock);
    NAMED_SIGNAL* node = LookupLocked(name, StringCrc32(name));
    if (node != nullptr)
        node->_useCount.fetch_add(1, std::memory_order_relaxed);
    return node;
}

NAMED_SIGNAL* NAMED_SIGNAL_TABLE::FindByHash(u32 hash)
{
    SPIN_LOCK_SCOPE scope(_lock);
    return FindLocked(hash);
}

u32 NAMED_SIGNAL_TABLE::Connect(const STRING& name, SIGNAL_LISTENER* listener)
{
    const u32 hash = StringCrc32(name);
    // The use held across AddListener keeps a racing release from deleting the node.
    NAMED_SIGNAL* node = Find(name);
    if (node != nullptr)
    {
        node->AddListener(listener);
        ReleaseNode(node);
    }
    return hash;
}

void NAMED_SIGNAL_TABLE::Disconnect(const STRING& name, SIGNAL_LISTENER* listener)
{
    NAMED_SIGNAL* node = nullptr;
    {
        SPIN_LOCK_SCOPE scope(_lock);
        node = FindLocked(StringCrc32(name));
        if (node == nullptr)
            return;
        node->_useCount.fetch_add(1, std::memory_order_relaxed);
    }
    node->RemoveListener(listener);
    ReleaseNode(node);
}

void NAMED_SIGNAL_TABLE::ReleaseNode(NAMED_SIGNAL* node)
{
    if (node == nullptr)
        return;
    NAMED_SIGNAL* gone = nullptr;
    {
        SPIN_LOCK_SCOPE scope(_lock);
        if (node->_useCount.load(std::memory_order_relaxed) > 0)
            node->_useCount.fetch_sub(1, std::memory_order_relaxed);
        // Tested again here: no use can be taken without this lock, and adding a listener
        // needs one, so an idle node cannot come back to life once unlinked.
        if (!node->IsInUse())
            gone = _nodes.Unlink(node);
    }
    delete gone;
}

u32 NAMED_SIGNAL_TABLE::GetCount()
{
    SPIN_LOCK_SCOPE scope(_lock);
    return static_cast<u32>(_nodes.GetCount());
}
} // namespace KMT

// VALUE_TREE_NODE: a node that pushes one value down a tree of nodes under its owner-thread lock.
#pragma once

#include "core/array.h"
#include "core/spin_lock.h"
#include "core/types.h"

#include <atomic>

namespace KMT
{
class VALUE_TREE_NODE
{
public:
    VALUE_TREE_NODE() = default;
    VALUE_TREE_NODE(const VALUE_TREE_NODE&) = delete;
    VALUE_TREE_NODE& operator=(const VALUE_TREE_NODE&) = delete;
    // The children are not owned.
    virtual ~VALUE_TREE_NODE() = default;

    // Stores the value, then under the node's lock sets it on every child in order; answers the
    // lock's remaining recursion count.
    virtual u32 SetValue(float value);

    float GetValue() const { return _value.load(std::memory_order_relaxed); }
    // Children are added and removed under the lock, so a running SetValue sees a whole list.
    void AddChild(VALUE_TREE_NODE* child);
    void RemoveChild(VALUE_TREE_NODE* child);
    u32 GetChildCount() const { return _children.GetCount(); }

protected:
    std::atomic<float> _value{0.f};
    ARRAY<VALUE_TREE_NODE*> _children;
    SPIN_LOCK _lock;
};
} // namespace KMT

// VALUE_TREE_NODE: value propagation down the tree.
#include "kernel/io/value_tree_node.h"

namespace KMT
{
u32 VALUE_TREE_NODE::SetValue(float value)
{
    _value.store(value, std::memory_order_relaxed);
    _lock.Lock();
    for (u32 i = 0; i < _children.GetCount(); ++i)
        _children[i]->SetValue(value);
    // Read before unlocking: once free, the count belongs to whichever thread takes the lock.
    const u32 remaining = _lock.GetRecursionCount() - 1;
    _lock.Unlock();
    return remaining;
}

void VALUE_TREE_NODE::AddChild(VALUE_TREE_NODE* child)
{
    SPIN_LOCK_SCOPE scope(_lock);
    _children.PushBack(child);
}

void VALUE_TREE_NODE::RemoveChild(VALUE_TREE_NODE* child)
{
    SPIN_LOCK_SCOPE scope(_lock);
    _children.RemoveValue(child);
}
} // namespace KMT

// NODE_POOL's lock-free free list and the slot pools' alternating allocation flag.
#include "core/object_pool.h"

namespace KMT
{
namespace
{
std::atomic<u8> g_slotPoolFlag{0};

void** LinkOf(void* node)
{
    return static_cast<void**>(node);
}

// Reads the link of a node another thread may have popped and be writing to; a stale value is
// harmless because the change count makes the following compare-and-swap fail.
__attribute__((noinline, no_sanitize("thread"))) void* ReadLinkSpeculative(void* node)
{
    return __atomic_load_n(LinkOf(node), __ATOMIC_RELAXED);
}
} // namespace

u8 NextSlotPoolFlag()
{
    return static_cast<u8>(g_slotPoolFlag.fetch_xor(1, std::memory_order_relaxed) ^ 1);
}

NODE_POOL::NODE_POOL(u32 nodeSize) : _nodeSize(nodeSize < 8 ? 8 : (nodeSize + 7) & ~7u) {}

void* NODE_POOL::Pop()
{
    u64 head = _head.load(std::memory_order_acquire);
    while (head & ADDRESS_MASK)
    {
        void* node = reinterpret_cast<void*>(head & ADDRESS_MASK);
        void* next = ReadLinkSpeculative(node);
        const u64 replacement = ((head & ~ADDRESS_MASK) + TAG_UNIT) | reinterpret_cast<u64>(next);
        if (_head.compare_exchange_weak(head, replacement, std::memory_order_acquire,
                                        std::memory_order_acquire))
            return node;
    }

    // Empty: a fresh block of 64 nodes, followed by the link to the previous block.
    const u32 nodesBytes = _nodeSize * NODES_PER_BLOCK;
    u8* block = static_cast<u8*>(MEM::Allocate(nodesBytes + sizeof(void*)));
    void** blockLink = reinterpret_cast<void**>(block + nodesBytes);
    void* previousBlock = _blocks.load(std::memory_order_relaxed);
    do
        *blockLink = previousBlock;
    while (!_blocks.compare_exchange_weak(previousBlock, block, std::memory_order_release,
                                          std::memory_order_relaxed));
    _blockCount.fetch_add(1, std::memory_order_relaxed);

    for (u32 i = 1; i + 1 < NODES_PER_BLOCK; ++i)
        *LinkOf(block + i * _nodeSize) = block + (i + 1) * _nodeSize;
    PushChain(block + _nodeSize, block + (NODES_PER_BLOCK - 1) * _nodeSize);
    return block;
}

void NODE_POOL::Push(void* node)
{
    PushChain(node, node);
}

void NODE_POOL::PushChain(void* first, void* last)
{
    u64 head = _head.load(std::memory_order_relaxed);
    u64 replacement;
    do
    {
        __atomic_store_n(LinkOf(last), reinterpret_cast<void*>(head & ADDRESS_MASK), __ATOMIC_RELAXED);
        replacement = ((head & ~ADDRESS_MASK) + TAG_UNIT) | reinterpret_cast<u64>(first);
    } while (!_head.compare_exchange_weak(head, replacement, std::memory_order_release,
                                          std::memory_order_relaxed));
}
} // namespace KMT

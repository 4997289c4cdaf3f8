// Object pools: the lock-free NODE_POOL handing out fixed-size nodes in blocks of 64, and the locked
// SLOT_POOL of N slots with its index of slots in use, grouped by owner key in a SLOT_POOL_SET.
#pragma once

#include "core/array.h"
#include "core/mem.h"
#include "core/spin_lock.h"
#include "core/types.h"

#include <atomic>
#include <new>

namespace KMT
{
// A free list of fixed-size nodes; a free node's first 8 bytes link to the next free node.
// Blocks are kept for the life of the process: a block ends with a link to the previous block.
class NODE_POOL
{
public:
    static constexpr u32 NODES_PER_BLOCK = 64;

    explicit NODE_POOL(u32 nodeSize);
    NODE_POOL(const NODE_POOL&) = delete;
    NODE_POOL& operator=(const NODE_POOL&) = delete;

    // A node from the free list, or from a fresh block of 64 when the list is empty.
    void* Pop();
    // Gives a node back to the free list.
    void Push(void* node);

    u32 GetNodeSize() const { return _nodeSize; }
    u32 GetBlockCount() const { return _blockCount.load(std::memory_order_relaxed); }

private:
    // The head word carries a 16-bit change count above the 48-bit address, so a node popped and
    // pushed back between another thread's read and its compare-and-swap cannot be mistaken.
    static constexpr u64 ADDRESS_MASK = (1ull << 48) - 1;
    static constexpr u64 TAG_UNIT = 1ull << 48;

    void PushChain(void* first, void* last);

    const u32 _nodeSize;
    std::atomic<u64> _head{0};
    std::atomic<void*> _blocks{nullptr};
    std::atomic<u32> _blockCount{0};
};

// Side record stamped on every allocated slot.
struct SLOT_SIDE_RECORD
{
    float _weight;
    u8 _zero[8];
    u16 _marker;
    u8 _flag;
    u8 _padding[33];
};
static_assert(sizeof(SLOT_SIDE_RECORD) == 48);

// The flag that alternates from one slot allocation to the next across all pools.
u8 NextSlotPoolFlag();

// The interface the set talks to: slot 1 Allocate, slot 2 Free.
class SLOT_POOL_ABC
{
public:
    virtual ~SLOT_POOL_ABC() = default;
    // A free slot and its side record, or false when every slot is in use.
    virtual bool Allocate(void** slot, SLOT_SIDE_RECORD** side) = 0;
    // False when the slot is not one of this pool's slots in use; empty tells whether none is left.
    virtual bool Free(void* slot, bool& empty) = 0;
};

template <typename T, u32 N> class SLOT_POOL : public SLOT_POOL_ABC
{
    static_assert(N > 0 && N <= 65536, "slot indexes are 16 bits");

public:
    static constexpr u32 SLOT_SIZE = (sizeof(T) + 15) & ~15u;
    static constexpr u32 BLOCK_SIZE = SLOT_SIZE * N;

    SLOT_POOL()
    {
        _slots = static_cast<u8*>(MEM::AllocateAligned(128, BLOCK_SIZE));
        _sideRecords = static_cast<SLOT_SIDE_RECORD*>(MEM::AllocateAligned(16, N * sizeof(SLOT_SIDE_RECORD)));
        _index = static_cast<u16*>(MEM::AllocateAligned(128, N * sizeof(u16)));
        // Slot k stores the offset of slot k + 1; the last stores 0 (offsets modulo the block).
        for (u32 k = 0; k < N; ++k)
            StoreOffset(_slots + k * SLOT_SIZE, (k + 1 < N) ? (k + 1) * SLOT_SIZE : 0);
        _freeHead = _slots;
    }
    ~SLOT_POOL() override
    {
        for (u32 i = 0; i < _used; ++i)
            reinterpret_cast<T*>(_slots + _index[i] * SLOT_SIZE)->~T();
        MEM::FreeAligned(_index);
        MEM::FreeAligned(_sideRecords);
        MEM::FreeAligned(_slots);
    }
    SLOT_POOL(const SLOT_POOL&) = delete;
    SLOT_POOL& operator=(const SLOT_POOL&) = delete;

    bool Allocate(void** slot, SLOT_SIDE_RECORD** side) override
    {
        _lock.LockWrite();
        if (_used == N)
        {
            _lock.UnlockWrite();
            return false;
        }
        u8* taken = _freeHead;
        _freeHead = _slots + LoadOffset(taken);
        const u32 index = static_cast<u32>(taken - _slots) / SLOT_SIZE;
        _index[_used++] = static_cast<u16>(index);
        new (taken) T();
        SLOT_SIDE_RECORD* record = _sideRecords + index;
        *record = SLOT_SIDE_RECORD{};
        record->_weight = -1.0f;
        record->_marker = 0xFFFF;
        record->_flag = NextSlotPoolFlag();
        _lock.UnlockWrite();
        *slot = taken;
        if (side)
            *side = record;
        return true;
    }

    bool Free(void* slot, bool& empty) override
    {
        u8* const bytes = static_cast<u8*>(slot);
        if (bytes < _slots || bytes >= _slots + BLOCK_SIZE)
            return false;
        const u32 offset = static_cast<u32>(bytes - _slots);
        if (offset % SLOT_SIZE)
            return false;
        const u16 index = static_cast<u16>(offset / SLOT_SIZE);
        _lock.LockWrite();
        // A slot that is not in use would corrupt the free chain: refuse it.
        u32 position = 0;
        while (position < _used && _index[position] != index)
            ++position;
        if (position == _used)
        {
            _lock.UnlockWrite();
            return false;
        }
        _index[position] = _index[_used - 1];
        --_used;
        reinterpret_cast<T*>(bytes)->~T();
        StoreOffset(bytes, static_cast<u32>(_freeHead - _slots));
        _freeHead = bytes;
        empty = _used == 0;
        _lock.UnlockWrite();
        return true;
    }

    bool Owns(const void* slot) const
    {
        const u8* bytes = static_cast<const u8*>(slot);
        return bytes >= _slots && bytes < _slots + BLOCK_SIZE;
    }
    u32 GetCapacity() const { return N; }
    u32 GetUsedCount() const { return _used; }
    // The slots in use: the first GetUsedCount() entries.
    const u16* GetIndexList() const { return _index; }
    T* GetSlot(u32 index) { return reinterpret_cast<T*>(_slots + index * SLOT_SIZE); }

private:
    static void StoreOffset(u8* slot, u32 offset) { *reinterpret_cast<u32*>(slot) = offset; }
    static u32 LoadOffset(const u8* slot) { return *reinterpret_cast<const u32*>(slot) % BLOCK_SIZE; }

    RW_SPIN_LOCK _lock;
    u8* _slots = nullptr;
    SLOT_SIDE_RECORD* _sideRecords = nullptr;
    u16* _index = nullptr;
    u8* _freeHead = nullptr;
    u32 _used = 0;
};

// Pools of one instantiation grouped by owner key; a key whose pools are all full gets a new one.
template <typename T, u32 N> class SLOT_POOL_SET
{
public:
    using POOL = SLOT_POOL<T, N>;

    struct ENTRY
    {
        POOL* _pool;
        u64 _ownerKey;
    };

    SLOT_POOL_SET() = default;
    SLOT_POOL_SET(const SLOT_POOL_SET&) = delete;
    SLOT_POOL_SET& operator=(const SLOT_POOL_SET&) = delete;
    virtual ~SLOT_POOL_SET()
    {
        for (ENTRY& entry : _pools)
            delete entry._pool;
    }

    // A slot from the first of the key's pools that has one, or from a new pool for the key.
    virtual void* Allocate(u64 ownerKey, SLOT_SIDE_RECORD** side)
    {
        SpinAcquireFlag(_lock);
        _handedOut.fetch_add(1, std::memory_order_relaxed);
        void* slot = nullptr;
        for (ENTRY& entry : _pools)
        {
            if (entry._ownerKey == ownerKey && entry._pool->Allocate(&slot, side))
            {
                SpinReleaseFlag(_lock);
                return slot;
            }
        }
        POOL* pool = new POOL();
        pool->Allocate(&slot, side);
        _pools.PushBack(ENTRY{pool, ownerKey});
        SpinReleaseFlag(_lock);
        return slot;
    }

    // Gives a slot back to the key's pool that holds it; false when none does. Empty pools stay.
    virtual bool Free(u64 ownerKey, void* slot)
    {
        SpinAcquireFlag(_lock);
        bool freed = false;
        for (ENTRY& entry : _pools)
        {
            bool empty = false;
            if (entry._ownerKey == ownerKey && entry._pool->Owns(slot))
            {
                freed = entry._pool->Free(slot, empty);
                break;
            }
        }
        if (freed)
            _handedOut.fetch_sub(1, std::memory_order_relaxed);
        SpinReleaseFlag(_lock);
        return freed;
    }

    i32 GetHandedOutCount() const { return _handedOut.load(std::memory_order_relaxed); }
    u32 GetPoolCount()
    {
        SpinAcquireFlag(_lock);
        const u32 count = _pools.GetCount();
        SpinReleaseFlag(_lock);
        return count;
    }

private:
    std::atomic<i32> _handedOut{0};
    SPIN_FLAG _lock;
    ARRAY<ENTRY> _pools;
};
} // namespace KMT

// THREAD_CACHE_TABLE: one private object per thread and purpose. Each thread owns a row, each
// purpose claims a slot number; the cell (row, slot) holds that thread's object, read unlocked.
#pragma once

#include "core/array.h"
#include "core/mem.h"
#include "core/spin_lock.h"
#include "core/types.h"

#include <atomic>

namespace KMT
{
// A cached object: destroyed through its virtual destructor and freed through MEM.
class THREAD_CACHE_ENTRY
{
public:
    virtual ~THREAD_CACHE_ENTRY() = default;
};

// The holder users store: destroying it destroys and frees its payload.
template <typename T> class THREAD_CACHE_HOLDER final : public THREAD_CACHE_ENTRY
{
public:
    explicit THREAD_CACHE_HOLDER(T* payload) : _payload(payload) {}
    ~THREAD_CACHE_HOLDER() override { delete _payload; }
    THREAD_CACHE_HOLDER(const THREAD_CACHE_HOLDER&) = delete;
    THREAD_CACHE_HOLDER& operator=(const THREAD_CACHE_HOLDER&) = delete;

    T* GetPayload() const { return _payload; }

private:
    T* _payload;
};

class THREAD_CACHE_TABLE
{
public:
    static constexpr u32 ROW_COUNT = 256;
    static constexpr u32 SLOT_COUNT = 256;
    // Stored in a user's cell when all slot numbers are taken; lookups in it answer null.
    static constexpr u32 INVALID_SLOT = 0xFFFFFFFFu;
    static constexpr i32 NO_ROW = -1;

    // Claims the lowest free slot number into *cell (INVALID_SLOT when none is free).
    u32* ClaimSlot(u32* cell);
    // Destroys every thread's object in the cell's slot and frees the number.
    void ReleaseSlot(const u32* cell);
    // Gives *row the lowest free row when it has none; false when all rows are taken.
    bool AttachRow(i32& row);
    // Frees the row and destroys its objects; *row becomes NO_ROW.
    void DetachRow(i32& row);

    THREAD_CACHE_ENTRY* GetEntry(i32 row, u32 slot) const
    {
        return _entries[row][slot].load(std::memory_order_acquire);
    }
    void SetEntry(i32 row, u32 slot, THREAD_CACHE_ENTRY* entry)
    {
        _entries[row][slot].store(entry, std::memory_order_release);
    }
    // Appends every row's object of the slot, in row order. Takes no lock: the caller makes
    // sure no thread changes the slot's cells meanwhile.
    void Collect(u32 slot, ARRAY<THREAD_CACHE_ENTRY*>& entries) const;

    bool IsRowInUse(u32 row) const { return _rowInUse[row] != 0; }
    bool IsSlotInUse(u32 slot) const { return _slotInUse[slot] != 0; }

private:
    SPIN_FLAG _lock;
    u8 _rowInUse[ROW_COUNT] = {};
    u8 _slotInUse[SLOT_COUNT] = {};
    std::atomic<THREAD_CACHE_ENTRY*> _entries[ROW_COUNT][SLOT_COUNT] = {};
};

// The calling thread's row in MEM's table, NO_ROW until it attaches.
extern thread_local constinit i32 t_threadCacheRow;

// The operations over MEM's table and the calling thread's row.
u32* ClaimThreadCacheSlot(u32* cell);
void ReleaseThreadCacheSlot(u32* cell);
// The calling thread's row (attaching it when needed), or NO_ROW when none can be had.
i32 AttachThreadCacheRow();
void DetachThreadCacheRow();
void CollectThreadCacheEntries(u32 slot, ARRAY<THREAD_CACHE_ENTRY*>& entries);

// The calling thread's payload in a slot, created (default-constructed) on first use; null when
// the slot number is invalid or the thread has no row.
template <typename T> T* GetThreadCacheEntry(u32 slot)
{
    THREAD_CACHE_TABLE* table = MEM::Get()->ThreadCacheTable();
    const i32 row = AttachThreadCacheRow();
    if (table == nullptr || row == THREAD_CACHE_TABLE::NO_ROW || slot >= THREAD_CACHE_TABLE::SLOT_COUNT)
        return nullptr;
    if (THREAD_CACHE_ENTRY* entry = table->GetEntry(row, slot))
        return static_cast<THREAD_CACHE_HOLDER<T>*>(entry)->GetPayload();
    T* payload = new T();
    table->SetEntry(row, slot, new THREAD_CACHE_HOLDER<T>(payload));
    return payload;
}
} // namespace KMT

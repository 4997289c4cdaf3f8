// The per-thread cache table: claiming and releasing slot numbers and rows under its spin flag.
#include "core/thread_cache_table.h"

namespace KMT
{
thread_local constinit i32 t_threadCacheRow = THREAD_CACHE_TABLE::NO_ROW;

u32* THREAD_CACHE_TABLE::ClaimSlot(u32* cell)
{
    u32 slot = INVALID_SLOT;
    SpinAcquireFlag(_lock);
    for (u32 s = 0; s < SLOT_COUNT; ++s)
    {
        if (_slotInUse[s] == 0)
        {
            _slotInUse[s] = 1;
            slot = s;
            break;
        }
    }
    SpinReleaseFlag(_lock);
    if (slot != INVALID_SLOT)
    {
        // Nobody uses a freshly claimed number yet: the column is cleared outside the lock.
        for (u32 r = 0; r < ROW_COUNT; ++r)
            _entries[r][slot].store(nullptr, std::memory_order_relaxed);
    }
    *cell = slot;
    return cell;
}

void THREAD_CACHE_TABLE::ReleaseSlot(const u32* cell)
{
    const u32 slot = *cell;
    if (slot >= SLOT_COUNT)
        return;
    SpinAcquireFlag(_lock);
    if (_slotInUse[slot] != 0)
    {
        for (u32 r = 0; r < ROW_COUNT; ++r)
        {
            if (THREAD_CACHE_ENTRY* entry = _entries[r][slot].load(std::memory_order_acquire))
            {
                delete entry;
                _entries[r][slot].store(nullptr, std::memory_order_release);
            }
        }
        _slotInUse[slot] = 0;
    }
    SpinReleaseFlag(_lock);
}

bool THREAD_CACHE_TABLE::AttachRow(i32& row)
{
    if (row != NO_ROW)
        return true;
    SpinAcquireFlag(_lock);
    for (u32 r = 0; r < ROW_COUNT; ++r)
    {
        if (_rowInUse[r] == 0)
        {
            _rowInUse[r] = 1;
            row = static_cast<i32>(r);
            break;
        }
    }
    SpinReleaseFlag(_lock);
    return row != NO_ROW;
}

void THREAD_CACHE_TABLE::DetachRow(i32& row)
{
    if (row < 0 || row >= static_cast<i32>(ROW_COUNT))
        return;
    SpinAcquireFlag(_lock);
    const i32 r = row;
    _rowInUse[r] = 0;
    row = NO_ROW;
    for (u32 s = 0; s < SLOT_COUNT; ++s)
    {
        // The cell is cleared before the destructor runs, as the holder may look itself up.
        if (THREAD_CACHE_ENTRY* entry = _entries[r][s].exchange(nullptr, std::memory_order_acq_rel))
            delete entry;
    }
    SpinReleaseFlag(_lock);
}

void THREAD_CACHE_TABLE::Collect(u32 slot, ARRAY<THREAD_CACHE_ENTRY*>& entries) const
{
    if (slot >= SLOT_COUNT)
        return;
    if (entries.GetCapacity() < ROW_COUNT)
        entries.Reserve(ROW_COUNT);
    for (u32 r = 0; r < ROW_COUNT; ++r)
    {
        if (THREAD_CACHE_ENTRY* entry = _entries[r][slot].load(std::memory_order_acquire))
            entries.PushBack(entry);
    }
}

u32* ClaimThreadCacheSlot(u32* cell)
{
    THREAD_CACHE_TABLE* table = MEM::Get()->ThreadCacheTable();
    if (table == nullptr)
    {
        *cell = THREAD_CACHE_TABLE::INVALID_SLOT;
        return cell;
    }
    return table->ClaimSlot(cell);
}

void ReleaseThreadCacheSlot(u32* cell)
{
    if (THREAD_CACHE_TABLE* table = MEM::Get()->ThreadCacheTable())
        table->ReleaseSlot(cell);
}

i32 AttachThreadCacheRow()
{
    if (t_threadCacheRow != THREAD_CACHE_TABLE::NO_ROW)
        return t_threadCacheRow;
    if (THREAD_CACHE_TABLE* table = MEM::Get()->ThreadCacheTable())
        table->AttachRow(t_threadCacheRow);
    return t_threadCacheRow;
}

void DetachThreadCacheRow()
{
    if (t_threadCacheRow == THREAD_CACHE_TABLE::NO_ROW)
        return;
    if (THREAD_CACHE_TABLE* table = MEM::Get()->ThreadCacheTable())
        table->DetachRow(t_threadCacheRow);
}

void CollectThreadCacheEntries(u32 slot, ARRAY<THREAD_CACHE_ENTRY*>& entries)
{
    if (THREAD_CACHE_TABLE* table = MEM::Get()->ThreadCacheTable())
        table->Collect(slot, entries);
}
} // namespace KMT

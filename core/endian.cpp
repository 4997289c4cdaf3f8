// ENDIAN: the table of per-thread byte-order flags and the conversions that consult it.
#include "core/endian.h"

#include "core/manager_registry.h"
#include "core/mem.h"

#include <atomic>
#include <cstring>
#include <new>

namespace KMT
{
namespace
{
std::atomic<ENDIAN*> g_endian{nullptr};
// Serialises first-use creation when two threads are first at once.
SPIN_FLAG g_endianCreation;
} // namespace

ENDIAN* ENDIAN::Create()
{
    ENDIAN* endian = g_endian.load(std::memory_order_acquire);
    if (endian)
        return endian;
    SpinAcquireFlag(g_endianCreation);
    endian = g_endian.load(std::memory_order_acquire);
    if (!endian)
    {
        endian = new (MEM::Allocate(sizeof(ENDIAN))) ENDIAN();
        RegisterManager("ENDIAN", endian);
        g_endian.store(endian, std::memory_order_release);
    }
    SpinReleaseFlag(g_endianCreation);
    return endian;
}

u8 ENDIAN::Lookup(u32 threadId)
{
    SpinAcquireFlag(_lock);
    u8 swap = 0;
    for (const ENTRY& entry : _entries)
    {
        if (entry._threadId == threadId)
        {
            swap = entry._swap;
            break;
        }
    }
    SpinReleaseFlag(_lock);
    return swap;
}

u8 ENDIAN::IsSwapping()
{
    ENDIAN* endian = g_endian.load(std::memory_order_acquire);
    // Without the manager no thread has set a flag yet.
    if (!endian)
        return 0;
    return endian->Lookup(GetCurrentThreadId());
}

void ENDIAN::SetSwapping(u8 flag)
{
    ENDIAN* endian = Create();
    const u32 threadId = GetCurrentThreadId();
    SpinAcquireFlag(endian->_lock);
    bool found = false;
    for (ENTRY& entry : endian->_entries)
    {
        if (entry._threadId == threadId)
        {
            entry._swap = flag;
            found = true;
            break;
        }
    }
    if (!found)
        endian->_entries.PushBack(ENTRY{threadId, flag});
    SpinReleaseFlag(endian->_lock);
}

u32 ENDIAN::GetEntryCount()
{
    SpinAcquireFlag(_lock);
    const u32 count = _entries.GetCount();
    SpinReleaseFlag(_lock);
    return count;
}

u16 ENDIAN::Swap16(u16 value)
{
    return IsSwapping() ? Reverse16(value) : value;
}
u32 ENDIAN::Swap32(u32 value)
{
    return IsSwapping() ? Reverse32(value) : value;
}
u64 ENDIAN::Swap64(u64 value)
{
    return IsSwapping() ? Reverse64(value) : value;
}

u32 ENDIAN::SwapFloat(float value)
{
    u32 bits;
    std::memcpy(&bits, &value, 4);
    return Swap32(bits);
}

u64 ENDIAN::SwapDouble(double value)
{
    u64 bits;
    std::memcpy(&bits, &value, 8);
    return Swap64(bits);
}

void ENDIAN::Swap32InPlace(u32* word)
{
    if (IsSwapping())
        *word = Reverse32(*word);
}

void ENDIAN::Swap32Array(void* words, u32 length)
{
    u8* p = static_cast<u8*>(words);
    for (u32 i = 0; i < length / 4; ++i)
    {
        if (!IsSwapping())
            continue;
        u32 word;
        std::memcpy(&word, p + i * 4, 4);
        word = Reverse32(word);
        std::memcpy(p + i * 4, &word, 4);
    }
}
} // namespace KMT

// The job ring's push, pop and cancel.
#include "kernel/job_ring.h"

#include "core/mem.h"
#include "core/spin_lock.h"
#include "kernel/job.h"

#include <bit>
#include <new>

namespace KMT
{
JOB_RING::JOB_RING(u32 capacity)
{
    if (capacity < 1)
        capacity = 1;
    if (capacity > (1u << 31))
        capacity = 1u << 31;
    _capacity = std::bit_ceil(capacity);
    _mask = _capacity - 1;
    _shift = static_cast<u32>(std::countr_zero(_capacity));
    _slots = static_cast<std::atomic<u64>*>(MEM::AllocateAligned(64, _capacity * sizeof(std::atomic<u64>)));
    for (u32 i = 0; i < _capacity; ++i)
        new (&_slots[i]) std::atomic<u64>(0);
}

JOB_RING::~JOB_RING()
{
    MEM::FreeAligned(_slots);
}

u64 JOB_RING::SlotValue(const JOB* job, u64 ticket) const
{
    return (reinterpret_cast<u64>(job) << 16) | ((ticket >> _shift) & 0xFFFF);
}

bool JOB_RING::HasRoom(u64 ticket)
{
    if (ticket - _headSeen.load(std::memory_order_acquire) < _capacity)
        return true;
    const u64 head = _head.load(std::memory_order_acquire);
    u64 seen = _headSeen.load(std::memory_order_relaxed);
    while (seen < head && !_headSeen.compare_exchange_weak(seen, head, std::memory_order_acq_rel))
    {
    }
    return ticket - head < _capacity;
}

void JOB_RING::Push(JOB* job, bool keepTicket)
{
    const u64 ticket = _tail.fetch_add(1, std::memory_order_acq_rel);
    std::atomic<u64>& slot = _slots[ticket & _mask];
    job->_ticket.store(keepTicket ? static_cast<i64>(ticket) : -1, std::memory_order_relaxed);
    const u64 value = SlotValue(job, ticket);
    SPIN_BACKOFF backoff;
    for (;;)
    {
        // The slot must be free and its previous lap popped: a producer one lap ahead that saw the
        // slot free first would otherwise hide this lap's job from every popper.
        u64 expected = 0;
        if (HasRoom(ticket) && slot.compare_exchange_strong(expected, value, std::memory_order_acq_rel,
                                                            std::memory_order_relaxed))
            return;
        backoff.Wait();
    }
}

bool JOB_RING::TryPush(JOB* job, bool keepTicket)
{
    u64 ticket = _tail.load(std::memory_order_acquire);
    for (;;)
    {
        const u64 head = _head.load(std::memory_order_acquire);
        if (head > ticket)
        {
            ticket = _tail.load(std::memory_order_acquire);
            continue;
        }
        if (ticket - head >= _capacity || _slots[ticket & _mask].load(std::memory_order_acquire) != 0)
            return false;
        if (_tail.compare_exchange_weak(ticket, ticket + 1, std::memory_order_acq_rel,
                                        std::memory_order_acquire))
            break;
    }
    // The slot was seen free with its previous lap popped, and no later lap has a ticket yet.
    std::atomic<u64>& slot = _slots[ticket & _mask];
    job->_ticket.store(keepTicket ? static_cast<i64>(ticket) : -1, std::memory_order_relaxed);
    const u64 value = SlotValue(job, ticket);
    u64 expected = 0;
    while (!slot.compare_exchange_weak(expected, value, std::memory_order_acq_rel, std::memory_order_relaxed))
        expected = 0;
    return true;
}

JOB* JOB_RING::Pop()
{
    u32 contention = 1;
    for (;;)
    {
        u64 head = _head.load(std::memory_order_acquire);
        std::atomic<u64>& slot = _slots[head & _mask];
        u64 value = slot.load(std::memory_order_acquire);
        if (value == 0)
            return nullptr;
        if ((value & 0xFFFF) != ((head >> _shift) & 0xFFFF))
            return nullptr;
        if (!_head.compare_exchange_strong(head, head + 1, std::memory_order_acq_rel,
                                           std::memory_order_relaxed))
        {
            // Lost to another popper: step back briefly so that the winners' lines settle.
            for (u32 i = 0; i < contention; ++i)
                __builtin_ia32_pause();
            contention = contention < 64 ? contention * 2 : 64;
            continue;
        }
        if ((value & ~0xFFFFull) == JOB_CANCELLED_SLOT ||
            !slot.compare_exchange_strong(value, 0, std::memory_order_acq_rel, std::memory_order_acquire))
        {
            // Cancelled before or while we took it: the canceller runs the job. Nobody else
            // writes a cancelled slot, so clearing it cannot hide a later lap's job.
            slot.store(0, std::memory_order_release);
            continue;
        }
        return reinterpret_cast<JOB*>(value >> 16);
    }
}

bool JOB_RING::Cancel(JOB* job, i64 ticket)
{
    if (ticket < 0)
        return false;
    u64 expected = SlotValue(job, static_cast<u64>(ticket));
    const u64 cancelled = JOB_CANCELLED_SLOT | (expected & 0xFFFF);
    return _slots[static_cast<u64>(ticket) & _mask].compare_exchange_strong(
        expected, cancelled, std::memory_order_acq_rel, std::memory_order_relaxed);
}

u64 JOB_RING::GetApproximateSize() const
{
    const u64 tail = _tail.load(std::memory_order_relaxed);
    const u64 head = _head.load(std::memory_order_relaxed);
    return tail > head ? tail - head : 0;
}
} // namespace KMT

// JOB_RING: the bounded lock-free multi-producer multi-consumer ring that feeds job workers.
// A slot holds (job address << 16) | low 16 bits of the lap, 0 when free.
#pragma once

#include "core/types.h"

#include <atomic>

namespace KMT
{
class JOB;

// Marks a closed dependents slot or list.
constexpr u64 JOB_CLOSED_MARKER = 0xFFFFFFFFDEADDEADull;
// A cancelled ring slot keeps its lap in the low 16 bits (the closed marker at lap 0xDEAD): a
// popper one lap later must not take a stale cancelled slot for its own.
constexpr u64 JOB_CANCELLED_SLOT = 0xFFFFFFFFDEAD0000ull;

class JOB_RING
{
public:
    // The capacity is rounded up to a power of two, at least 1.
    explicit JOB_RING(u32 capacity);
    JOB_RING(const JOB_RING&) = delete;
    JOB_RING& operator=(const JOB_RING&) = delete;
    ~JOB_RING();

    // Stores the ticket (or -1 when not kept) in the job, then publishes it. A full ring
    // makes the producer wait until the previous lap of its slot has been popped.
    void Push(JOB* job, bool keepTicket);
    // The same without waiting: false, and nothing stored, when the ring is full.
    bool TryPush(JOB* job, bool keepTicket);
    // Null when the ring holds nothing for the current lap. Cancelled slots are skipped.
    JOB* Pop();
    // Closes the job's slot when it still holds the job; true when this call took it.
    bool Cancel(JOB* job, i64 ticket);

    u32 GetCapacity() const { return _capacity; }
    // Tickets handed out minus tickets popped (cancelled slots count until skipped).
    u64 GetApproximateSize() const;

private:
    u64 SlotValue(const JOB* job, u64 ticket) const;
    // The previous lap of the ticket's slot has been popped.
    bool HasRoom(u64 ticket);

    std::atomic<u64>* _slots = nullptr;
    u32 _capacity = 1;
    u32 _mask = 0;
    u32 _shift = 0;
    alignas(64) std::atomic<u64> _head{0};
    alignas(64) std::atomic<u64> _tail{0};
    // A head value producers saw last (never ahead of the real one): spares them a read of the
    // poppers' contended line while the ring is far from full.
    std::atomic<u64> _headSeen{0};
    char _padding[64 - 2 * sizeof(std::atomic<u64>)];
};
} // namespace KMT

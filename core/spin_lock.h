// The engine's spin locks: the owner-thread recursive SPIN_LOCK, the plain SPIN_FLAG
// and the reader/writer RW_SPIN_LOCK. They live inside the structures they guard.
#pragma once

#include "core/types.h"
#include "platform/threads/thread_id.h"

#include <atomic>

namespace KMT
{
// Counts failed attempts: the first 199 spin, every later one yields the processor.
class SPIN_BACKOFF
{
public:
    static constexpr u32 SPIN_ATTEMPTS = 200;
    static constexpr u32 SPIN_ITERATIONS = 300;

    void Wait();
    u32 Failures() const { return _failures; }

private:
    u32 _failures = 0;
};

class SPIN_LOCK
{
public:
    SPIN_LOCK() = default;
    SPIN_LOCK(const SPIN_LOCK&) = delete;
    SPIN_LOCK& operator=(const SPIN_LOCK&) = delete;

    // Acquire with back-off; the owner may take the lock again any number of times.
    void Lock() { Lock(true); }
    void Lock(bool spin)
    {
        const u32 id = GetCurrentThreadId();
        if (_owner.load(std::memory_order_relaxed) != id)
        {
            u32 expected = 0;
            if (!_owner.compare_exchange_strong(expected, id, std::memory_order_acquire,
                                                std::memory_order_relaxed))
                LockSlow(spin);
        }
        ++_count;
    }

    // Takes one level when the lock is free or already ours; never waits.
    bool TryLock()
    {
        const u32 id = GetCurrentThreadId();
        if (_owner.load(std::memory_order_relaxed) != id)
        {
            u32 expected = 0;
            if (!_owner.compare_exchange_strong(expected, id, std::memory_order_acquire,
                                                std::memory_order_relaxed))
                return false;
        }
        ++_count;
        return true;
    }

    // Releases one level; the lock is free when the count returns to 0.
    void Unlock()
    {
        if (--_count == 0)
            _owner.store(0, std::memory_order_release);
    }

    // Loops on 0 -> calling thread id; spin false retries at once without backing off.
    void LockSlow(bool spin);

    bool IsOwnedByCurrentThread() const
    {
        return _owner.load(std::memory_order_relaxed) == GetCurrentThreadId();
    }
    u32 GetOwner() const { return _owner.load(std::memory_order_relaxed); }
    // Meaningful only to the owner.
    u32 GetRecursionCount() const { return _count; }

private:
    std::atomic<u32> _owner{0};
    u32 _count = 0;
};
static_assert(sizeof(SPIN_LOCK) == 8);

// Holds one level of a SPIN_LOCK for a scope.
class SPIN_LOCK_SCOPE
{
public:
    explicit SPIN_LOCK_SCOPE(SPIN_LOCK& lock) : _lock(lock) { _lock.Lock(); }
    ~SPIN_LOCK_SCOPE() { _lock.Unlock(); }
    SPIN_LOCK_SCOPE(const SPIN_LOCK_SCOPE&) = delete;
    SPIN_LOCK_SCOPE& operator=(const SPIN_LOCK_SCOPE&) = delete;

private:
    SPIN_LOCK& _lock;
};

// A 0/1 flag; not recursive: its holder must not take it again.
struct SPIN_FLAG
{
    std::atomic<i32> _value{0};
};

void SpinAcquireFlagSlow(SPIN_FLAG& flag);

inline void SpinAcquireFlag(SPIN_FLAG& flag)
{
    i32 expected = 0;
    if (!flag._value.compare_exchange_strong(expected, 1, std::memory_order_acquire,
                                             std::memory_order_relaxed))
        SpinAcquireFlagSlow(flag);
}

inline void SpinReleaseFlag(SPIN_FLAG& flag)
{
    flag._value.store(0, std::memory_order_release);
}

// One 64-bit word: i32 reader count; byte writer waiting; byte writer active; two zero bytes.
// A waiting writer keeps new readers out, so readers cannot starve it.
class RW_SPIN_LOCK
{
public:
    static constexpr u64 READER_MASK = 0xFFFFFFFFull;
    static constexpr u64 WRITER_WAITING = 1ull << 32;
    static constexpr u64 WRITER_ACTIVE = 1ull << 40;
    static constexpr u64 WRITER_WAITING_BYTE = 0xFFull << 32;
    static constexpr u64 WRITER_ACTIVE_BYTE = 0xFFull << 40;
    // Keeps the reader count and the low bit of writer waiting.
    static constexpr u64 WRITER_RELEASE_MASK = 0x1FFFFFFFFull;

    void LockRead();
    void LockWrite();
    void UnlockRead() { _word.fetch_sub(1, std::memory_order_release); }
    void UnlockWrite() { _word.fetch_and(WRITER_RELEASE_MASK, std::memory_order_release); }

    u64 GetWord() const { return _word.load(std::memory_order_relaxed); }
    i32 GetReaderCount() const { return static_cast<i32>(GetWord() & READER_MASK); }

private:
    std::atomic<u64> _word{0};
};
static_assert(sizeof(RW_SPIN_LOCK) == 8);
} // namespace KMT

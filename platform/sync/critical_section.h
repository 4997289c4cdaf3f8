// CRITICAL_SECTION: a recursive lock that sleeps in the kernel when it has to wait. Entering is
// one compare-exchange when free; the owner may enter again and leaves once per entry.
#pragma once

#include "platform/threads/thread_id.h"

#include <atomic>
#include <cstdint>

namespace KMT
{
class CONDITION_VARIABLE;

class CRITICAL_SECTION
{
public:
    // Attempts spent spinning before a waiter sleeps.
    static constexpr std::uint32_t SPIN_COUNT = 100;

    constexpr CRITICAL_SECTION() = default;
    CRITICAL_SECTION(const CRITICAL_SECTION&) = delete;
    CRITICAL_SECTION& operator=(const CRITICAL_SECTION&) = delete;

    void Enter()
    {
        const std::uint32_t id = GetCurrentThreadId();
        if (_owner.load(std::memory_order_relaxed) == id)
        {
            ++_recursion;
            return;
        }
        std::uint32_t expected = 0;
        if (!_state.compare_exchange_strong(expected, 1, std::memory_order_acquire,
                                            std::memory_order_relaxed))
            EnterSlow();
        _owner.store(id, std::memory_order_relaxed);
        _recursion = 1;
    }

    // Enters when free or already ours; never waits.
    bool TryEnter()
    {
        const std::uint32_t id = GetCurrentThreadId();
        if (_owner.load(std::memory_order_relaxed) == id)
        {
            ++_recursion;
            return true;
        }
        std::uint32_t expected = 0;
        if (!_state.compare_exchange_strong(expected, 1, std::memory_order_acquire,
                                            std::memory_order_relaxed))
            return false;
        _owner.store(id, std::memory_order_relaxed);
        _recursion = 1;
        return true;
    }

    // Leaves one level; the section is free when the count returns to 0.
    void Leave()
    {
        if (--_recursion != 0)
            return;
        _owner.store(0, std::memory_order_relaxed);
        if (_state.exchange(0, std::memory_order_release) == 2)
            WakeWaiter();
    }

    bool IsOwnedByCurrentThread() const
    {
        return _owner.load(std::memory_order_relaxed) == GetCurrentThreadId();
    }
    // Meaningful only to the owner.
    std::uint32_t GetRecursionCount() const { return _recursion; }

private:
    friend class CONDITION_VARIABLE;

    void EnterSlow();
    void WakeWaiter();

    // 0 free, 1 held, 2 held with possible sleepers.
    std::atomic<std::uint32_t> _state{0};
    std::atomic<std::uint32_t> _owner{0};
    std::uint32_t _recursion = 0;
};

// Holds one level of a CRITICAL_SECTION for a scope.
class CRITICAL_SECTION_SCOPE
{
public:
    explicit CRITICAL_SECTION_SCOPE(CRITICAL_SECTION& section) : _section(section) { _section.Enter(); }
    ~CRITICAL_SECTION_SCOPE() { _section.Leave(); }
    CRITICAL_SECTION_SCOPE(const CRITICAL_SECTION_SCOPE&) = delete;
    CRITICAL_SECTION_SCOPE& operator=(const CRITICAL_SECTION_SCOPE&) = delete;

private:
    CRITICAL_SECTION& _section;
};
} // namespace KMT

// CONDITION_VARIABLE: waits for a wake-up while a CRITICAL_SECTION is released. Wake-ups may be
// spurious: waiters test their condition in a loop.
#pragma once

#include "platform/sync/critical_section.h"

#include <atomic>
#include <cstdint>

namespace KMT
{
class CONDITION_VARIABLE
{
public:
    static constexpr std::uint32_t INFINITE_WAIT = 0xFFFFFFFFu;

    constexpr CONDITION_VARIABLE() = default;
    CONDITION_VARIABLE(const CONDITION_VARIABLE&) = delete;
    CONDITION_VARIABLE& operator=(const CONDITION_VARIABLE&) = delete;

    // The caller holds the section (at any recursion depth): it is left wholly, the thread
    // sleeps until woken or until timeoutMs have passed, and the section is entered again to
    // the same depth. False when the time ran out.
    bool Wait(CRITICAL_SECTION& section, std::uint32_t timeoutMs = INFINITE_WAIT);

    void WakeOne();
    void WakeAll();

private:
    std::atomic<std::uint32_t> _sequence{0};
};
} // namespace KMT

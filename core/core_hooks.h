// The calls the core library makes into the kernel above it.
#pragma once

namespace KMT
{
// Installed once at start-up, before any thread runs; every member may stay null (the callers
// then answer 0).
struct CORE_HOOKS
{
    // The expression language's "time" and "delta" read the engine clock, which is the kernel's.
    double (*_expressionTime)() = nullptr;
    double (*_expressionDelta)() = nullptr;
};

void SetCoreHooks(const CORE_HOOKS& hooks);
const CORE_HOOKS& GetCoreHooks();
} // namespace KMT

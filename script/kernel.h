// KERNEL: the kernel script class's singleton (title id, demo flag) and QuitProcess, the way
// the program ends at once.
#pragma once

#include "core/string.h"
#include "core/types.h"

namespace KMT
{
class KERNEL
{
public:
    static constexpr u32 CLASS_ID = 1000;

    // The singleton, created on first call.
    static KERNEL* GetSingleton();
    static KERNEL* Peek() { return s_instance; }
    static void Destroy();

    STRING _titleId;
    u8 _demoMode = 0;

private:
    KERNEL() = default;
    static KERNEL* s_instance;
};

// Runs before the process ends through QuitProcess: tells the platform services and shuts the
// store client down (set by the application, which sees those layers).
using QUIT_PROCESS_HANDLER = void (*)();
void SetQuitProcessHandler(QUIT_PROCESS_HANDLER handler);
// Calls the handler, flushes the standard streams and ends the process with code 0.
[[noreturn]] void QuitProcess();
} // namespace KMT

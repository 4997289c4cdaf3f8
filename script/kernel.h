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

    // Start-up: the title id from the SKU section ("TitleID" in upper case without "-"), kept
    // only when not empty.
    void ReadTitleIdSetting();
    // Start-up: DemoMode = 1 turns the demo flag on.
    void ReadDemoModeSetting();

    STRING _titleId;
    u8 _demoMode = 0;

private:
    KERNEL() = default;
    static KERNEL* s_instance;
};

// Runs the script hooks' before-quit call, flushes the standard streams and ends the process
// with code 0.
[[noreturn]] void QuitProcess();
} // namespace KMT

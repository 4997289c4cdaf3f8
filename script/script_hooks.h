// The calls the script layer makes into the layers above it.
#pragma once

namespace KMT
{
// Installed once at start-up, before any thread runs; every member may stay null (nothing is
// done then).
struct SCRIPT_HOOKS
{
    // QuitProcess first tells the platform services and shuts the store client down, which sit
    // above the scripts.
    void (*_beforeQuit)() = nullptr;
    // The sound layer sits above the scripts: KERNEL's constructor asks for the silent manager
    // when none exists, and SetPanningRule reaches the manager's panning rule.
    void (*_createSilentSoundManager)() = nullptr;
    void (*_setPanningRule)(int rule) = nullptr;
};

void SetScriptHooks(const SCRIPT_HOOKS& hooks);
const SCRIPT_HOOKS& GetScriptHooks();
} // namespace KMT

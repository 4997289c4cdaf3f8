// The calls the script layer makes into the layers above it.
#pragma once

namespace KMT
{
class STORE_CLIENT;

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
    // The online layer sits above the scripts: whether its back-end client holds a logged-in
    // session (read by the network poll), the store client the achievements talk to (null: none)
    // and the telemetry client (false: there is none).
    bool (*_isOnlineClientLoggedIn)() = nullptr;
    STORE_CLIENT* (*_storeClient)() = nullptr;
    bool (*_sendTelemetryEvent)(const char* type, const char* payload) = nullptr;
};

void SetScriptHooks(const SCRIPT_HOOKS& hooks);
const SCRIPT_HOOKS& GetScriptHooks();
} // namespace KMT

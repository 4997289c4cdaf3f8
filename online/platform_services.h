// PLATFORM_SERVICES (store and telemetry identifiers, the store language, the quit notice),
// TELEMETRY_CLIENT, the event port, and the store client, which is absent on this system.
#pragma once

#include "core/string.h"
#include "core/types.h"

namespace KMT
{
// The TCP event port (TwitchPlugPort); 0 = no event broadcast.
extern i32 g_tcpEventPort;
// Start-up: reads the event port from the settings.
void ReadEventPortSetting();

class PLATFORM_SERVICES
{
public:
    static constexpr u32 GROUP_COUNT = 10;

    static PLATFORM_SERVICES* Create();
    static PLATFORM_SERVICES* Get() { return s_instance; }
    static void Destroy();

    // Start-up: the store production id and the telemetry title and group ids from the settings.
    void ReadIdentifierSettings();
    // Told by QuitProcess before the store client is shut down.
    void NotifyQuit() { _quitNotified = 1; }

    STRING _productionId;
    STRING _telemetryTitleId;
    STRING _telemetryGroupIds[GROUP_COUNT];
    // Index in the language table; 7 (ENG).
    u8 _language = 7;
    u8 _quitNotified = 0;

private:
    static PLATFORM_SERVICES* s_instance;
};

class TELEMETRY_CLIENT
{
public:
    // Creates the client unless it exists.
    static TELEMETRY_CLIENT* Create();
    static TELEMETRY_CLIENT* Get() { return s_instance; }
    static void Destroy();

    void CountFocusLoss() { ++_focusLosses; }
    // No telemetry service is reachable: events are counted and the last one kept.
    void RecordEvent(const char* type, const char* payload);
    u32 _focusLosses = 0;
    u32 _eventsRecorded = 0;
    STRING _lastEventType;
    STRING _lastEventPayload;

private:
    static TELEMETRY_CLIENT* s_instance;
};

// The store client library. None is linked: initialising fails, and running its callbacks and
// shutting it down do nothing.
bool StoreClientInit();
bool IsStoreClientRunning();
void StoreClientRunCallbacks();
void StoreClientShutdown();
} // namespace KMT

// PLATFORM_SERVICES (store and telemetry identifiers, the store language, the quit notice),
// TELEMETRY_CLIENT, the event port, the local online back end, and the store client's start,
// run and stop over the local store.
#pragma once

#include "core/string.h"
#include "core/types.h"

namespace KMT
{
class STORE_CLIENT;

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
    void SendEvent(const char* type, const char* payload);
    u32 _focusLosses = 0;
    u32 _eventsRecorded = 0;
    STRING _lastEventType;
    STRING _lastEventPayload;

private:
    static TELEMETRY_CLIENT* s_instance;
};

// The online back end's client, local: logged in at once as the local user, so its session
// ticket is never empty once it exists.
class ONLINE_BACKEND
{
public:
    static ONLINE_BACKEND* Create(u64 userId);
    static ONLINE_BACKEND* Get() { return s_instance; }
    static void Destroy();

    bool IsClientLoggedIn() const { return !_sessionTicket.IsEmpty(); }
    const STRING& GetSessionTicket() const { return _sessionTicket; }

private:
    STRING _sessionTicket;
    static ONLINE_BACKEND* s_instance;
};

// The store client: the local store (online/local_store.h). Init makes it; the user and the
// folder of its file come later, once the settings are read (ConfigureStoreClient).
bool StoreClientInit();
bool IsStoreClientRunning();
// The local user: the setting "StoreUserId", 0 when unset or not a decimal number (the settings
// file keeps numbers in 32 bits).
u64 ReadStoreUserId();
// The store's user, its file's folder, and the application from the store production id (0 when
// not a decimal number).
void ConfigureStoreClient(const STRING& userDataFolder);
void StoreClientRunCallbacks();
void StoreClientShutdown();

// What the script layer's hooks reach.
bool IsOnlineClientLoggedIn();
STORE_CLIENT* GetStoreClient();
// False when there is no telemetry client.
bool SendTelemetryEvent(const char* type, const char* payload);

// A decimal number of up to 20 digits that fits 64 bits, else the fallback.
u64 ParseDecimalU64(const char* text, u64 fallback);
} // namespace KMT

// Platform services, telemetry client, the local online back end and the store client's steps.
#include "online/platform_services.h"

#include "online/local_store.h"

#include "kernel/settings.h"

#include <cinttypes>
#include <cstdio>

namespace KMT
{
i32 g_tcpEventPort = 0;
PLATFORM_SERVICES* PLATFORM_SERVICES::s_instance = nullptr;
TELEMETRY_CLIENT* TELEMETRY_CLIENT::s_instance = nullptr;
ONLINE_BACKEND* ONLINE_BACKEND::s_instance = nullptr;

void ReadEventPortSetting()
{
    g_tcpEventPort = GetSettingInt("TwitchPlugPort", 0);
}

void PLATFORM_SERVICES::ReadIdentifierSettings()
{
    _productionId = GetSteamProductionId();
    _telemetryTitleId = GetGaugeonTitleId();
    for (u32 i = 0; i < GROUP_COUNT; ++i)
        _telemetryGroupIds[i] = GetGaugeonGroupId(i);
}

PLATFORM_SERVICES* PLATFORM_SERVICES::Create()
{
    if (s_instance == nullptr)
        s_instance = new PLATFORM_SERVICES();
    return s_instance;
}

void PLATFORM_SERVICES::Destroy()
{
    delete s_instance;
    s_instance = nullptr;
}

TELEMETRY_CLIENT* TELEMETRY_CLIENT::Create()
{
    if (s_instance == nullptr)
        s_instance = new TELEMETRY_CLIENT();
    return s_instance;
}

void TELEMETRY_CLIENT::SendEvent(const char* type, const char* payload)
{
    ++_eventsRecorded;
    _lastEventType = type;
    _lastEventPayload = payload;
}

void TELEMETRY_CLIENT::Destroy()
{
    delete s_instance;
    s_instance = nullptr;
}

ONLINE_BACKEND* ONLINE_BACKEND::Create(u64 userId)
{
    if (s_instance == nullptr)
    {
        s_instance = new ONLINE_BACKEND();
        s_instance->_sessionTicket = STRING::FromFormat("local-%" PRIu64, userId);
    }
    return s_instance;
}

void ONLINE_BACKEND::Destroy()
{
    delete s_instance;
    s_instance = nullptr;
}

bool StoreClientInit()
{
    return LOCAL_STORE::Create() != nullptr;
}

bool IsStoreClientRunning()
{
    return LOCAL_STORE::Get() != nullptr;
}

u64 ParseDecimalU64(const char* text, u64 fallback)
{
    if (text == nullptr || *text == 0)
        return fallback;
    u64 value = 0;
    for (const char* c = text; *c != 0; ++c)
    {
        if (*c < '0' || *c > '9')
            return fallback;
        const u64 digit = static_cast<u64>(*c - '0');
        if (value > (UINT64_MAX - digit) / 10)
            return fallback;
        value = value * 10 + digit;
    }
    return value;
}

u64 ReadStoreUserId()
{
    STRING userText;
    GetSettingString(userText, "StoreUserId", STRING(), SS_INI);
    return ParseDecimalU64(userText.GetData(), 0);
}

void ConfigureStoreClient(const STRING& userDataFolder)
{
    LOCAL_STORE* store = LOCAL_STORE::Get();
    if (store == nullptr)
        return;
    const u64 userId = ReadStoreUserId();
    const u64 appId = ParseDecimalU64(GetSteamProductionId().GetData(), 0);
    store->Configure(userDataFolder, userId, appId <= UINT32_MAX ? static_cast<u32>(appId) : 0);
}

void StoreClientRunCallbacks()
{
    if (LOCAL_STORE* store = LOCAL_STORE::Get())
        store->RunCallbacks();
}

void StoreClientShutdown()
{
    LOCAL_STORE::Destroy();
}

bool IsOnlineClientLoggedIn()
{
    const ONLINE_BACKEND* backend = ONLINE_BACKEND::Get();
    return backend != nullptr && backend->IsClientLoggedIn();
}

STORE_CLIENT* GetStoreClient()
{
    return LOCAL_STORE::Get();
}

bool SendTelemetryEvent(const char* type, const char* payload)
{
    TELEMETRY_CLIENT* telemetry = TELEMETRY_CLIENT::Get();
    if (telemetry == nullptr)
        return false;
    telemetry->SendEvent(type, payload);
    return true;
}
} // namespace KMT

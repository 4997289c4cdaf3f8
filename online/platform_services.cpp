// Platform services, telemetry client and the absent store client.
#include "online/platform_services.h"

#include "kernel/settings.h"

namespace KMT
{
i32 g_tcpEventPort = 0;
PLATFORM_SERVICES* PLATFORM_SERVICES::s_instance = nullptr;
TELEMETRY_CLIENT* TELEMETRY_CLIENT::s_instance = nullptr;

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

void TELEMETRY_CLIENT::RecordEvent(const char* type, const char* payload)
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

bool StoreClientInit()
{
    return false;
}

bool IsStoreClientRunning()
{
    return false;
}

void StoreClientRunCallbacks() {}

void StoreClientShutdown() {}
} // namespace KMT

// Achievements over the store client: statistics requests, unlocks and their notifications.
#include "script/achievements.h"

#include "script/script_hooks.h"

#include <cstdio>

namespace KMT
{
STEAM_ACHIEVEMENTS::STEAM_ACHIEVEMENTS()
    : _listener(this, nullptr),
      _statsReceived(SCB_USER_STATS_RECEIVED, this, &STEAM_ACHIEVEMENTS::OnStatsReceived),
      _statsStored(SCB_USER_STATS_STORED, this, &STEAM_ACHIEVEMENTS::OnStatsStored),
      _achievementStored(SCB_USER_ACHIEVEMENT_STORED, this, &STEAM_ACHIEVEMENTS::OnAchievementStored)
{
    if (STORE_CLIENT* client = Client())
    {
        client->RegisterCallback(&_statsReceived);
        client->RegisterCallback(&_statsStored);
        client->RegisterCallback(&_achievementStored);
    }
    RequestStats();
}

STORE_CLIENT* STEAM_ACHIEVEMENTS::Client()
{
    const auto storeClient = GetScriptHooks()._storeClient;
    return storeClient != nullptr ? storeClient() : nullptr;
}

bool STEAM_ACHIEVEMENTS::IsThisGame(STORE_CLIENT* client, u64 gameId) const
{
    return gameId == static_cast<u64>(client->GetAppId());
}

bool STEAM_ACHIEVEMENTS::RequestStats()
{
    STORE_CLIENT* client = Client();
    if (client == nullptr || !client->IsLoggedOn())
        return false;
    if (_statsReady != 0)
        return true;
    return client->RequestCurrentStats();
}

bool STEAM_ACHIEVEMENTS::Unlock(u32 achievement)
{
    if (_statsReady == 0)
    {
        RequestStats();
        return false;
    }
    STORE_CLIENT* client = Client();
    if (client == nullptr)
        return false;
    char name[16];
    std::snprintf(name, sizeof(name), "%u", achievement);
    if (!client->SetAchievement(name) || !client->StoreStats())
        return false;
    if (const auto sendEvent = GetScriptHooks()._sendTelemetryEvent)
    {
        char payload[32];
        std::snprintf(payload, sizeof(payload), "trophy_id>%u", achievement);
        sendEvent("Trophy", payload);
    }
    return true;
}

void STEAM_ACHIEVEMENTS::OnStatsReceived(const STORE_STATS_RESULT& data)
{
    STORE_CLIENT* client = Client();
    if (client == nullptr || !IsThisGame(client, data._gameId))
        return;
    _statsReady = data._result == SR_OK ? 1 : 0;
}

void STEAM_ACHIEVEMENTS::OnStatsStored(const STORE_STATS_RESULT& data)
{
    STORE_CLIENT* client = Client();
    if (client != nullptr && IsThisGame(client, data._gameId) && data._result == SR_INVALID_PARAMETER)
        _statsReady = 1;
}

void STEAM_ACHIEVEMENTS::OnAchievementStored(const STORE_ACHIEVEMENT_STORED&) {}
} // namespace KMT

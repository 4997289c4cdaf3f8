// STEAM_ACHIEVEMENTS: the achievements service's link to the store client: asks for the
// player's statistics, unlocks achievements by number and reports each unlock to telemetry.
#pragma once

#include "script/store_client.h"

#include "core/listener_list.h"
#include "core/types.h"

namespace KMT
{
class STEAM_ACHIEVEMENTS
{
public:
    // Registers the three callbacks with the store client (when there is one) and asks for the
    // statistics once.
    STEAM_ACHIEVEMENTS();
    STEAM_ACHIEVEMENTS(const STEAM_ACHIEVEMENTS&) = delete;
    STEAM_ACHIEVEMENTS& operator=(const STEAM_ACHIEVEMENTS&) = delete;

    // True when the statistics are ready; otherwise asks for them (when the user is logged on)
    // and answers false.
    bool RequestStats();
    // Unlocks and stores the achievement named by the number's decimal text; false when the
    // statistics are not ready yet (they are asked for) or the client refuses either step.
    bool Unlock(u32 achievement);

    bool AreStatsReady() const { return _statsReady != 0; }

    void OnStatsReceived(const STORE_STATS_RESULT& data);
    void OnStatsStored(const STORE_STATS_RESULT& data);
    void OnAchievementStored(const STORE_ACHIEVEMENT_STORED& data);

private:
    // Null when no store client is installed.
    static STORE_CLIENT* Client();
    bool IsThisGame(STORE_CLIENT* client, u64 gameId) const;

    // Joins nothing here; its notifications do nothing.
    CALLBACK_LISTENER _listener;
    u8 _active = 1;
    u8 _statsReady = 0;
    STORE_MEMBER_CALLBACK<STEAM_ACHIEVEMENTS, STORE_STATS_RESULT> _statsReceived;
    STORE_MEMBER_CALLBACK<STEAM_ACHIEVEMENTS, STORE_STATS_RESULT> _statsStored;
    STORE_MEMBER_CALLBACK<STEAM_ACHIEVEMENTS, STORE_ACHIEVEMENT_STORED> _achievementStored;
};
} // namespace KMT

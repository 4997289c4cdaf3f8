// Achievements against a fake store client: statistics requests, unlocks, notifications.
#include "script/achievements.h"

#include "script/script_hooks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace KMT
{
namespace
{
constexpr u32 FAKE_STORE_APP_ID = 480;

class FAKE_STORE_CLIENT : public STORE_CLIENT
{
public:
    bool IsLoggedOn() override { return _loggedOn; }
    u32 GetAppId() override { return FAKE_STORE_APP_ID; }
    bool RequestCurrentStats() override
    {
        ++_statsRequests;
        return _requestAccepted;
    }
    bool SetAchievement(const char* name) override
    {
        _achievementsSet.emplace_back(name);
        return _setAccepted;
    }
    bool StoreStats() override
    {
        ++_stores;
        return _storeAccepted;
    }
    void RegisterCallback(STORE_CALLBACK* callback) override
    {
        callback->_flags |= STORE_CALLBACK::FLAG_REGISTERED;
        callback->_client = this;
        _registered.push_back(callback);
    }
    void UnregisterCallback(STORE_CALLBACK* callback) override
    {
        callback->_flags &= static_cast<u8>(~STORE_CALLBACK::FLAG_REGISTERED);
        _unregisteredIds.push_back(callback->GetCallbackId());
        std::erase(_registered, callback);
    }

    // Calls every registration of the id, as the client's run-callbacks step would.
    void Fire(i32 id, const void* data)
    {
        for (STORE_CALLBACK* callback : std::vector<STORE_CALLBACK*>(_registered))
        {
            if (callback->GetCallbackId() == id)
                callback->Run(data);
        }
    }
    void FireStats(i32 id, u64 gameId, i32 result)
    {
        const STORE_STATS_RESULT data{gameId, result};
        Fire(id, &data);
    }

    bool _loggedOn = true;
    bool _requestAccepted = true;
    bool _setAccepted = true;
    bool _storeAccepted = true;
    i32 _statsRequests = 0;
    i32 _stores = 0;
    std::vector<std::string> _achievementsSet;
    std::vector<STORE_CALLBACK*> _registered;
    std::vector<i32> _unregisteredIds;
};

struct TELEMETRY_EVENT
{
    std::string _type;
    std::string _payload;
};

class ACHIEVEMENTS_TEST : public ::testing::Test
{
protected:
    void SetUp() override
    {
        _saved = GetScriptHooks();
        s_client = &_client;
        s_events.clear();
        s_telemetryExists = true;
        SCRIPT_HOOKS hooks = _saved;
        hooks._storeClient = []() -> STORE_CLIENT* { return s_client; };
        hooks._sendTelemetryEvent = [](const char* type, const char* payload)
        {
            if (!s_telemetryExists)
                return false;
            s_events.push_back({type, payload});
            return true;
        };
        SetScriptHooks(hooks);
    }
    void TearDown() override
    {
        SetScriptHooks(_saved);
        s_client = nullptr;
    }

    void MakeReady(STEAM_ACHIEVEMENTS& achievements)
    {
        _client.FireStats(SCB_USER_STATS_RECEIVED, FAKE_STORE_APP_ID, SR_OK);
        ASSERT_TRUE(achievements.AreStatsReady());
    }

    static inline STORE_CLIENT* s_client = nullptr;
    static inline std::vector<TELEMETRY_EVENT> s_events;
    static inline bool s_telemetryExists = true;
    SCRIPT_HOOKS _saved;
    FAKE_STORE_CLIENT _client;
};

TEST_F(ACHIEVEMENTS_TEST, ConstructionRegistersTheThreeCallbacksAndAsksForTheStatistics)
{
    {
        STEAM_ACHIEVEMENTS achievements;
        ASSERT_EQ(_client._registered.size(), 3u);
        EXPECT_EQ(_client._registered[0]->GetCallbackId(), SCB_USER_STATS_RECEIVED);
        EXPECT_EQ(_client._registered[1]->GetCallbackId(), SCB_USER_STATS_STORED);
        EXPECT_EQ(_client._registered[2]->GetCallbackId(), SCB_USER_ACHIEVEMENT_STORED);
        EXPECT_EQ(_client._statsRequests, 1);
        EXPECT_FALSE(achievements.AreStatsReady());
    }
    // Last registered first.
    EXPECT_EQ(_client._unregisteredIds, (std::vector<i32>{1103, 1102, 1101}));
}

TEST_F(ACHIEVEMENTS_TEST, UnlockBeforeTheStatisticsArriveAsksForThemWithoutTelemetry)
{
    STEAM_ACHIEVEMENTS achievements;
    EXPECT_FALSE(achievements.Unlock(7));
    EXPECT_EQ(_client._statsRequests, 2);
    EXPECT_TRUE(_client._achievementsSet.empty());
    EXPECT_TRUE(s_events.empty());
}

TEST_F(ACHIEVEMENTS_TEST, UnlockSetsStoresAndReportsTheTrophy)
{
    STEAM_ACHIEVEMENTS achievements;
    MakeReady(achievements);
    EXPECT_TRUE(achievements.RequestStats());
    EXPECT_EQ(_client._statsRequests, 1);
    EXPECT_TRUE(achievements.Unlock(7));
    EXPECT_TRUE(achievements.Unlock(4294967295u));
    EXPECT_EQ(_client._achievementsSet, (std::vector<std::string>{"7", "4294967295"}));
    EXPECT_EQ(_client._stores, 2);
    ASSERT_EQ(s_events.size(), 2u);
    EXPECT_EQ(s_events[0]._type, "Trophy");
    EXPECT_EQ(s_events[0]._payload, "trophy_id>7");
    EXPECT_EQ(s_events[1]._payload, "trophy_id>4294967295");
}

TEST_F(ACHIEVEMENTS_TEST, WithoutATelemetryClientTheUnlockStillSucceeds)
{
    STEAM_ACHIEVEMENTS achievements;
    MakeReady(achievements);
    s_telemetryExists = false;
    EXPECT_TRUE(achievements.Unlock(3));
    EXPECT_TRUE(s_events.empty());
}

struct REFUSAL_CASE
{
    const char* _name;
    bool _setAccepted;
    bool _storeAccepted;
    i32 _stores;
};

class ACHIEVEMENTS_REFUSAL_TEST : public ACHIEVEMENTS_TEST, public ::testing::WithParamInterface<REFUSAL_CASE>
{
};

TEST_P(ACHIEVEMENTS_REFUSAL_TEST, ARefusedStepAnswersFalseWithoutTelemetry)
{
    STEAM_ACHIEVEMENTS achievements;
    MakeReady(achievements);
    _client._setAccepted = GetParam()._setAccepted;
    _client._storeAccepted = GetParam()._storeAccepted;
    EXPECT_FALSE(achievements.Unlock(5));
    EXPECT_EQ(_client._stores, GetParam()._stores);
    EXPECT_TRUE(s_events.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, ACHIEVEMENTS_REFUSAL_TEST,
                         ::testing::Values(REFUSAL_CASE{"SetRefused", false, true, 0},
                                           REFUSAL_CASE{"StoreRefused", true, false, 1}),
                         [](const ::testing::TestParamInfo<REFUSAL_CASE>& info)
                         { return std::string(info.param._name); });

// One notification after another, and the flag they leave.
struct NOTIFICATION_CASE
{
    const char* _name;
    i32 _id;
    u64 _gameId;
    i32 _result;
    bool _readyBefore;
    bool _readyAfter;
};

class ACHIEVEMENTS_NOTIFICATION_TEST : public ACHIEVEMENTS_TEST,
                                       public ::testing::WithParamInterface<NOTIFICATION_CASE>
{
};

TEST_P(ACHIEVEMENTS_NOTIFICATION_TEST, TheNotificationLeavesTheFlag)
{
    STEAM_ACHIEVEMENTS achievements;
    if (GetParam()._readyBefore)
        MakeReady(achievements);
    _client.FireStats(GetParam()._id, GetParam()._gameId, GetParam()._result);
    EXPECT_EQ(achievements.AreStatsReady(), GetParam()._readyAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ACHIEVEMENTS_NOTIFICATION_TEST,
    ::testing::Values(
        NOTIFICATION_CASE{"ReceivedOk", SCB_USER_STATS_RECEIVED, FAKE_STORE_APP_ID, SR_OK, false, true},
        NOTIFICATION_CASE{"ReceivedOtherGame", SCB_USER_STATS_RECEIVED, FAKE_STORE_APP_ID + 1, SR_OK, false,
                          false},
        NOTIFICATION_CASE{"ReceivedOtherGameFailing", SCB_USER_STATS_RECEIVED, 1, SR_FAIL, true, true},
        NOTIFICATION_CASE{"ReceivedFailureClears", SCB_USER_STATS_RECEIVED, FAKE_STORE_APP_ID, SR_FAIL, true,
                          false},
        NOTIFICATION_CASE{"StoredRevertedSets", SCB_USER_STATS_STORED, FAKE_STORE_APP_ID,
                          SR_INVALID_PARAMETER, false, true},
        NOTIFICATION_CASE{"StoredOkLeavesUnready", SCB_USER_STATS_STORED, FAKE_STORE_APP_ID, SR_OK, false,
                          false},
        NOTIFICATION_CASE{"StoredOtherGame", SCB_USER_STATS_STORED, 7, SR_INVALID_PARAMETER, false, false}),
    [](const ::testing::TestParamInfo<NOTIFICATION_CASE>& info) { return std::string(info.param._name); });

TEST_F(ACHIEVEMENTS_TEST, AFailedReportThenARevertedStoreMakesTheStatisticsReadyAgain)
{
    STEAM_ACHIEVEMENTS achievements;
    MakeReady(achievements);
    _client.FireStats(SCB_USER_STATS_RECEIVED, FAKE_STORE_APP_ID, SR_FAIL);
    EXPECT_FALSE(achievements.AreStatsReady());
    _client.FireStats(SCB_USER_STATS_STORED, FAKE_STORE_APP_ID, SR_INVALID_PARAMETER);
    EXPECT_TRUE(achievements.AreStatsReady());
}

TEST_F(ACHIEVEMENTS_TEST, NotLoggedOnOrWithoutAClientEverythingAnswersFalse)
{
    _client._loggedOn = false;
    STEAM_ACHIEVEMENTS loggedOff;
    EXPECT_EQ(_client._statsRequests, 0);
    EXPECT_FALSE(loggedOff.RequestStats());
    s_client = nullptr;
    STEAM_ACHIEVEMENTS withoutClient;
    EXPECT_FALSE(withoutClient.RequestStats());
    EXPECT_FALSE(withoutClient.Unlock(1));
}
} // namespace
} // namespace KMT

// The local store: its file as stored input, its atomic writes, its queued notifications, and
// the achievements and telemetry over it.
#include "online/local_store.h"

#include "online/platform_services.h"
#include "script/achievements.h"
#include "script/script_hooks.h"

#include "kernel/io/data_node.h"
#include "platform/files/files.h"
#include "testing/scoped_settings.h"
#include "testing/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace KMT
{
namespace
{
using TESTING::ReadWholeText;
using TESTING::TEMP_FOLDER;
using TESTING::WriteWholeFile;

constexpr u32 FAKE_APP_ID = 480;
constexpr u64 USER_ID = 76561198000000001ull;

// Every notification the store delivers, in order.
class RECORDING_CALLBACKS
{
public:
    explicit RECORDING_CALLBACKS(STORE_CLIENT& client)
    {
        for (STORE_MEMBER_CALLBACK<RECORDING_CALLBACKS, STORE_STATS_RESULT>* callback :
             {&_received, &_stored})
            client.RegisterCallback(callback);
        client.RegisterCallback(&_achievement);
    }

    void OnStats(const STORE_STATS_RESULT& data)
    {
        _log.push_back(std::to_string(data._gameId) + ":" + std::to_string(data._result));
    }
    void OnAchievement(const STORE_ACHIEVEMENT_STORED& data)
    {
        _log.push_back(std::string("achievement ") + data._name);
    }

    std::vector<std::string> _log;
    STORE_MEMBER_CALLBACK<RECORDING_CALLBACKS, STORE_STATS_RESULT> _received{SCB_USER_STATS_RECEIVED, this,
                                                                             &RECORDING_CALLBACKS::OnStats};
    STORE_MEMBER_CALLBACK<RECORDING_CALLBACKS, STORE_STATS_RESULT> _stored{SCB_USER_STATS_STORED, this,
                                                                           &RECORDING_CALLBACKS::OnStats};
    STORE_MEMBER_CALLBACK<RECORDING_CALLBACKS, STORE_ACHIEVEMENT_STORED> _achievement{
        SCB_USER_ACHIEVEMENT_STORED, this, &RECORDING_CALLBACKS::OnAchievement};
};

class LOCAL_STORE_TEST : public ::testing::Test
{
protected:
    void SetUp() override
    {
        _store = LOCAL_STORE::Create();
        _store->Configure(STRING(_folder.Path().c_str()), USER_ID, FAKE_APP_ID);
    }
    void TearDown() override { LOCAL_STORE::Destroy(); }

    std::string FilePath() const { return _folder / "store.json"; }

    TEMP_FOLDER _folder{"store"};
    LOCAL_STORE* _store = nullptr;
};

TEST_F(LOCAL_STORE_TEST, AMissingFileIsAnEmptyStoreAndAStoreWritesIt)
{
    RECORDING_CALLBACKS callbacks(*_store);
    EXPECT_TRUE(_store->IsLoggedOn());
    EXPECT_FALSE(_store->SetAchievement("7"));
    EXPECT_TRUE(_store->RequestCurrentStats());
    // Nothing arrives before the run-callbacks step.
    EXPECT_TRUE(callbacks._log.empty());
    _store->RunCallbacks();
    EXPECT_EQ(callbacks._log, (std::vector<std::string>{"480:1"}));
    EXPECT_TRUE(_store->SetAchievement("7"));
    EXPECT_TRUE(_store->SetAchievement("7"));
    EXPECT_TRUE(_store->SetAchievement("12"));
    EXPECT_TRUE(_store->IsAchieved("7"));
    EXPECT_TRUE(_store->StoreStats());
    _store->RunCallbacks();
    EXPECT_EQ(callbacks._log,
              (std::vector<std::string>{"480:1", "480:1", "achievement 7", "achievement 12"}));
    EXPECT_FALSE(std::filesystem::exists(FilePath() + ".tmp"));

    DATA_NODE document;
    ASSERT_TRUE(document.ParseJson(STRING(ReadWholeText(FilePath()).c_str())));
    const DATA_NODE_REF achievements = DATA_NODE::Select(&document, "users/76561198000000001/achievements");
    ASSERT_FALSE(achievements.IsNull());
    ASSERT_EQ(achievements.GetChildCount(), 2u);
    EXPECT_STREQ(achievements.GetChildAt(0).GetString().GetData(), "7");
    EXPECT_STREQ(achievements.GetChildAt(1).GetString().GetData(), "12");
}

TEST_F(LOCAL_STORE_TEST, AStoredFileIsReadBackKeepingOtherUsersAndUnknownKeys)
{
    WriteWholeFile(FilePath(), R"({"note": "kept", "users": {"5": {"achievements": ["1"], "stats": {"x": 2}},
        "76561198000000001": {"achievements": ["3"], "stats": {"runs": 4, "best": 1.5}}}})");
    ASSERT_TRUE(_store->RequestCurrentStats());
    EXPECT_TRUE(_store->IsAchieved("3"));
    EXPECT_FALSE(_store->IsAchieved("1"));
    EXPECT_TRUE(_store->SetAchievement("9"));
    ASSERT_TRUE(_store->StoreStats());

    DATA_NODE document;
    ASSERT_TRUE(document.ParseJson(STRING(ReadWholeText(FilePath()).c_str())));
    EXPECT_STREQ(DATA_NODE::Select(&document, "note").GetString().GetData(), "kept");
    EXPECT_EQ(DATA_NODE::Select(&document, "users/5/achievements").GetChildCount(), 1u);
    EXPECT_EQ(DATA_NODE::Select(&document, "users/5/stats/x").GetInt(0), 2);
    EXPECT_EQ(DATA_NODE::Select(&document, "users/76561198000000001/stats/runs").GetInt(0), 4);
    EXPECT_EQ(DATA_NODE::Select(&document, "users/76561198000000001/achievements").GetChildCount(), 2u);
}

struct BAD_FILE_CASE
{
    const char* _name;
    std::string _content;
    const char* _problem;
};

class LOCAL_STORE_BAD_FILE_TEST : public LOCAL_STORE_TEST, public ::testing::WithParamInterface<BAD_FILE_CASE>
{
};

// The file is reported, left byte for byte as it was, and nothing is written over it.
TEST_P(LOCAL_STORE_BAD_FILE_TEST, TheStatisticsFailAndTheFileIsKept)
{
    WriteWholeFile(FilePath(), GetParam()._content);
    RECORDING_CALLBACKS callbacks(*_store);
    EXPECT_TRUE(_store->RequestCurrentStats());
    _store->RunCallbacks();
    EXPECT_EQ(callbacks._log, (std::vector<std::string>{"480:2"}));
    const std::string error = _store->GetLastError().GetData();
    EXPECT_NE(error.find(FilePath()), std::string::npos) << error;
    EXPECT_NE(error.find(GetParam()._problem), std::string::npos) << error;
    EXPECT_NE(error.find("left as it is"), std::string::npos) << error;
    EXPECT_FALSE(_store->SetAchievement("1"));
    EXPECT_FALSE(_store->StoreStats());
    EXPECT_EQ(ReadWholeText(FilePath()), GetParam()._content);
}

const std::string GOOD_FILE = R"({"users": {"76561198000000001": {"achievements": ["3", "4"]}}})";

INSTANTIATE_TEST_SUITE_P(
    Cases, LOCAL_STORE_BAD_FILE_TEST,
    ::testing::Values(
        BAD_FILE_CASE{"Empty", "", "not valid JSON"},
        BAD_FILE_CASE{"Truncated", GOOD_FILE.substr(0, GOOD_FILE.size() / 2), "not valid JSON"},
        BAD_FILE_CASE{"Garbage", std::string("\x00\xff\x13{", 4), "not valid JSON"},
        BAD_FILE_CASE{"TopArray", "[1, 2]", "top value is not an object"},
        BAD_FILE_CASE{"UsersNotObject", R"({"users": [1]})", "\"users\" is not an object"},
        BAD_FILE_CASE{"UserNotObject", R"({"users": {"1": 5}})", "user record is not an object"},
        BAD_FILE_CASE{"AchievementsNotArray", R"({"users": {"1": {"achievements": "7"}}})",
                      "\"achievements\" is not an array"},
        BAD_FILE_CASE{"AchievementNotText", R"({"users": {"1": {"achievements": [7]}}})",
                      "achievement name is not a text"},
        BAD_FILE_CASE{"StatsNotObject", R"({"users": {"1": {"stats": 3}}})", "\"stats\" is not an object"},
        BAD_FILE_CASE{"StatNotNumber", R"({"users": {"1": {"stats": {"a": "b"}}}})",
                      "statistic is not a number"}),
    [](const ::testing::TestParamInfo<BAD_FILE_CASE>& info) { return std::string(info.param._name); });

TEST_F(LOCAL_STORE_TEST, AFileTooLargeToBeAStoreIsRefusedUnread)
{
    WriteWholeFile(FilePath(), std::string("{}"));
    std::filesystem::resize_file(FilePath(), LOCAL_STORE::MAX_FILE_SIZE + 1ull);
    EXPECT_TRUE(_store->RequestCurrentStats());
    EXPECT_NE(std::string(_store->GetLastError().GetData()).find("too large"), std::string::npos);
    EXPECT_FALSE(_store->StoreStats());
    EXPECT_EQ(std::filesystem::file_size(FilePath()), LOCAL_STORE::MAX_FILE_SIZE + 1ull);
}

TEST_F(LOCAL_STORE_TEST, WithoutAFolderNothingIsReadOrWritten)
{
    _store->Configure(STRING(), USER_ID, FAKE_APP_ID);
    RECORDING_CALLBACKS callbacks(*_store);
    _store->RequestCurrentStats();
    _store->RunCallbacks();
    EXPECT_EQ(callbacks._log, (std::vector<std::string>{"480:2"}));
    EXPECT_NE(std::string(_store->GetLastError().GetData()).find("no per-user data folder"),
              std::string::npos);
    EXPECT_FALSE(_store->SetAchievement("1"));
    EXPECT_FALSE(_store->StoreStats());
}

TEST_F(LOCAL_STORE_TEST, AMendedFileIsReadOnTheNextRequest)
{
    WriteWholeFile(FilePath(), "{\"users\": ");
    _store->RequestCurrentStats();
    EXPECT_FALSE(_store->GetLastError().IsEmpty());
    WriteWholeFile(FilePath(), GOOD_FILE);
    _store->RequestCurrentStats();
    EXPECT_TRUE(_store->GetLastError().IsEmpty());
    EXPECT_TRUE(_store->IsAchieved("4"));
}

TEST_F(LOCAL_STORE_TEST, AFailedWriteKeepsTheAchievementsForTheNextStore)
{
    // The file's folder is a file: no folder can be made there.
    WriteWholeFile(_folder / "blocked", std::string("x"));
    _store->Configure(STRING((_folder / "blocked").c_str()), USER_ID, FAKE_APP_ID);
    RECORDING_CALLBACKS callbacks(*_store);
    _store->RequestCurrentStats();
    EXPECT_TRUE(_store->SetAchievement("2"));
    EXPECT_FALSE(_store->StoreStats());
    _store->RunCallbacks();
    EXPECT_EQ(callbacks._log, (std::vector<std::string>{"480:1", "480:2"}));
    EXPECT_NE(std::string(_store->GetLastError().GetData()).find("could not be written"), std::string::npos);
    EXPECT_TRUE(_store->IsAchieved("2"));
}

TEST_F(LOCAL_STORE_TEST, CallbacksMayLeaveDuringTheStepAndOutliveTheStore)
{
    // The leaver's delivery takes the second's registration away before its turn: it hears
    // neither notification.
    struct LEAVER : STORE_CALLBACK
    {
        explicit LEAVER(LOCAL_STORE* store) : STORE_CALLBACK(SCB_USER_STATS_RECEIVED), _store(store) {}
        void Run(const void*) override { _store->UnregisterCallback(_other); }
        LOCAL_STORE* _store;
        STORE_CALLBACK* _other = nullptr;
    };
    RECORDING_CALLBACKS first(*_store);
    LEAVER leaver(_store);
    _store->RegisterCallback(&leaver);
    RECORDING_CALLBACKS second(*_store);
    leaver._other = &second._received;
    _store->RequestCurrentStats();
    _store->RequestCurrentStats();
    _store->RunCallbacks();
    EXPECT_EQ(first._log.size(), 2u);
    EXPECT_TRUE(second._log.empty());
    LOCAL_STORE::Destroy();
    EXPECT_FALSE(first._received.IsRegistered());
    EXPECT_EQ(first._received._client, nullptr);
    _store = LOCAL_STORE::Create();
}

TEST(SYSTEM_REPLACE_FILE_CONTENT_TEST, ReplacesWholeAndRefusesAMissingFolder)
{
    TEMP_FOLDER folder("replace");
    const std::string path = folder / "file.txt";
    WriteWholeFile(path, std::string("old content that is longer"));
    ASSERT_TRUE(SystemReplaceFileContent(path.c_str(), "new", 3));
    EXPECT_EQ(ReadWholeText(path), "new");
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    const std::string missing = folder / "none/file.txt";
    EXPECT_FALSE(SystemReplaceFileContent(missing.c_str(), "x", 1));
    EXPECT_FALSE(std::filesystem::exists(missing));
}

// The achievements and the telemetry as start-up wires them, over the real store.
class ACHIEVEMENTS_OVER_LOCAL_STORE_TEST : public LOCAL_STORE_TEST
{
protected:
    void SetUp() override
    {
        LOCAL_STORE_TEST::SetUp();
        _saved = GetScriptHooks();
        SCRIPT_HOOKS hooks = _saved;
        hooks._storeClient = GetStoreClient;
        hooks._sendTelemetryEvent = SendTelemetryEvent;
        SetScriptHooks(hooks);
        TELEMETRY_CLIENT::Create();
    }
    void TearDown() override
    {
        TELEMETRY_CLIENT::Destroy();
        SetScriptHooks(_saved);
        LOCAL_STORE_TEST::TearDown();
    }

    SCRIPT_HOOKS _saved;
};

TEST_F(ACHIEVEMENTS_OVER_LOCAL_STORE_TEST, AnUnlockIsWrittenAndReportedAsATrophy)
{
    STEAM_ACHIEVEMENTS achievements;
    EXPECT_FALSE(achievements.Unlock(12));
    _store->RunCallbacks();
    ASSERT_TRUE(achievements.AreStatsReady());
    EXPECT_TRUE(achievements.Unlock(12));
    _store->RunCallbacks();
    EXPECT_TRUE(achievements.AreStatsReady());
    const TELEMETRY_CLIENT* telemetry = TELEMETRY_CLIENT::Get();
    EXPECT_EQ(telemetry->_eventsRecorded, 1u);
    EXPECT_STREQ(telemetry->_lastEventType.GetData(), "Trophy");
    EXPECT_STREQ(telemetry->_lastEventPayload.GetData(), "trophy_id>12");
    EXPECT_NE(ReadWholeText(FilePath()).find("\"12\""), std::string::npos);
}

TEST(ONLINE_SERVICES_TEST, TheStoreUserAndTheLocalBackEnd)
{
    {
        TESTING::SCOPED_SETTINGS settings("[INI]\n[INI]\nStoreUserId=123456789\n");
        EXPECT_EQ(ReadStoreUserId(), 123456789u);
    }
    {
        TESTING::SCOPED_SETTINGS settings("[INI]\n[INI]\nStoreUserId=-4\n");
        EXPECT_EQ(ReadStoreUserId(), 0u);
    }
    {
        TESTING::SCOPED_SETTINGS settings("[INI]\n[INI]\n");
        EXPECT_EQ(ReadStoreUserId(), 0u);
    }
    EXPECT_FALSE(IsOnlineClientLoggedIn());
    ONLINE_BACKEND::Create(5);
    EXPECT_TRUE(IsOnlineClientLoggedIn());
    EXPECT_STREQ(ONLINE_BACKEND::Get()->GetSessionTicket().GetData(), "local-5");
    ONLINE_BACKEND::Destroy();
    EXPECT_FALSE(SendTelemetryEvent("Trophy", "trophy_id>1"));
}

struct DECIMAL_CASE
{
    const char* _text;
    u64 _value;
};

TEST(ONLINE_SERVICES_TEST, DecimalTextsOf64Bits)
{
    const DECIMAL_CASE cases[] = {{"0", 0},
                                  {"42", 42},
                                  {"18446744073709551615", UINT64_MAX},
                                  {"18446744073709551616", 9},
                                  {"", 9},
                                  {"12a", 9},
                                  {"-1", 9},
                                  {" 1", 9}};
    for (const DECIMAL_CASE& entry : cases)
        EXPECT_EQ(ParseDecimalU64(entry._text, 9), entry._value) << entry._text;
}
} // namespace
} // namespace KMT

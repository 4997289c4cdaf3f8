// Player input clients: pause freezing of objects and watchers, following the player's user,
// buttons and device references.
#include "input_test_support.h"

#include "input/player_input_client.h"

#include <gtest/gtest.h>

#include <vector>

namespace KMT
{
namespace
{
// The manager keeps one user: a player moved to user 1 binds nothing and reads 0.
struct PLAYER_FIXTURE
{
    INPUT_SCOPE _input;
    GAME_SCOPE _game;
    TEST_DEVICE* _pad;

    PLAYER_FIXTURE() { _pad = _input.Connect(DEVICE_TYPE_PAD, {1001, 1005}); }
};

struct FREEZE_CASE
{
    bool _freeze;
    float _duringPause;
};

TEST(PlayerInputClientTest, ObjectsFreezeDuringAPause)
{
    const FREEZE_CASE cases[] = {{true, 0.8f}, {false, -0.3f}};
    for (const FREEZE_CASE& c : cases)
    {
        PLAYER_FIXTURE f;
        PLAYER_INPUT_OBJECT stick;
        stick._freezeDuringPause = c._freeze;
        stick.SetObjectId(1001);
        f._pad->Write(1001, 0.8f);
        EXPECT_EQ(stick.ReadValue(), 0.8f);
        f._game.Pause();
        EXPECT_TRUE(stick.IsPaused());
        f._pad->Write(1001, -0.3f);
        EXPECT_EQ(stick.ReadValue(), c._duringPause);
        f._game.Resume();
        EXPECT_EQ(stick.ReadValue(), -0.3f);
    }
}

TEST(PlayerInputClientTest, AClientMadeDuringAPauseStartsPaused)
{
    PLAYER_FIXTURE f;
    f._game.Pause();
    PLAYER_INPUT_OBJECT stick;
    EXPECT_TRUE(stick.IsPaused());
    f._game.Resume();
    EXPECT_FALSE(stick.IsPaused());
}

struct WATCH_CASE
{
    std::vector<float> _duringPause;
    u32 _toldAtResume;
    float _new;
    float _old;
};

TEST(PlayerInputClientTest, WatchersTellOneChangeAtResume)
{
    const WATCH_CASE cases[] = {{{0.1f, 0.5f}, 1, 0.5f, 0.8f}, {{}, 0, 0.0f, 0.0f}};
    for (const WATCH_CASE& c : cases)
    {
        PLAYER_FIXTURE f;
        PLAYER_INPUT_WATCHER watcher;
        VALUE_LOG log;
        watcher.GetChangeList().AddListener(&log);
        watcher.GetWatcher().SetObjectId(1001);
        f._pad->Write(1001, 0.8f);
        watcher.GetWatcher().Flush();
        ASSERT_EQ(log._entries.size(), 1u);
        EXPECT_EQ(log._entries[0]._sender, &watcher);
        f._game.Pause();
        for (float value : c._duringPause)
        {
            f._pad->Write(1001, value);
            watcher.GetWatcher().Flush();
        }
        EXPECT_EQ(watcher.ReadValue(), 0.8f);
        EXPECT_EQ(log._entries.size(), 1u);
        f._game.Resume();
        ASSERT_EQ(log._entries.size(), 1u + c._toldAtResume);
        if (c._toldAtResume != 0)
        {
            EXPECT_EQ(log._entries.back()._new, c._new);
            EXPECT_EQ(log._entries.back()._old, c._old);
        }
    }
}

TEST(PlayerInputClientTest, FollowsThePlayersUser)
{
    PLAYER_FIXTURE f;
    PLAYER_INPUT_OBJECT stick;
    stick.SetObjectId(1001);
    f._pad->Write(1001, 0.6f);
    EXPECT_EQ(stick.ReadValue(), 0.6f);
    EXPECT_EQ(stick.GetUserIndex(), 0);
    f._game.SetUser(0, 1);
    EXPECT_EQ(stick.GetUserIndex(), 1);
    EXPECT_EQ(stick.GetBinding().GetUserIndex(), 1);
    EXPECT_EQ(stick.GetCachedValue(), 0.0f);
    EXPECT_EQ(stick.ReadValue(), 0.0f);
    f._game.SetUser(0, 0);
    EXPECT_EQ(stick.ReadValue(), 0.6f);
    // Another player's record does not concern it.
    f._game.SetUser(2, 1);
    EXPECT_EQ(stick.GetUserIndex(), 0);
}

TEST(PlayerInputClientTest, PlayerIndexOutOfTheTableDoesNothing)
{
    PLAYER_FIXTURE f;
    PLAYER_INPUT_OBJECT stick;
    stick.SetObjectId(1001);
    stick.SetPlayerIndex(5);
    f._game.SetUser(0, 1);
    EXPECT_EQ(stick.GetUserIndex(), 0);
    f._pad->Write(1001, 0.4f);
    EXPECT_EQ(stick.ReadValue(), 0.4f);
    stick.SetPlayerIndex(0);
    EXPECT_EQ(stick.GetUserIndex(), 1);
}

TEST(PlayerInputClientTest, WithoutAPlayerTableInputFollowsUser0)
{
    INPUT_SCOPE input;
    TEST_DEVICE* pad = input.Connect(DEVICE_TYPE_PAD, {1001});
    PLAYER_INPUT_OBJECT stick;
    stick.SetObjectId(1001);
    pad->Write(1001, 0.5f);
    EXPECT_EQ(stick.ReadValue(), 0.5f);
    EXPECT_FALSE(stick.IsPaused());
}

TEST(PlayerInputClientTest, ButtonsRelayAndIgnoreThePause)
{
    PLAYER_FIXTURE f;
    PLAYER_INPUT_BUTTON button;
    VALUE_LOG presses;
    VALUE_LOG releases;
    button.GetPressList().AddListener(&presses);
    button.GetReleaseList().AddListener(&releases);
    button.GetButton().GetWatcher().SetObjectId(1005);
    f._game.Pause();
    f._pad->Write(1005, 1.0f);
    button.GetButton().Update(0.016f, 0.016f);
    EXPECT_EQ(presses._others, 1u);
    f._pad->Write(1005, 0.0f);
    button.GetButton().Update(0.016f, 0.016f);
    EXPECT_EQ(releases._others, 1u);
    f._game.SetUser(0, 1);
    EXPECT_EQ(button.GetButton().GetWatcher().GetUserIndex(), 1);
}

TEST(PlayerInputClientTest, DeviceReferenceNamesThePlayersFirstPad)
{
    PLAYER_FIXTURE f;
    PLAYER_DEVICE_REF ref;
    EXPECT_TRUE(ref.GetReference().Resolve());
    EXPECT_EQ(ref.GetReference().GetDevice(), f._pad);
    f._game.SetUser(0, 1);
    EXPECT_FALSE(ref.GetReference().Resolve());
}

TEST(PlayerInputClientTest, DestroyedClientsLeaveEveryList)
{
    PLAYER_FIXTURE f;
    {
        PLAYER_INPUT_WATCHER watcher;
        PLAYER_INPUT_BUTTON button;
        EXPECT_EQ(f._game._pauseList.GetListenerCount(), 2u);
    }
    EXPECT_EQ(f._game._pauseList.GetListenerCount(), 0u);
    EXPECT_EQ(f._game._resumeList.GetListenerCount(), 0u);
    EXPECT_EQ(f._game._players[0]._listeners.GetListenerCount(), 0u);
}
} // namespace
} // namespace KMT

// Input that follows a player of the game configuration rather than an input user:
// PLAYER_INPUT_CLIENT re-targets its input when the player's user changes and watches the game's
// pause; PLAYER_INPUT_OBJECT, PLAYER_INPUT_WATCHER, PLAYER_INPUT_BUTTON and PLAYER_DEVICE_REF
// build on it.
#pragma once

#include "input/input_button.h"
#include "input/input_client.h"

#include "core/listener_list.h"
#include "core/types.h"

namespace KMT
{
struct INPUT_PLAYER_VIEW;

class PLAYER_INPUT_CLIENT
{
public:
    // The players of the configuration.
    static constexpr i32 PLAYER_COUNT = 4;
    static constexpr i32 CURRENT_PLAYER = -1;

    // Joins the active game manager's pause lists (paused when its count is above 0) and the
    // current player's record.
    PLAYER_INPUT_CLIENT();
    PLAYER_INPUT_CLIENT(const PLAYER_INPUT_CLIENT&) = delete;
    PLAYER_INPUT_CLIENT& operator=(const PLAYER_INPUT_CLIENT&) = delete;
    virtual ~PLAYER_INPUT_CLIENT();

    virtual void OnPaused() {}
    virtual void OnResumed() {}
    virtual void OnUserChanged(i32 userIndex) = 0;

    // Takes the player's user index when it changed, and joins the player's record.
    void Attach();
    // -1: the current player.
    void SetPlayerIndex(i32 playerIndex);
    // Leaves the pause lists and the player's record.
    void Detach();

    bool IsPaused() const { return _paused; }
    i32 GetPlayerIndex() const { return _playerIndex; }
    i32 GetUserIndex() const { return _userIndex; }

    bool _freezeDuringPause = true;

protected:
    bool IsFrozen() const { return _paused && _freezeDuringPause; }

private:
    static void PauseNotified(void* owner, LISTENER_ARG, LISTENER_ARG, LISTENER_ARG);
    static void ResumeNotified(void* owner, LISTENER_ARG, LISTENER_ARG, LISTENER_ARG);
    static void PlayerChanged(void* owner, LISTENER_ARG, LISTENER_ARG, LISTENER_ARG);
    bool GetPlayer(INPUT_PLAYER_VIEW& out) const;
    void RefreshUserIndex();

    CALLBACK_LISTENER _pauseListener;
    CALLBACK_LISTENER _resumeListener;
    CALLBACK_LISTENER _playerListener;
    bool _paused = false;
    i32 _playerIndex = CURRENT_PLAYER;
    i32 _userIndex = -1;
};

// A binding on the player's user whose value freezes during a pause.
class PLAYER_INPUT_OBJECT : public PLAYER_INPUT_CLIENT
{
public:
    PLAYER_INPUT_OBJECT();
    ~PLAYER_INPUT_OBJECT() override;

    // The value cached at the pause while frozen, else the binding's filtered read.
    float ReadValue();
    void SetObjectId(i32 id) { _binding.SetObjectId(id); }
    // Unbound, id -1, value mode 0.
    void Reset();

    void OnPaused() override;
    void OnUserChanged(i32 userIndex) override;

    INPUT_OBJECT_BINDING& GetBinding() { return _binding; }
    float GetCachedValue() const { return _cachedValue; }

private:
    INPUT_OBJECT_BINDING _binding;
    float _cachedValue = 0.0f;
};

// A watcher on the player's user: changes during a frozen pause are held back and told as one
// change at resume.
class PLAYER_INPUT_WATCHER : public PLAYER_INPUT_CLIENT
{
public:
    // The value that says no change arrived during the pause.
    static constexpr float NO_CHANGE = -666.666f;

    PLAYER_INPUT_WATCHER();
    ~PLAYER_INPUT_WATCHER() override;

    float ReadValue();
    void OnPaused() override;
    void OnResumed() override;
    void OnUserChanged(i32 userIndex) override;

    // Told (player watcher, new, old).
    LISTENER_LIST& GetChangeList() { return _changeList; }
    INPUT_OBJECT_WATCHER& GetWatcher() { return _watcher; }

private:
    static void WatcherChanged(void* owner, LISTENER_ARG, LISTENER_ARG, LISTENER_ARG);

    LISTENER_LIST _changeList;
    CALLBACK_LISTENER _relay;
    INPUT_OBJECT_WATCHER _watcher;
    float _cachedValue = 0.0f;
    float _changedDuringPause = NO_CHANGE;
};

// A button on the player's user; pauses do not affect it.
class PLAYER_INPUT_BUTTON : public PLAYER_INPUT_CLIENT
{
public:
    PLAYER_INPUT_BUTTON();
    ~PLAYER_INPUT_BUTTON() override;

    void OnUserChanged(i32 userIndex) override;

    INPUT_BUTTON& GetButton() { return _button; }
    LISTENER_LIST& GetPressList() { return _pressList; }
    LISTENER_LIST& GetReleaseList() { return _releaseList; }

private:
    static void Pressed(void* owner, LISTENER_ARG, LISTENER_ARG, LISTENER_ARG);
    static void Released(void* owner, LISTENER_ARG, LISTENER_ARG, LISTENER_ARG);

    CALLBACK_LISTENER _pressRelay;
    LISTENER_LIST _pressList;
    CALLBACK_LISTENER _releaseRelay;
    LISTENER_LIST _releaseList;
    INPUT_BUTTON _button;
};

// The first pad of the player's user.
class PLAYER_DEVICE_REF : public PLAYER_INPUT_CLIENT
{
public:
    PLAYER_DEVICE_REF();

    void OnUserChanged(i32 userIndex) override;
    INPUT_DEVICE_REF& GetReference() { return _reference; }

private:
    INPUT_DEVICE_REF _reference;
};
} // namespace KMT

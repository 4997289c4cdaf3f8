// Player input clients: following the player's user and the game's pause.
#include "input/player_input_client.h"

#include "input/input_device.h"
#include "input/input_hooks.h"

namespace KMT
{
namespace
{
// The active game manager's pause lists and count; false when none is active.
bool GetActivePause(LISTENER_LIST*& pauseList, LISTENER_LIST*& resumeList, i32& count)
{
    const auto getPause = GetInputGameHooks()._getActivePause;
    pauseList = nullptr;
    resumeList = nullptr;
    count = 0;
    return getPause != nullptr && getPause(&pauseList, &resumeList, &count);
}
} // namespace

// ---------------------------------------------------------------------------------------
// PLAYER_INPUT_CLIENT

PLAYER_INPUT_CLIENT::PLAYER_INPUT_CLIENT()
    : _pauseListener(this, PauseNotified), _resumeListener(this, ResumeNotified),
      _playerListener(this, PlayerChanged)
{
    LISTENER_LIST* pauseList = nullptr;
    LISTENER_LIST* resumeList = nullptr;
    i32 count = 0;
    if (GetActivePause(pauseList, resumeList, count))
    {
        if (pauseList != nullptr)
            pauseList->AddListener(&_pauseListener);
        if (resumeList != nullptr)
            resumeList->AddListener(&_resumeListener);
        _paused = count > 0;
    }
    INPUT_PLAYER_VIEW player;
    if (GetPlayer(player) && player._listeners != nullptr)
        player._listeners->AddListener(&_playerListener);
}

PLAYER_INPUT_CLIENT::~PLAYER_INPUT_CLIENT()
{
    Detach();
}

void PLAYER_INPUT_CLIENT::PauseNotified(void* owner, LISTENER_ARG, LISTENER_ARG, LISTENER_ARG)
{
    PLAYER_INPUT_CLIENT* client = static_cast<PLAYER_INPUT_CLIENT*>(owner);
    client->_paused = true;
    client->OnPaused();
}

void PLAYER_INPUT_CLIENT::ResumeNotified(void* owner, LISTENER_ARG, LISTENER_ARG, LISTENER_ARG)
{
    PLAYER_INPUT_CLIENT* client = static_cast<PLAYER_INPUT_CLIENT*>(owner);
    client->_paused = false;
    client->OnResumed();
}

void PLAYER_INPUT_CLIENT::PlayerChanged(void* owner, LISTENER_ARG, LISTENER_ARG, LISTENER_ARG)
{
    static_cast<PLAYER_INPUT_CLIENT*>(owner)->RefreshUserIndex();
}

bool PLAYER_INPUT_CLIENT::GetPlayer(INPUT_PLAYER_VIEW& out) const
{
    if (_playerIndex != CURRENT_PLAYER && static_cast<u32>(_playerIndex) >= static_cast<u32>(PLAYER_COUNT))
        return false;
    const auto getPlayer = GetInputGameHooks()._getPlayer;
    return getPlayer != nullptr && getPlayer(_playerIndex, &out);
}

void PLAYER_INPUT_CLIENT::RefreshUserIndex()
{
    INPUT_PLAYER_VIEW player;
    if (!GetPlayer(player) || player._userIndex == _userIndex)
        return;
    _userIndex = player._userIndex;
    OnUserChanged(_userIndex);
}

void PLAYER_INPUT_CLIENT::Attach()
{
    INPUT_PLAYER_VIEW player;
    if (!GetPlayer(player))
        return;
    RefreshUserIndex();
    if (player._listeners != nullptr)
        player._listeners->AddListener(&_playerListener);
}

void PLAYER_INPUT_CLIENT::SetPlayerIndex(i32 playerIndex)
{
    _playerListener.LeaveAllLists();
    _playerIndex = playerIndex;
    Attach();
}

void PLAYER_INPUT_CLIENT::Detach()
{
    _pauseListener.LeaveAllLists();
    _resumeListener.LeaveAllLists();
    _playerListener.LeaveAllLists();
}

// ---------------------------------------------------------------------------------------
// PLAYER_INPUT_OBJECT

PLAYER_INPUT_OBJECT::PLAYER_INPUT_OBJECT()
{
    Attach();
}

PLAYER_INPUT_OBJECT::~PLAYER_INPUT_OBJECT()
{
    // Notifications could reach the binding while the base detaches: detach first.
    Detach();
}

float PLAYER_INPUT_OBJECT::ReadValue()
{
    if (IsFrozen())
        return _cachedValue;
    _cachedValue = _binding.ReadValue();
    return _cachedValue;
}

void PLAYER_INPUT_OBJECT::Reset()
{
    _binding.SetObjectId(-1);
    _binding._valueMode = IVM_PLAIN;
}

void PLAYER_INPUT_OBJECT::OnPaused()
{
    _cachedValue = _binding.ReadValue();
}

void PLAYER_INPUT_OBJECT::OnUserChanged(i32 userIndex)
{
    _binding.SetUserIndex(userIndex);
    _cachedValue = 0.0f;
}

// ---------------------------------------------------------------------------------------
// PLAYER_INPUT_WATCHER

PLAYER_INPUT_WATCHER::PLAYER_INPUT_WATCHER() : _relay(this, WatcherChanged)
{
    _watcher.GetChangeList().AddListener(&_relay);
    Attach();
}

PLAYER_INPUT_WATCHER::~PLAYER_INPUT_WATCHER()
{
    Detach();
    _watcher.GetChangeList().RemoveListener(&_relay);
}

void PLAYER_INPUT_WATCHER::WatcherChanged(void* owner, LISTENER_ARG, LISTENER_ARG newValue,
                                          LISTENER_ARG oldValue)
{
    PLAYER_INPUT_WATCHER* watcher = static_cast<PLAYER_INPUT_WATCHER*>(owner);
    const float to = FloatFromListenerArg(newValue);
    if (watcher->IsFrozen())
    {
        watcher->_changedDuringPause = to;
        return;
    }
    watcher->_changeList.NotifyEachValueChange(watcher, to, FloatFromListenerArg(oldValue));
}

float PLAYER_INPUT_WATCHER::ReadValue()
{
    if (IsFrozen())
        return _cachedValue;
    _cachedValue = _watcher.ReadValue();
    return _cachedValue;
}

void PLAYER_INPUT_WATCHER::OnPaused()
{
    _cachedValue = _watcher.ReadValue();
    _changedDuringPause = NO_CHANGE;
}

void PLAYER_INPUT_WATCHER::OnResumed()
{
    if (_changedDuringPause != NO_CHANGE)
        _changeList.NotifyEachValueChange(this, _changedDuringPause, _cachedValue);
    _changedDuringPause = _cachedValue;
}

void PLAYER_INPUT_WATCHER::OnUserChanged(i32 userIndex)
{
    _watcher.SetUserIndex(userIndex);
    _cachedValue = 0.0f;
}

// ---------------------------------------------------------------------------------------
// PLAYER_INPUT_BUTTON

PLAYER_INPUT_BUTTON::PLAYER_INPUT_BUTTON() : _pressRelay(this, Pressed), _releaseRelay(this, Released)
{
    _button.GetPressList().AddListener(&_pressRelay);
    _button.GetReleaseList().AddListener(&_releaseRelay);
    Attach();
}

PLAYER_INPUT_BUTTON::~PLAYER_INPUT_BUTTON()
{
    Detach();
    _button.GetPressList().RemoveListener(&_pressRelay);
    _button.GetReleaseList().RemoveListener(&_releaseRelay);
    _button.Stop();
}

void PLAYER_INPUT_BUTTON::Pressed(void* owner, LISTENER_ARG, LISTENER_ARG, LISTENER_ARG)
{
    static_cast<PLAYER_INPUT_BUTTON*>(owner)->_pressList.NotifyEach0();
}

void PLAYER_INPUT_BUTTON::Released(void* owner, LISTENER_ARG, LISTENER_ARG, LISTENER_ARG)
{
    static_cast<PLAYER_INPUT_BUTTON*>(owner)->_releaseList.NotifyEach0();
}

void PLAYER_INPUT_BUTTON::OnUserChanged(i32 userIndex)
{
    _button.GetWatcher().SetUserIndex(userIndex);
}

// ---------------------------------------------------------------------------------------
// PLAYER_DEVICE_REF

PLAYER_DEVICE_REF::PLAYER_DEVICE_REF() : _reference(DEVICE_TYPE_PAD, 0, 0)
{
    Attach();
}

void PLAYER_DEVICE_REF::OnUserChanged(i32 userIndex)
{
    _reference.SetUserIndex(userIndex);
}
} // namespace KMT

// The calls the input layer makes outside itself: down to the platform's input layer and up to
// the game layers (pause, players, camera). Installed once at start-up; every member may stay
// null, and then the plain path runs.
#pragma once

#include "core/types.h"

namespace KMT
{
class LISTENER_LIST;

// Installed by the platform's input layer.
struct INPUT_PLATFORM_HOOKS
{
    // True when the key right of Tab types 'a'. Null: the layout counts as QWERTY.
    bool (*_isAzertyLayout)() = nullptr;
    // On: the pointer is hidden and held, the mouse reports relative motion only.
    void (*_setRelativeMouseMode)(bool on) = nullptr;
    // The desktop's size in pixels; false when unknown.
    bool (*_getDesktopSize)(i32* width, i32* height) = nullptr;
};

// One player record of the game configuration, as player input clients follow it.
struct INPUT_PLAYER_VIEW
{
    // Told whenever the record changes; its listeners re-read the user index.
    LISTENER_LIST* _listeners = nullptr;
    i32 _userIndex = 0;
};

// Installed by the game layers above input.
struct INPUT_GAME_HOOKS
{
    // The active game manager's pause and resume lists and its pause count; false when no game
    // manager is active.
    bool (*_getActivePause)(LISTENER_LIST** pauseList, LISTENER_LIST** resumeList, i32* pauseCount) = nullptr;
    // The player record at the index (-1: the current player); false without a player table or
    // when the index resolves above 3.
    bool (*_getPlayer)(i32 playerIndex, INPUT_PLAYER_VIEW* out) = nullptr;
    // The camera director's orientation input for the active display's viewport 1; false when
    // there is no such viewport. cameraInput receives the configuration's camera-input switch.
    bool (*_readCameraOrientation)(u32 contextId, float x, float y, float signX, float signY, float* outX,
                                   float* outY, bool* cameraInput) = nullptr;
};

void SetInputPlatformHooks(const INPUT_PLATFORM_HOOKS& hooks);
const INPUT_PLATFORM_HOOKS& GetInputPlatformHooks();
void SetInputGameHooks(const INPUT_GAME_HOOKS& hooks);
const INPUT_GAME_HOOKS& GetInputGameHooks();
} // namespace KMT

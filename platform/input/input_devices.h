// The attached devices as the input layer keeps them (platform-internal; shared with the replay).
#pragma once

#include "platform/input/input.h"

#include <SDL.h>

namespace KMT
{
struct INPUT_DEVICE_RECORD
{
    SDL_JoystickID _instance = -1;
    SDL_Joystick* _joystick = nullptr;
    SDL_GameController* _controller = nullptr;
    INPUT_JOYSTICK_INFO _info;
    // The replay's pad number, or -1 for a real device.
    int _scriptPad = -1;
    // A replayed pad has no touchpad and no sensors: the script writes these directly.
    INPUT_PAD_TOUCH _scriptTouches[2];
    float _scriptAcceleration[3] = {};
    float _scriptAngularVelocity[3] = {};
    bool _scriptTouchButton = false;
    // Touch numbering of a real pad: the finger ids last seen down and the next number to give.
    bool _touchWasDown[2] = {};
    std::uint8_t _touchIds[2] = {};
    std::uint8_t _nextTouchId = 0;
    // What a replayed pad was last told, so that a re-sent command is logged once.
    std::uint16_t _loggedRumble[2] = {};
    std::uint8_t _loggedLed[3] = {};
    bool _ledLogged = false;
};

// Opens a joystick by its SDL device index when not tracked yet; null when it cannot be opened.
INPUT_DEVICE_RECORD* InputOpenDevice(int deviceIndex);
INPUT_DEVICE_RECORD* InputFindDevice(SDL_JoystickID instance);
// Closes and forgets a tracked device.
void InputCloseDevice(SDL_JoystickID instance);
const INPUT_SYSTEM_HOOKS& InputHooks();
void InputLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The replay's start and end (input_script.cpp).
void InputScriptLoadFromEnvironment();
void InputScriptStop();
} // namespace KMT

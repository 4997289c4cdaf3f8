// INPUT_SINGLETON: the input manager. No device is read yet; it keeps the started byte, the
// flags the shell sets and the window-focus state it tells its focus listeners about.
#pragma once

#include "core/types.h"

namespace KMT
{
class INPUT_SINGLETON
{
public:
    // Flags word bits.
    static constexpr u32 FLAG_WINDOW_FOCUSED = 1u << 2;
    static constexpr u32 FLAG_DISABLE_WHEN_UNFOCUSED = 1u << 3;
    // The refocus timer value set when the window regains the focus.
    static constexpr double REFOCUS_TIMER = 1000.0;

    // Creates the manager once and enters it as "INPUT_SINGLETON".
    static INPUT_SINGLETON* Create();
    static INPUT_SINGLETON* Get() { return s_instance; }
    static void Destroy();

    bool IsWindowFocused() const { return (_flags & FLAG_WINDOW_FOCUSED) != 0; }
    // Marks the window focused, sets the refocus timer and notifies the focus listeners; nothing
    // when it already counts as focused.
    void OnWindowFocusGained();
    // Clears the mark and notifies the focus-lost listeners; nothing when not focused.
    void OnWindowFocusLost();
    void SetDisabledWhenUnfocused(bool on);
    // Start-up: the manager is running.
    void Start() { _started = 1; }

    u8 _started = 0;
    u32 _flags = 0;
    double _refocusTimer = 0.0;
    // How many times the listeners were told (no listener kind exists yet).
    u32 _focusGainedNotifications = 0;
    u32 _focusLostNotifications = 0;

private:
    INPUT_SINGLETON() = default;
    static INPUT_SINGLETON* s_instance;
};
} // namespace KMT

// INPUT_SINGLETON: creation and window focus.
#include "input/input_singleton.h"

#include "core/manager_registry.h"

namespace KMT
{
INPUT_SINGLETON* INPUT_SINGLETON::s_instance = nullptr;

INPUT_SINGLETON* INPUT_SINGLETON::Create()
{
    if (s_instance == nullptr)
    {
        s_instance = new INPUT_SINGLETON();
        RegisterManager("INPUT_SINGLETON", s_instance);
    }
    return s_instance;
}

void INPUT_SINGLETON::Destroy()
{
    delete s_instance;
    s_instance = nullptr;
}

void INPUT_SINGLETON::OnWindowFocusGained()
{
    if (IsWindowFocused())
        return;
    _flags |= FLAG_WINDOW_FOCUSED;
    _refocusTimer = REFOCUS_TIMER;
    ++_focusGainedNotifications;
}

void INPUT_SINGLETON::OnWindowFocusLost()
{
    if (!IsWindowFocused())
        return;
    _flags &= ~FLAG_WINDOW_FOCUSED;
    ++_focusLostNotifications;
}

void INPUT_SINGLETON::SetDisabledWhenUnfocused(bool on)
{
    if (on)
        _flags |= FLAG_DISABLE_WHEN_UNFOCUSED;
    else
        _flags &= ~FLAG_DISABLE_WHEN_UNFOCUSED;
}
} // namespace KMT

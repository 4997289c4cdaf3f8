// The window layer's hand-off of SDL input events (platform-internal).
#pragma once

union SDL_Event;

namespace KMT
{
// Takes a key, mouse, joystick, controller, touch or sensor event; false for any other.
bool InputHandleEvent(const SDL_Event& event);
} // namespace KMT

// The input layer's installed outside calls.
#include "input/input_hooks.h"

namespace KMT
{
namespace
{
INPUT_PLATFORM_HOOKS s_platformHooks;
INPUT_GAME_HOOKS s_gameHooks;
} // namespace

void SetInputPlatformHooks(const INPUT_PLATFORM_HOOKS& hooks)
{
    s_platformHooks = hooks;
}

const INPUT_PLATFORM_HOOKS& GetInputPlatformHooks()
{
    return s_platformHooks;
}

void SetInputGameHooks(const INPUT_GAME_HOOKS& hooks)
{
    s_gameHooks = hooks;
}

const INPUT_GAME_HOOKS& GetInputGameHooks()
{
    return s_gameHooks;
}
} // namespace KMT

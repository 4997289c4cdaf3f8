// The calls the save tasks make into the game-object world's save service, which sits above them.
#pragma once

#include "core/string.h"

namespace KMT
{
// Installed once at start-up, before the request thread runs. A null member stands for the
// save service as it is specified: present, and its entry check answers true (it copies nothing;
// saves are kept safe by replacing files atomically instead).
struct SAVE_SERVICE_HOOKS
{
    // False while the world has not made its save service.
    bool (*_hasSaveService)() = nullptr;
    bool (*_checkEntry)(const STRING& entry) = nullptr;
};

void SetSaveServiceHooks(const SAVE_SERVICE_HOOKS& hooks);
const SAVE_SERVICE_HOOKS& GetSaveServiceHooks();
} // namespace KMT

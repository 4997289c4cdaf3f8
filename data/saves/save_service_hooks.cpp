// The save tasks' installed hooks.
#include "data/saves/save_service_hooks.h"

namespace KMT
{
namespace
{
SAVE_SERVICE_HOOKS s_saveServiceHooks;
} // namespace

void SetSaveServiceHooks(const SAVE_SERVICE_HOOKS& hooks)
{
    s_saveServiceHooks = hooks;
}

const SAVE_SERVICE_HOOKS& GetSaveServiceHooks()
{
    return s_saveServiceHooks;
}
} // namespace KMT

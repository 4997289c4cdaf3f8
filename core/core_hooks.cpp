// The core library's installed hooks.
#include "core/core_hooks.h"

namespace KMT
{
namespace
{
CORE_HOOKS s_hooks;
} // namespace

void SetCoreHooks(const CORE_HOOKS& hooks)
{
    s_hooks = hooks;
}

const CORE_HOOKS& GetCoreHooks()
{
    return s_hooks;
}
} // namespace KMT

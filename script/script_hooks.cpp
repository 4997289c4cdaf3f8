// The script layer's installed hooks.
#include "script/script_hooks.h"

namespace KMT
{
namespace
{
SCRIPT_HOOKS s_hooks;
} // namespace

void SetScriptHooks(const SCRIPT_HOOKS& hooks)
{
    s_hooks = hooks;
}

const SCRIPT_HOOKS& GetScriptHooks()
{
    return s_hooks;
}
} // namespace KMT

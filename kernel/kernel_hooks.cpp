// The kernel's installed hooks.
#include "kernel/kernel_hooks.h"

namespace KMT
{
namespace
{
KERNEL_HOOKS s_hooks;
} // namespace

void SetKernelHooks(const KERNEL_HOOKS& hooks)
{
    s_hooks = hooks;
}

const KERNEL_HOOKS& GetKernelHooks()
{
    return s_hooks;
}
} // namespace KMT

// The object model's answers to the kernel's hooks: the catalog test, instance lookups and
// names, and the class registry's classes for the editor's parameter descriptions.
#pragma once

#include "kernel/kernel_hooks.h"

namespace KMT
{
// Every answer asks the services at the time of the call: before they exist the answers are
// false, 0 and nothing.
KERNEL_HOOKS GetObjectModelKernelHooks();
} // namespace KMT

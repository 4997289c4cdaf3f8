// The calls kernel code makes into the object model above it.
#pragma once

#include "core/string.h"
#include "core/types.h"

namespace KMT
{
// Installed once at start-up, before any thread runs; every member may stay null (the callers
// then answer false, 0 or their fallback text, and do nothing).
struct KERNEL_HOOKS
{
    // The provider and the archive ask about classes and instances, which the object model owns.
    bool (*_isCatalogClass)(u32 classId) = nullptr;
    // Fills the object model's handle at out; false when the object services do not exist.
    bool (*_lookupInstance)(u32 classId, u32 instanceId, void* out) = nullptr;
    // False when the object services do not exist.
    bool (*_getClassName)(STRING& out, u32 classId) = nullptr;
    bool (*_getInstanceName)(STRING& out, u32 classId, u32 instanceId) = nullptr;
    // Editor parameter descriptions list the classes a reference may name, in registry order.
    u32 (*_getClassFlags)(u32 classId) = nullptr;
    u32 (*_getClassCount)() = nullptr;
    u32 (*_getClassIdAt)(u32 index) = nullptr;
    // The class is the ancestor itself or has it among its ancestors.
    bool (*_isClassOrDerived)(u32 classId, u32 ancestorId) = nullptr;
};

void SetKernelHooks(const KERNEL_HOOKS& hooks);
const KERNEL_HOOKS& GetKernelHooks();
} // namespace KMT

// MANAGER_REGISTRY: the process-wide table of long-lived managers by upper-case name.
// Its layout is read as it is by plug-ins, which receive the address of the count.
#pragma once

#include "core/types.h"

#include <cstddef>

namespace KMT
{
struct MANAGER_ENTRY
{
    static constexpr u32 NAME_SIZE = 128;

    char _name[NAME_SIZE];
    void* _manager;
};

struct MANAGER_REGISTRY
{
    static constexpr u32 CAPACITY = 64;

    u32 _count;
    u32 _padding;
    MANAGER_ENTRY _entries[CAPACITY];

    // Appends in registration order; a full table or a name of 128 characters or more
    // stores nothing and answers false.
    bool Register(const char* name, void* manager);
    // The first entry whose name equals the given one byte for byte, else null.
    void* Find(const char* name) const;
    // Points the first entry of that name at the manager (null included), else registers it
    // when it is not null: a manager made again after a stop keeps its one entry.
    bool Replace(const char* name, void* manager);
};

static_assert(sizeof(MANAGER_ENTRY) == 136);
static_assert(offsetof(MANAGER_REGISTRY, _entries) == 8);
static_assert(sizeof(MANAGER_REGISTRY) == 8 + 64 * 136);

// The one table of the program, zero at load. No lock: registrations happen on the main
// thread at start-up or on the thread that creates a manager on first use.
extern MANAGER_REGISTRY g_managerRegistry;

inline bool RegisterManager(const char* name, void* manager)
{
    return g_managerRegistry.Register(name, manager);
}
inline void* FindManager(const char* name)
{
    return g_managerRegistry.Find(name);
}
inline bool ReplaceManager(const char* name, void* manager)
{
    return g_managerRegistry.Replace(name, manager);
}
} // namespace KMT

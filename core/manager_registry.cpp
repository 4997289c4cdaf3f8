// The named-manager registry's table and its operations.
#include "core/manager_registry.h"

#include <cstring>

namespace KMT
{
MANAGER_REGISTRY g_managerRegistry = {};

bool MANAGER_REGISTRY::Register(const char* name, void* manager)
{
    if (_count >= CAPACITY || name == nullptr)
        return false;
    const size_t length = std::strlen(name);
    if (length >= MANAGER_ENTRY::NAME_SIZE)
        return false;
    MANAGER_ENTRY& entry = _entries[_count];
    std::memcpy(entry._name, name, length + 1);
    entry._manager = manager;
    ++_count;
    return true;
}

bool MANAGER_REGISTRY::Replace(const char* name, void* manager)
{
    if (name == nullptr)
        return false;
    const u32 count = _count < CAPACITY ? _count : CAPACITY;
    for (u32 i = 0; i < count; ++i)
    {
        if (std::strcmp(_entries[i]._name, name) == 0)
        {
            _entries[i]._manager = manager;
            return true;
        }
    }
    return manager != nullptr && Register(name, manager);
}

void* MANAGER_REGISTRY::Find(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    const u32 count = _count < CAPACITY ? _count : CAPACITY;
    for (u32 i = 0; i < count; ++i)
    {
        if (std::strcmp(_entries[i]._name, name) == 0)
            return _entries[i]._manager;
    }
    return nullptr;
}
} // namespace KMT

// Named shared memory blocks another process of the same user can map.
#pragma once

#include <cstdint>

namespace KMT
{
struct SYSTEM_SHARED_MEMORY
{
    std::int32_t _handle = -1;
    void* _view = nullptr;
    std::uint32_t _size = 0;
};

// Creates the block exclusively (a name that already exists fails, so nobody can hand us a
// block of theirs), readable and writable by the user only, zero-filled, and maps all of it.
// name is "/NAME". False when either step fails; nothing is left behind then.
bool SystemCreateSharedMemory(const char* name, std::uint32_t size, SYSTEM_SHARED_MEMORY& out);
// Maps an existing block for reading and writing (the reader's side).
bool SystemOpenSharedMemory(const char* name, std::uint32_t size, SYSTEM_SHARED_MEMORY& out);
// Unmaps the view and closes the handle; the name stays until SystemRemoveSharedMemory.
void SystemCloseSharedMemory(SYSTEM_SHARED_MEMORY& memory);
bool SystemRemoveSharedMemory(const char* name);
} // namespace KMT

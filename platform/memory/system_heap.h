// The C runtime heap, used by MEM when its pools are switched off, with the aligned forms the
// engine expects (aligned allocation, aligned reallocation).
#pragma once

#include <cstddef>

namespace KMT
{
void* SystemHeapAllocate(std::size_t size);
void* SystemHeapReallocate(void* pointer, std::size_t size);
void SystemHeapFree(void* pointer);

// Alignment rounded up to a power of two of at least 16.
void* SystemHeapAllocateAligned(std::size_t alignment, std::size_t size);
// Moves the block to a new aligned one, keeping min(old usable size, size) bytes.
void* SystemHeapReallocateAligned(void* pointer, std::size_t alignment, std::size_t size);
void SystemHeapFreeAligned(void* pointer);

// Usable bytes of a block of this heap; 0 for null.
std::size_t SystemHeapUsableSize(const void* pointer);
} // namespace KMT

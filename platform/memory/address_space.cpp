// Address space on Linux: PROT_NONE reservations, committed by mprotect, decommitted by
// mapping fresh inaccessible pages over the range.
#include "platform/memory/address_space.h"

#include <sys/mman.h>
#include <unistd.h>

namespace KMT
{
std::size_t GetSystemPageSize()
{
    static const std::size_t pageSize = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return pageSize;
}

void* ReserveAddressSpace(std::size_t size, std::uintptr_t hint)
{
    if (size == 0)
        return nullptr;
    // No MAP_FIXED: a busy hint must not replace someone else's mapping.
    void* base = ::mmap(reinterpret_cast<void*>(hint), size, PROT_NONE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return base == MAP_FAILED ? nullptr : base;
}

void* ReserveAlignedAddressSpace(std::size_t size, std::size_t alignment, std::uintptr_t hint)
{
    if (size == 0 || alignment == 0 || (alignment & (alignment - 1)) != 0 || size > SIZE_MAX - alignment)
        return nullptr;
    if (alignment <= GetSystemPageSize())
        return ReserveAddressSpace(size, hint);

    const std::size_t span = size + alignment;
    void* raw = ReserveAddressSpace(span, hint);
    if (raw == nullptr)
        return nullptr;
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + alignment - 1) & ~(static_cast<std::uintptr_t>(alignment) - 1);
    const std::uintptr_t end = start + span;
    if (aligned > start)
        ::munmap(raw, aligned - start);
    if (end > aligned + size)
        ::munmap(reinterpret_cast<void*>(aligned + size), end - (aligned + size));
    return reinterpret_cast<void*>(aligned);
}

bool CommitAddressSpace(void* address, std::size_t size)
{
    return ::mprotect(address, size, PROT_READ | PROT_WRITE) == 0;
}

bool DecommitAddressSpace(void* address, std::size_t size)
{
    // One call drops the pages and leaves the range reserved and inaccessible.
    void* result =
        ::mmap(address, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0);
    return result == address;
}

bool ReleaseAddressSpace(void* address, std::size_t size)
{
    return ::munmap(address, size) == 0;
}
} // namespace KMT

// The C runtime heap on glibc: aligned blocks come from posix_memalign and are freed by free.
#include "platform/memory/system_heap.h"

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <malloc.h>

namespace KMT
{
namespace
{
std::size_t NormaliseAlignment(std::size_t alignment)
{
    if (alignment < 16)
        return 16;
    if (alignment > (SIZE_MAX >> 1) + 1)
        return 0;
    return std::bit_ceil(alignment);
}
} // namespace

void* SystemHeapAllocate(std::size_t size)
{
    return std::malloc(size);
}

void* SystemHeapReallocate(void* pointer, std::size_t size)
{
    return std::realloc(pointer, size);
}

void SystemHeapFree(void* pointer)
{
    std::free(pointer);
}

void* SystemHeapAllocateAligned(std::size_t alignment, std::size_t size)
{
    alignment = NormaliseAlignment(alignment);
    if (alignment == 0)
        return nullptr;
    void* result = nullptr;
    if (::posix_memalign(&result, alignment, size) != 0)
        return nullptr;
    return result;
}

void* SystemHeapReallocateAligned(void* pointer, std::size_t alignment, std::size_t size)
{
    if (pointer == nullptr)
        return SystemHeapAllocateAligned(alignment, size);
    void* result = SystemHeapAllocateAligned(alignment, size);
    if (result == nullptr)
        return nullptr; // the old block stays valid, as with realloc
    const std::size_t old = ::malloc_usable_size(pointer);
    std::memcpy(result, pointer, old < size ? old : size);
    std::free(pointer);
    return result;
}

void SystemHeapFreeAligned(void* pointer)
{
    std::free(pointer);
}

std::size_t SystemHeapUsableSize(const void* pointer)
{
    return pointer != nullptr ? ::malloc_usable_size(const_cast<void*>(pointer)) : 0;
}
} // namespace KMT

// The program's global operator new and delete in every form: all of them go through MEM.
#include "core/mem.h"

#include <cstdio>
#include <cstdlib>
#include <new>

namespace
{
// Sizes beyond 32 bits cannot be expressed to MEM: refused rather than truncated.
void* AllocateOrNull(std::size_t size, std::size_t alignment)
{
    if (size > 0xFFFFFFFFu || alignment > 0x80000000u)
        return nullptr;
    if (alignment > 16)
        return KMT::MEM::AllocateAligned(static_cast<KMT::u32>(alignment), static_cast<KMT::u32>(size));
    return KMT::MEM::Allocate(static_cast<KMT::u32>(size));
}

// Allocation is not expected to fail; when it does there is nothing sound to return.
void* AllocateOrDie(std::size_t size, std::size_t alignment)
{
    void* block = AllocateOrNull(size, alignment);
    if (block == nullptr) [[unlikely]]
    {
        std::fprintf(stderr, "MEM: out of memory (%zu bytes, alignment %zu)\n", size, alignment);
        std::abort();
    }
    return block;
}
} // namespace

void* operator new(std::size_t size)
{
    return AllocateOrDie(size, 16);
}
void* operator new[](std::size_t size)
{
    return AllocateOrDie(size, 16);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return AllocateOrNull(size, 16);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return AllocateOrNull(size, 16);
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    return AllocateOrDie(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return AllocateOrDie(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return AllocateOrNull(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return AllocateOrNull(size, static_cast<std::size_t>(alignment));
}

void operator delete(void* pointer) noexcept
{
    KMT::MEM::Free(pointer);
}
void operator delete[](void* pointer) noexcept
{
    KMT::MEM::Free(pointer);
}
void operator delete(void* pointer, std::size_t) noexcept
{
    KMT::MEM::Free(pointer);
}
void operator delete[](void* pointer, std::size_t) noexcept
{
    KMT::MEM::Free(pointer);
}
void operator delete(void* pointer, const std::nothrow_t&) noexcept
{
    KMT::MEM::Free(pointer);
}
void operator delete[](void* pointer, const std::nothrow_t&) noexcept
{
    KMT::MEM::Free(pointer);
}
void operator delete(void* pointer, std::align_val_t) noexcept
{
    KMT::MEM::FreeAligned(pointer);
}
void operator delete[](void* pointer, std::align_val_t) noexcept
{
    KMT::MEM::FreeAligned(pointer);
}
void operator delete(void* pointer, std::size_t, std::align_val_t) noexcept
{
    KMT::MEM::FreeAligned(pointer);
}
void operator delete[](void* pointer, std::size_t, std::align_val_t) noexcept
{
    KMT::MEM::FreeAligned(pointer);
}
void operator delete(void* pointer, std::align_val_t, const std::nothrow_t&) noexcept
{
    KMT::MEM::FreeAligned(pointer);
}
void operator delete[](void* pointer, std::align_val_t, const std::nothrow_t&) noexcept
{
    KMT::MEM::FreeAligned(pointer);
}

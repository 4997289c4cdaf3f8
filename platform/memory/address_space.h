// Reserving, committing, decommitting and releasing address space: the pages under MEM's
// regions. Reserved space is inaccessible until committed; decommitted pages read as zero.
#pragma once

#include <cstddef>
#include <cstdint>

namespace KMT
{
// The system's page size in bytes (a power of two).
std::size_t GetSystemPageSize();

// Reserves size bytes, at hint when that range is free, else wherever the system places it.
// Null when the system refuses.
void* ReserveAddressSpace(std::size_t size, std::uintptr_t hint);

// Reserves size bytes whose base is a multiple of alignment (a power of two, at least the page
// size): twice the size is reserved and the unaligned head and tail are given back, so the
// result is aligned even where the system ignores the hint. Null when the system refuses.
void* ReserveAlignedAddressSpace(std::size_t size, std::size_t alignment, std::uintptr_t hint);

// Makes reserved pages readable and writable; false when the system refuses.
bool CommitAddressSpace(void* address, std::size_t size);

// Gives the pages' memory back and makes them inaccessible again; the range stays reserved.
bool DecommitAddressSpace(void* address, std::size_t size);

// Gives a reserved range back to the system.
bool ReleaseAddressSpace(void* address, std::size_t size);
} // namespace KMT

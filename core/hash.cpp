// CRC-32, xxHash32, MurmurHash3 x86 32-bit and xxHash64 (16-byte keys).
#include "core/hash.h"

#include "core/string.h"

#include <bit>
#include <cstring>

namespace KMT
{
namespace
{
struct CRC32_TABLE
{
    u32 _entries[256];

    constexpr CRC32_TABLE() : _entries()
    {
        for (u32 i = 0; i < 256; ++i)
        {
            u32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            _entries[i] = c;
        }
    }
};

constexpr CRC32_TABLE g_crc32Table;

// Stored keys are little-endian; unaligned input is read through memcpy.
u32 Read32(const u8* p)
{
    u32 v;
    std::memcpy(&v, p, 4);
    if constexpr (std::endian::native == std::endian::big)
        v = __builtin_bswap32(v);
    return v;
}

u64 Read64(const u8* p)
{
    u64 v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::big)
        v = __builtin_bswap64(v);
    return v;
}

constexpr u32 XXH32_PRIME1 = 0x9E3779B1u;
constexpr u32 XXH32_PRIME2 = 0x85EBCA77u;
constexpr u32 XXH32_PRIME3 = 0xC2B2AE3Du;
constexpr u32 XXH32_PRIME4 = 0x27D4EB2Fu;
constexpr u32 XXH32_PRIME5 = 0x165667B1u;

constexpr u64 XXH64_PRIME1 = 0x9E3779B185EBCA87ull;
constexpr u64 XXH64_PRIME2 = 0xC2B2AE3D27D4EB4Full;
constexpr u64 XXH64_PRIME3 = 0x165667B19E3779F9ull;
constexpr u64 XXH64_PRIME4 = 0x85EBCA77C2B2AE63ull;
constexpr u64 XXH64_PRIME5 = 0x27D4EB2F165667C5ull;

u32 Xxh32Round(u32 accumulator, u32 input)
{
    accumulator += input * XXH32_PRIME2;
    accumulator = std::rotl(accumulator, 13);
    return accumulator * XXH32_PRIME1;
}

u64 Xxh64Round(u64 accumulator, u64 input)
{
    accumulator += input * XXH64_PRIME2;
    accumulator = std::rotl(accumulator, 31);
    return accumulator * XXH64_PRIME1;
}
} // namespace

u32 Crc32(const void* bytes, u32 n)
{
    const u8* p = static_cast<const u8*>(bytes);
    u32 crc = 0xFFFFFFFFu;
    for (u32 i = 0; i < n; ++i)
        crc = g_crc32Table._entries[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

u32 StringCrc32(const STRING& text)
{
    return Crc32(text.GetData(), static_cast<u32>(text.GetLength()));
}

u32 XxHash32(const void* bytes, u32 n)
{
    constexpr u32 seed = 0;
    const u8* p = static_cast<const u8*>(bytes);
    const u8* const end = p + n;
    u32 h;
    if (n >= 16)
    {
        const u8* const limit = end - 16;
        u32 v1 = seed + XXH32_PRIME1 + XXH32_PRIME2;
        u32 v2 = seed + XXH32_PRIME2;
        u32 v3 = seed;
        u32 v4 = seed - XXH32_PRIME1;
        do
        {
            v1 = Xxh32Round(v1, Read32(p));
            v2 = Xxh32Round(v2, Read32(p + 4));
            v3 = Xxh32Round(v3, Read32(p + 8));
            v4 = Xxh32Round(v4, Read32(p + 12));
            p += 16;
        } while (p <= limit);
        h = std::rotl(v1, 1) + std::rotl(v2, 7) + std::rotl(v3, 12) + std::rotl(v4, 18);
    }
    else
    {
        h = seed + XXH32_PRIME5;
    }
    h += n;
    while (p + 4 <= end)
    {
        h += Read32(p) * XXH32_PRIME3;
        h = std::rotl(h, 17) * XXH32_PRIME4;
        p += 4;
    }
    while (p < end)
    {
        h += (*p) * XXH32_PRIME5;
        h = std::rotl(h, 11) * XXH32_PRIME1;
        ++p;
    }
    h ^= h >> 15;
    h *= XXH32_PRIME2;
    h ^= h >> 13;
    h *= XXH32_PRIME3;
    h ^= h >> 16;
    return h;
}

u32 MurmurHash3_32(const void* bytes, u32 n)
{
    constexpr u32 c1 = 0xCC9E2D51u;
    constexpr u32 c2 = 0x1B873593u;
    const u8* p = static_cast<const u8*>(bytes);
    const u32 blocks = n / 4;
    u32 h = 1;
    for (u32 i = 0; i < blocks; ++i)
    {
        u32 k = Read32(p + i * 4);
        k *= c1;
        k = std::rotl(k, 15);
        k *= c2;
        h ^= k;
        h = std::rotl(h, 13);
        h = h * 5 + 0xE6546B64u;
    }
    const u8* tail = p + blocks * 4;
    u32 k = 0;
    switch (n & 3)
    {
    case 3:
        k ^= static_cast<u32>(tail[2]) << 16;
        [[fallthrough]];
    case 2:
        k ^= static_cast<u32>(tail[1]) << 8;
        [[fallthrough]];
    case 1:
        k ^= tail[0];
        k *= c1;
        k = std::rotl(k, 15);
        k *= c2;
        h ^= k;
        break;
    default:
        break;
    }
    h ^= n;
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

u64 XxHash64Of16(const void* bytes)
{
    // Below 32 bytes xxHash64 skips the four-lane stripes and folds 8-byte words directly.
    constexpr u64 seed = 0;
    const u8* p = static_cast<const u8*>(bytes);
    u64 h = seed + XXH64_PRIME5 + 16;
    for (int i = 0; i < 2; ++i)
    {
        const u64 k = Xxh64Round(0, Read64(p + i * 8));
        h ^= k;
        h = std::rotl(h, 27) * XXH64_PRIME1 + XXH64_PRIME4;
    }
    h ^= h >> 33;
    h *= XXH64_PRIME2;
    h ^= h >> 29;
    h *= XXH64_PRIME3;
    h ^= h >> 32;
    return h;
}
} // namespace KMT

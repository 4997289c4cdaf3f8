// Hash functions against published vectors and an independent reference implementation.
#include "core/hash.h"

#include "core/string.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace KMT
{
namespace
{
// Straight MurmurHash3 x86 32-bit with any seed, written from the reference description; its own
// vectors below pin it to the published values before it is used as the yardstick.
u32 ReferenceMurmur(const std::vector<u8>& data, u32 seed)
{
    auto rotl = [](u32 x, int r) { return (x << r) | (x >> (32 - r)); };
    u32 h = seed;
    const size_t n = data.size();
    size_t i = 0;
    for (; i + 4 <= n; i += 4)
    {
        u32 k = data[i] | (data[i + 1] << 8) | (data[i + 2] << 16) | (static_cast<u32>(data[i + 3]) << 24);
        k *= 0xcc9e2d51;
        k = rotl(k, 15);
        k *= 0x1b873593;
        h ^= k;
        h = rotl(h, 13);
        h = h * 5 + 0xe6546b64;
    }
    u32 k = 0;
    for (size_t j = n; j > i; --j)
        k = (k << 8) | data[j - 1];
    if (n > i)
    {
        k *= 0xcc9e2d51;
        k = rotl(k, 15);
        k *= 0x1b873593;
        h ^= k;
    }
    h ^= static_cast<u32>(n);
    h ^= h >> 16;
    h *= 0x85ebca6b;
    h ^= h >> 13;
    h *= 0xc2b2ae35;
    h ^= h >> 16;
    return h;
}

std::vector<u8> Bytes(const char* text)
{
    return std::vector<u8>(text, text + std::strlen(text));
}

TEST(HashTest, StringCrc32MatchesTheStandardCheckValues)
{
    EXPECT_EQ(StringCrc32(STRING("123456789")), 0xCBF43926u);
    EXPECT_EQ(StringCrc32(STRING("The quick brown fox jumps over the lazy dog")), 0x414FA339u);
    EXPECT_EQ(StringCrc32(STRING()), 0u);
    EXPECT_EQ(StringCrc32(STRING("a")), 0xE8B7BE43u);
    EXPECT_NE(StringCrc32(STRING("Name")), StringCrc32(STRING("name")));
}

TEST(HashTest, StringCrc32CoversTheStoredLengthOnly)
{
    STRING text("abcdef");
    text.Reserve(3);
    EXPECT_EQ(StringCrc32(text), StringCrc32(STRING("abc")));
}

TEST(HashTest, XxHash32MatchesPublishedValues)
{
    struct CASE
    {
        std::string input;
        u32 expected;
    };
    std::string bytes37;
    for (int i = 0; i < 37; ++i)
        bytes37.push_back(static_cast<char>(i));
    const CASE cases[] = {
        {"", 0x02CC5D05u},
        {"a", 0x550D7456u},
        {"abc", 0x32D153FFu},
        {"abcd", 0xA3643705u},
        {"0123456789abcdef", 0xC2C45B69u},
        {"Nobody inspects the spammish repetition", 0xE2293B2Fu},
        {bytes37, 0x778632D9u},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(XxHash32(c.input.data(), static_cast<u32>(c.input.size())), c.expected) << c.input;
}

TEST(HashTest, XxHash32ReadsUnalignedInput)
{
    alignas(16) char buffer[64] = {};
    std::memcpy(buffer + 1, "Nobody inspects the spammish repetition", 39);
    EXPECT_EQ(XxHash32(buffer + 1, 39), 0xE2293B2Fu);
}

TEST(HashTest, XxHash64Of16MatchesPublishedValues)
{
    u8 counting[16];
    u8 ones[16];
    u8 zeros[16] = {};
    for (int i = 0; i < 16; ++i)
    {
        counting[i] = static_cast<u8>(i);
        ones[i] = 0xFF;
    }
    EXPECT_EQ(XxHash64Of16("0123456789abcdef"), 0x5C5B90C34E376D0Bull);
    EXPECT_EQ(XxHash64Of16(zeros), 0xAF09F71516247C32ull);
    EXPECT_EQ(XxHash64Of16(counting), 0x44B6EF2FB84169F7ull);
    EXPECT_EQ(XxHash64Of16(ones), 0xA721445D6A57C444ull);
}

TEST(HashTest, ReferenceMurmurReproducesPublishedVectors)
{
    EXPECT_EQ(ReferenceMurmur({}, 0), 0u);
    EXPECT_EQ(ReferenceMurmur({}, 1), 0x514E28B7u);
    EXPECT_EQ(ReferenceMurmur({}, 0xFFFFFFFFu), 0x81F16F39u);
    EXPECT_EQ(ReferenceMurmur(Bytes("test"), 0), 0xBA6BD213u);
    EXPECT_EQ(ReferenceMurmur(Bytes("Hello, world!"), 0x9747B28Cu), 0x24884CBAu);
    EXPECT_EQ(ReferenceMurmur(Bytes("The quick brown fox jumps over the lazy dog"), 0x9747B28Cu),
              0x2FA826CDu);
    EXPECT_EQ(ReferenceMurmur(Bytes("aaaa"), 0x9747B28Cu), 0x5A97808Au);
    EXPECT_EQ(ReferenceMurmur(Bytes("abc"), 0x9747B28Cu), 0xC84A62DDu);
    EXPECT_EQ(ReferenceMurmur(Bytes("a"), 0x9747B28Cu), 0x7FA09EA6u);
}

TEST(HashTest, MurmurHash3UsesSeedOneOnEveryTailLength)
{
    EXPECT_EQ(MurmurHash3_32("", 0), 0x514E28B7u);
    std::vector<u8> data;
    for (int n = 0; n <= 21; ++n)
    {
        EXPECT_EQ(MurmurHash3_32(data.data(), static_cast<u32>(data.size())), ReferenceMurmur(data, 1)) << n;
        data.push_back(static_cast<u8>(n * 37 + 11));
    }
}
} // namespace
} // namespace KMT

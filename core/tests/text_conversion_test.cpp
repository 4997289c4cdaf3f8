// Text conversions: UTF-8 / UTF-16 edge cases, size texts, 128-bit id texts, buffer printf, paths.
#include "core/text_conversion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace KMT
{
namespace
{
std::vector<char16_t> Decode(const std::vector<u8>& bytes)
{
    std::vector<char16_t> units(bytes.size() + 1, 0xAAAA);
    const u32 n = Utf8ToUtf16(units.data(), reinterpret_cast<const char*>(bytes.data()),
                              static_cast<u32>(bytes.size()));
    units.resize(n);
    return units;
}

std::vector<u8> Encode(const std::vector<char16_t>& units)
{
    std::vector<u8> bytes(units.size() * 3 + 1);
    const u32 n =
        Utf16ToUtf8(reinterpret_cast<char*>(bytes.data()), units.data(), static_cast<u32>(units.size()));
    bytes.resize(n);
    return bytes;
}

TEST(TextConversionTest, Utf8ToUtf16)
{
    struct CASE
    {
        std::vector<u8> bytes;
        std::vector<char16_t> units;
    };
    const CASE cases[] = {
        {{0xC3, 0xA9}, {0x00E9}},
        {{0xE2, 0x82, 0xAC}, {0x20AC}},
        {{0x80}, {0xFF80}},
        {{0xF0, 0x41}, {0xFFF0, 0x41}},
        {{'a', 'b'}, {'a', 'b'}},
        // An incomplete sequence at the end is dropped, never read past.
        {{'a', 0xC3}, {'a'}},
        {{'a', 0xE2, 0x82}, {'a'}},
        {{0xE2}, {}},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(Decode(c.bytes), c.units);
}

TEST(TextConversionTest, Utf16ToUtf8)
{
    EXPECT_EQ(Encode({0x00E9}), (std::vector<u8>{0xC3, 0xA9}));
    EXPECT_EQ(Encode({0xD83D}), (std::vector<u8>{0xED, 0xA0, 0xBD}));
    EXPECT_EQ(Encode({'A', 0x7FF, 0x800}), (std::vector<u8>{'A', 0xDF, 0xBF, 0xE0, 0xA0, 0x80}));
}

TEST(TextConversionTest, WidenLatin1)
{
    char16_t units[3];
    EXPECT_EQ(WidenLatin1(units, "a\xFF\x80", 3), 3u);
    EXPECT_EQ(units[1], 0xFF);
    EXPECT_EQ(units[2], 0x80);
}

TEST(TextConversionTest, StringConversionsRoundTrip)
{
    const WSTRING wide(u"caf\u00E9 \u20AC");
    const UTF8_STRING utf8 = wide.ToUtf8();
    EXPECT_TRUE(utf8.EqualsCString("caf\xC3\xA9 \xE2\x82\xAC"));
    // Sized at 4 bytes per unit first: 24 bytes still fit the inline buffer.
    EXPECT_EQ(utf8.GetCapacity(), 64u);
    const WSTRING longer(std::u16string(20, u'\u20AC').c_str());
    EXPECT_EQ(longer.ToUtf8().GetCapacity(), 4u * 80 + 1);
    EXPECT_EQ(longer.ToUtf8().GetLength(), 60);
    EXPECT_TRUE(utf8.ToWide() == wide);
    EXPECT_EQ(WSTRING().ToUtf8().GetLength(), 0);
}

TEST(TextConversionTest, FormatMemorySize)
{
    struct CASE
    {
        u64 bytes;
        const char* text;
    };
    const CASE cases[] = {{0, "0b"},
                          {1, "1b"},
                          {1023, "1023b"},
                          {1024, "1.00Kb"},
                          {1536, "1.50Kb"},
                          {1048575, "1024.00Kb"},
                          {1048576, "1.00Mb"},
                          {1073741824, "1.00Gb"},
                          {5368709120ull, "5.00Gb"}};
    for (const CASE& c : cases)
        EXPECT_STREQ(FormatMemorySize(c.bytes).GetData(), c.text) << c.bytes;
}

TEST(TextConversionTest, FormatFileSize)
{
    struct CASE
    {
        i32 bytes;
        const char* text;
    };
    const CASE cases[] = {{-1, "error : negative file size"},
                          {0, "0 bytes"},
                          {1023, "1023 bytes"},
                          {1536, "1.50 kB"},
                          {1048575, "1023.99 kB"},
                          {1048576, "1.00 MB"},
                          {1572864, "1.50 MB"}};
    for (const CASE& c : cases)
    {
        STRING out("stale");
        FormatFileSize(c.bytes, out);
        EXPECT_STREQ(out.GetData(), c.text) << c.bytes;
    }
}

TEST(TextConversionTest, GuidTextRoundTrip)
{
    GUID id;
    id._words[0] = 1;
    id._words[1] = 2;
    const STRING text = GuidToString(id);
    EXPECT_STREQ(text.GetData(), "00000000-0000-0001-0000-000000000002");
    EXPECT_TRUE(GuidFromString(text) == id);

    GUID full;
    full._words[0] = 0x123456789ABCDEF0ull;
    full._words[1] = 0xFEDCBA9876543210ull;
    EXPECT_STREQ(GuidToString(full).GetData(), "12345678-9abc-def0-fedc-ba9876543210");
    EXPECT_TRUE(GuidFromString(GuidToString(full)) == full);
}

TEST(TextConversionTest, MalformedGuidTextGivesTheZeroId)
{
    const char* const texts[] = {"",
                                 "00000000-0000-0001-0000",
                                 "00000000_0000-0001-0000-000000000002",
                                 "zzzzzzzz-0000-0001-0000-000000000002",
                                 "00000000-0000-0001-0000-",
                                 "short"};
    for (const char* text : texts)
        EXPECT_TRUE(GuidFromString(STRING(text)) == GUID()) << text;
}

TEST(TextConversionTest, FormatToBuffer)
{
    char buffer[8];
    EXPECT_EQ(FormatToBuffer(buffer, sizeof(buffer), "%d-%s", 12, "ab"), 5);
    EXPECT_STREQ(buffer, "12-ab");
    EXPECT_EQ(FormatToBuffer(buffer, sizeof(buffer), "%s", "too long text"), -1);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(FormatToBuffer(buffer, 0, "x"), -1);
}

TEST(TextConversionTest, SplitPath)
{
    struct CASE
    {
        const char* path;
        const char* folder;
        const char* file;
        bool split;
    };
    const CASE cases[] = {{"a/b\\c/d", "a/b", "c/d", true},
                          {"dir/file.txt", "dir", "file.txt", true},
                          {"file.txt", "", "file.txt", false},
                          {"C:\\x\\", "C:\\x", "", true},
                          {"", "", "", false}};
    for (const CASE& c : cases)
    {
        STRING folder("stale");
        STRING file;
        EXPECT_EQ(SplitPath(STRING(c.path), folder, file), c.split) << c.path;
        EXPECT_STREQ(folder.GetData(), c.folder) << c.path;
        EXPECT_STREQ(file.GetData(), c.file) << c.path;
    }
}
} // namespace
} // namespace KMT

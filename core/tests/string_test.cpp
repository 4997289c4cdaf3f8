// STRING, WSTRING and UTF8_STRING: growth numbers, foreign buffers, editing, parsing helpers,
// formatting scratch per thread and the stored form (including truncated and corrupt input).
#include "core/string.h"

#include "core/array.h"
#include "core/byte_buffer.h"
#include "core/chunk_stream.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace KMT
{
namespace
{
std::string Repeat(char c, int n)
{
    return std::string(static_cast<size_t>(n), c);
}

TEST(StringTest, FreshStringHasNoBuffer)
{
    STRING s;
    EXPECT_EQ(s.RawData(), nullptr);
    EXPECT_EQ(s.GetLength(), 0);
    EXPECT_EQ(s.GetCapacityWord(), 0u);
    EXPECT_STREQ(s.GetData(), "");
}

TEST(StringTest, GrowthRuleCapacities)
{
    struct CASE
    {
        int length;
        u32 capacity;
        bool inlineBuffer;
    };
    // (n x 5 + 5) / 4 bytes, in the inline buffer up to 64.
    const CASE cases[] = {{1, 64, true},   {10, 64, true},  {50, 64, true},
                          {51, 65, false}, {64, 81, false}, {100, 126, false}};
    for (const CASE& c : cases)
    {
        STRING s;
        const std::string text = Repeat('a', c.length);
        s.Assign(text.c_str(), c.length);
        EXPECT_EQ(s.GetCapacity(), c.capacity) << c.length;
        EXPECT_EQ(s.UsesInlineBuffer(), c.inlineBuffer) << c.length;
        EXPECT_EQ(s.GetLength(), c.length);
        EXPECT_EQ(std::string(s.GetData()), text);
    }
}

TEST(StringTest, AppendingPastTheInlineBufferTakesAHeapBlockOf81)
{
    STRING s;
    s.AppendCString("x");
    EXPECT_TRUE(s.UsesInlineBuffer());
    EXPECT_EQ(s.GetCapacity(), 64u);
    s.AppendCString(Repeat('y', 62).c_str());
    EXPECT_EQ(s.GetLength(), 63);
    EXPECT_TRUE(s.UsesInlineBuffer());
    s.AppendCString("z");
    EXPECT_FALSE(s.UsesInlineBuffer());
    EXPECT_EQ(s.GetCapacity(), 81u);
    EXPECT_EQ(std::string(s.GetData()), "x" + Repeat('y', 62) + "z");
}

TEST(StringTest, ReserveBelowTheCapacityCutsTheText)
{
    STRING s("abcdefgh");
    ASSERT_EQ(s.GetCapacity(), 64u);
    s.Reserve(5);
    EXPECT_EQ(s.GetCapacity(), 64u);
    EXPECT_STREQ(s.GetData(), "abcde");
    EXPECT_EQ(s.GetLength(), 5);
    // Above the capacity: exactly n bytes on the heap, the text kept.
    s.Reserve(200);
    EXPECT_EQ(s.GetCapacity(), 200u);
    EXPECT_STREQ(s.GetData(), "abcde");
}

TEST(StringTest, ForeignBufferIsNeverFreedAndNeverLeftForTheHeap)
{
    char foreign[32];
    std::memset(foreign, '#', sizeof(foreign));
    STRING s;
    s.UseForeignBuffer(foreign, sizeof(foreign));
    EXPECT_FALSE(s.OwnsBuffer());
    s.AssignCString("hello", true);
    EXPECT_EQ(s.RawData(), foreign);
    EXPECT_STREQ(foreign, "hello");

    // Growing past the foreign buffer but within 64 moves to the inline buffer, mark kept.
    s.AssignCString(Repeat('b', 40).c_str(), true);
    EXPECT_TRUE(s.UsesInlineBuffer());
    EXPECT_EQ(s.GetCapacityWord(), STRING::NOT_OWNED | 64u);
    EXPECT_EQ(s.GetLength(), 40);

    // Beyond 64 the string takes an owned heap block and keeps its whole text.
    s.AppendCString(Repeat('c', 100).c_str());
    EXPECT_FALSE(s.UsesInlineBuffer());
    EXPECT_TRUE(s.OwnsBuffer());
    EXPECT_EQ(s.GetLength(), 140);
    EXPECT_EQ(std::string(s.GetData()), Repeat('b', 40) + Repeat('c', 100));
    EXPECT_EQ(s.GetCapacity(), 176u); // (140 * 5 + 5) / 4

    s.Release();
    EXPECT_EQ(s.GetCapacityWord(), 0u);
    EXPECT_EQ(s.RawData(), nullptr);
}

TEST(StringTest, ForeignStringGrowingStraightPastItsBufferKeepsItsText)
{
    struct CASE
    {
        const char* name;
        u32 foreignSize;
        i32 length;
    };
    const CASE cases[] = {
        {"small buffer, long text", 16, 500},
        {"large buffer, longer text", 128, 5000},
        {"just past the buffer", 100, 100},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string foreign(c.foreignSize, '#');
        STRING s;
        s.UseForeignBuffer(foreign.data(), c.foreignSize);
        const std::string text = Repeat('z', c.length);
        s.AssignCString(text.c_str(), true);
        EXPECT_EQ(s.GetLength(), c.length);
        EXPECT_EQ(std::string(s.GetData()), text);
        EXPECT_TRUE(s.OwnsBuffer());
        EXPECT_NE(s.RawData(), foreign.data());
        // The foreign buffer is left as the string last wrote it, never freed.
        EXPECT_EQ(foreign[0], 0);
        EXPECT_TRUE(s.Reserve(c.length + 1000));
        EXPECT_EQ(std::string(s.GetData()), text);
    }
}

TEST(StringTest, ReleaseOfAForeignStringFreesNothingAndKeepsTheMark)
{
    char foreign[128];
    STRING s;
    s.UseForeignBuffer(foreign, sizeof(foreign));
    s.AssignCString(Repeat('q', 100).c_str(), true);
    EXPECT_EQ(s.RawData(), foreign);
    EXPECT_EQ(s.GetCapacity(), 128u);
    s.Release();
    EXPECT_EQ(s.GetCapacityWord(), STRING::NOT_OWNED);
    EXPECT_EQ(s.GetLength(), 0);
}

TEST(StringTest, SetLengthPadsWithBlanks)
{
    STRING s("ab");
    s.SetLength(5);
    EXPECT_STREQ(s.GetData(), "ab   ");
    s.SetLength(1);
    EXPECT_STREQ(s.GetData(), "a");
}

TEST(StringTest, CopyMoveAndSelfAppend)
{
    STRING heap(Repeat('h', 90).c_str());
    STRING small("small");
    STRING copy(heap);
    EXPECT_TRUE(copy.Equals(heap));
    STRING moved(static_cast<STRING&&>(small));
    EXPECT_STREQ(moved.GetData(), "small");
    EXPECT_TRUE(moved.UsesInlineBuffer());
    moved.Append(moved);
    EXPECT_STREQ(moved.GetData(), "smallsmall");
    moved.AppendBuffer(moved.GetData() + 5, 5);
    EXPECT_STREQ(moved.GetData(), "smallsmallsmall");
    STRING empty;
    STRING copyOfEmpty(empty);
    EXPECT_EQ(copyOfEmpty.RawData(), nullptr);
}

TEST(StringTest, ArrayOfStringsSurvivesReallocation)
{
    ARRAY<STRING> strings;
    for (int i = 0; i < 40; ++i)
        strings.PushBack(STRING::FromInt(i));
    for (int i = 0; i < 40; ++i)
        EXPECT_TRUE(strings[static_cast<u32>(i)].Equals(STRING::FromInt(i)));
}

TEST(StringTest, NumberTexts)
{
    EXPECT_STREQ(STRING::FromInt(-42).GetData(), "-42");
    EXPECT_STREQ(STRING::FromUInt(4000000000u).GetData(), "4000000000");
    EXPECT_STREQ(STRING::FromFloat(1.5f).GetData(), "1.5");
    EXPECT_STREQ(STRING::FromBool(true).GetData(), "true");
    STRING s("v=");
    s.AppendUInt(0xFFFFFFFFu).AppendCString(" ").AppendDouble(0.25).AppendBool(false);
    EXPECT_STREQ(s.GetData(), "v=4294967295 0.25false");
    s.AssignBool(true);
    EXPECT_STREQ(s.GetData(), "true");
}

TEST(StringTest, AssignCStringKeepsOrReleasesTheBuffer)
{
    STRING s(Repeat('a', 100).c_str());
    s.AssignCString("x", true);
    EXPECT_EQ(s.GetCapacity(), 126u);
    s.AssignCString("x", false);
    EXPECT_TRUE(s.UsesInlineBuffer());
    s.AssignCString(nullptr, true);
    EXPECT_EQ(s.GetLength(), 0);
    STRING t("abcdef");
    t.AssignCString(t.GetData() + 2, false);
    EXPECT_STREQ(t.GetData(), "cdef");
}

TEST(StringTest, Concatenation)
{
    const STRING a("ab");
    EXPECT_STREQ(STRING::Concat(a, STRING("cd")).GetData(), "abcd");
    EXPECT_STREQ(STRING::ConcatCString(a, "x").GetData(), "abx");
    EXPECT_STREQ(STRING::ConcatToCString("x", a).GetData(), "xab");
    EXPECT_STREQ(STRING::ConcatInt(a, 7).GetData(), "ab7");
    EXPECT_STREQ(STRING::ConcatChar(a, '!').GetData(), "ab!");
    EXPECT_STREQ(STRING::ConcatCStringOf(a, STRING("z")).GetData(), "abz");
}

TEST(StringTest, Substrings)
{
    const STRING s("hello world");
    EXPECT_STREQ(s.Mid(6, 5).GetData(), "world");
    EXPECT_EQ(s.Mid(6, 5).GetCapacity(), 64u);
    EXPECT_STREQ(s.Left(5).GetData(), "hello");
    EXPECT_STREQ(s.Right(3).GetData(), "rld");
    EXPECT_STREQ(s.From(6).GetData(), "world");
    EXPECT_STREQ(s.Remove(5, 6).GetData(), "hello");
    EXPECT_STREQ(s.RemoveLeft(6).GetData(), "world");
    EXPECT_STREQ(s.RemoveRight(6).GetData(), "hello");
    EXPECT_STREQ(s.RemoveFrom(5).GetData(), "hello");
    EXPECT_STREQ(STRING("a/b/c").AfterLast(STRING("/")).GetData(), "c");
    EXPECT_STREQ(STRING("abc").AfterLast(STRING("/")).GetData(), "abc");
    const STRING longText(Repeat('m', 300).c_str());
    EXPECT_EQ(longText.Mid(10, 100).GetCapacity(), 101u);
}

TEST(StringTest, FindLast)
{
    EXPECT_EQ(STRING("abcabc").FindLast(STRING("bc")), 4);
    EXPECT_EQ(STRING("abcabc").FindLast(STRING()), 5);
    EXPECT_EQ(STRING().FindLast(STRING("a")), -1);
    EXPECT_EQ(STRING("abc").FindLast(STRING("x")), -1);
}

TEST(StringTest, ComparisonsAndTests)
{
    EXPECT_TRUE(STRING("abc").Equals(STRING("abc")));
    EXPECT_TRUE(STRING("abc").NotEquals(STRING("abd")));
    EXPECT_TRUE(STRING().Equals(STRING("")));
    EXPECT_FALSE(STRING("PARAMETER").DiffersFromParameterTag());
    EXPECT_TRUE(STRING("PARAMETERS").DiffersFromParameterTag());
    EXPECT_TRUE(STRING("file.txt").EndsWith(".txt"));
    EXPECT_FALSE(STRING("txt").EndsWith(".txt"));
    EXPECT_TRUE(STRING("abc").EndsWith(""));
}

TEST(StringTest, IsNumeric)
{
    struct CASE
    {
        const char* text;
        bool numeric;
    };
    const CASE cases[] = {{"", true},       {"123", true},  {"-12.5", true}, {"-", true},   {".", true},
                          {"1.2.3", false}, {"1-2", false}, {"12a", false},  {" 1", false}, {"--1", false}};
    for (const CASE& c : cases)
        EXPECT_EQ(STRING(c.text).IsNumeric(), c.numeric) << c.text;
}

TEST(StringTest, ToBool)
{
    struct CASE
    {
        const char* text;
        bool value;
    };
    const CASE cases[] = {{" TRUE\n", true}, {"true", true}, {"\tTrue\r", true}, {"true1", false},
                          {"yes", false},    {"", false},    {"tru", false}};
    for (const CASE& c : cases)
        EXPECT_EQ(STRING(c.text).ToBool(), c.value) << c.text;
}

TEST(StringTest, TextToIntegerAndParseHex)
{
    EXPECT_EQ(TextToInteger("-42"), -42);
    EXPECT_EQ(TextToInteger("4a"), 89);
    EXPECT_EQ(TextToInteger(""), 0);
    EXPECT_EQ(TextToInteger("-"), 0);
    EXPECT_EQ(TextToInteger("9223372036854775807"), 9223372036854775807ll);
    EXPECT_EQ(STRING("1F").ParseHex(), 31);
    EXPECT_EQ(STRING("0x10").ParseHex(), 16);
    EXPECT_EQ(STRING().ParseHex(), 0);
    EXPECT_EQ(STRING("ffffffffffffffff").ParseHex(), -1);
}

TEST(StringTest, MatchWildcard)
{
    struct CASE
    {
        const char* text;
        const char* pattern;
        bool match;
    };
    const CASE cases[] = {
        {"abc", "a*c", true},     {"abc", "*", true},      {"abc", "a?c", true},     {"abc", "abc*", true},
        {"abc", "A*", false},     {"abc", "ab", false},    {"", "*", true},          {"", "", true},
        {"", "?", false},         {"abcbc", "a*bc", true}, {"abcbd", "a*bc", false}, {"ab", "a**b", true},
        {"axbxc", "a*x*c", true}, {"abc", "abcd", false},
    };
    for (const CASE& c : cases)
        EXPECT_EQ(MatchWildcard(c.text, c.pattern), c.match) << c.text << " ~ " << c.pattern;
}

TEST(StringTest, CaseCopiesAndWidening)
{
    EXPECT_STREQ(STRING("aBc1").ToUpperCopy().GetData(), "ABC1");
    EXPECT_STREQ(STRING("aBc1").ToLowerCopy().GetData(), "abc1");
    EXPECT_EQ(STRING().ToUpperCopy().RawData(), nullptr);
    const WSTRING wide = STRING("a\xE9").ToWide();
    ASSERT_EQ(wide.GetLength(), 2);
    EXPECT_EQ(wide[0], u'a');
    EXPECT_EQ(wide[1], char16_t(0xE9));
}

TEST(StringTest, ReplaceAll)
{
    STRING s("aXbXc");
    EXPECT_EQ(s.ReplaceAll(STRING("X"), STRING("--")), 2);
    EXPECT_STREQ(s.GetData(), "a--b--c");
    EXPECT_EQ(s.ReplaceAll(STRING(), STRING("y")), 0);
    EXPECT_STREQ(s.GetData(), "a--b--c");
    EXPECT_EQ(s.ReplaceAll(STRING("Q"), STRING("y")), 0);
    STRING all("xx");
    EXPECT_EQ(all.ReplaceAll(STRING("x"), STRING()), 2);
    EXPECT_EQ(all.RawData(), nullptr);
    STRING ext("name.idx");
    EXPECT_EQ(ext.ReplaceAll(STRING(".idx"), STRING()), 1);
    EXPECT_STREQ(ext.GetData(), "name");
}

TEST(StringTest, SplitString)
{
    ARRAY<STRING> pieces;
    pieces.PushBack(STRING("old"));
    EXPECT_EQ(SplitString(pieces, STRING(",a,,b,"), STRING(",")), 2);
    ASSERT_EQ(pieces.GetCount(), 2u);
    EXPECT_STREQ(pieces[0].GetData(), "a");
    EXPECT_STREQ(pieces[1].GetData(), "b");
    EXPECT_EQ(SplitString(pieces, STRING("one::two"), STRING("::")), 2);
    EXPECT_STREQ(pieces[1].GetData(), "two");
    EXPECT_EQ(SplitString(pieces, STRING(), STRING(",")), 0);
    // No separator: the whole text is one piece, never an endless loop.
    EXPECT_EQ(SplitString(pieces, STRING("abc"), STRING()), 1);
}

TEST(StringTest, FormatAndAppendFormat)
{
    STRING s("old");
    EXPECT_EQ(s.Format("%s-%d-%" PRIu32, "a", -3, u32(4000000000u)), 15);
    EXPECT_STREQ(s.GetData(), "a--3-4000000000");
    s.AppendFormat("[%02x]", 10u);
    EXPECT_STREQ(s.GetData(), "a--3-4000000000[0a]");
    const std::string big = Repeat('w', 70000);
    STRING t("keep");
    EXPECT_EQ(t.Format("%s", big.c_str()), -1);
    EXPECT_STREQ(t.GetData(), "keep");
    t.AppendFormat("%s", big.c_str());
    EXPECT_STREQ(t.GetData(), "keep");
    EXPECT_NE(GetThreadFormatBuffer(), nullptr);
    EXPECT_EQ(GetThreadFormatString()->GetCapacity(), STRING::FORMAT_SCRATCH_SIZE);
}

TEST(StringTest, FormatScratchIsPerThread)
{
    constexpr int THREADS = 8;
    constexpr int ROUNDS = 2000;
    std::vector<int> failures(THREADS, 0);
    std::vector<const STRING*> scratches(THREADS, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
    {
        threads.emplace_back(
            [t, &failures, &scratches]
            {
                scratches[static_cast<size_t>(t)] = GetThreadFormatString();
                if (GetThreadFormatString() != scratches[static_cast<size_t>(t)])
                    ++failures[static_cast<size_t>(t)];
                STRING s;
                char expected[64];
                for (int i = 0; i < ROUNDS; ++i)
                {
                    std::snprintf(expected, sizeof(expected), "thread %d round %d", t, i);
                    s.Format("thread %d round %d", t, i);
                    if (std::strcmp(s.GetData(), expected) != 0)
                        ++failures[static_cast<size_t>(t)];
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < THREADS; ++t)
    {
        EXPECT_EQ(failures[static_cast<size_t>(t)], 0) << t;
        EXPECT_NE(scratches[static_cast<size_t>(t)], GetThreadFormatString()) << t;
    }
}

TEST(StringTest, WriteAppendsLengthThenCharacters)
{
    INLINE_BYTE_BUFFER<16> buffer(16);
    STRING("abc").Write(buffer);
    const u8 expected[] = {0x03, 0x00, 0x00, 0x00, 0x61, 0x62, 0x63};
    ASSERT_EQ(buffer.GetLength(), sizeof(expected));
    EXPECT_EQ(std::memcmp(buffer.GetData(), expected, sizeof(expected)), 0);
    WriteCStringOf(nullptr, buffer);
    WriteCStringOf("xy", buffer);
    EXPECT_EQ(buffer.GetLength(), 7u + 4u + 6u);
}

TEST(StringTest, ReadRoundTripsAndReservesExactly)
{
    BYTE_BUFFER buffer(64);
    STRING(Repeat('r', 100).c_str()).Write(buffer);
    STRING().Write(buffer);
    CHUNK_STREAM stream(buffer.GetData(), buffer.GetLength());
    STRING s;
    EXPECT_EQ(s.Read(stream), 100);
    EXPECT_EQ(s.GetCapacity(), 101u);
    EXPECT_EQ(std::string(s.GetData()), Repeat('r', 100));
    EXPECT_EQ(s.Read(stream), 0);
    EXPECT_EQ(s.GetLength(), 0);
    EXPECT_EQ(stream.GetPosition(), stream.GetTotal());
}

TEST(StringTest, ReadRefusesTruncatedAndCorruptInput)
{
    struct CASE
    {
        std::vector<u8> bytes;
        const char* what;
    };
    const CASE cases[] = {
        {{}, "empty stream"},
        {{0x03, 0x00}, "length cut short"},
        {{0x05, 0x00, 0x00, 0x00, 'a', 'b'}, "characters cut short"},
        {{0xFF, 0xFF, 0xFF, 0xFF, 'a'}, "huge length"},
        {{0x00, 0x00, 0x00, 0x80}, "length above 2 GiB"},
    };
    for (const CASE& c : cases)
    {
        CHUNK_STREAM stream(c.bytes.data(), static_cast<u32>(c.bytes.size()));
        STRING s("previous");
        EXPECT_EQ(s.Read(stream), -1) << c.what;
        EXPECT_EQ(s.GetLength(), 0) << c.what;
        EXPECT_LE(stream.GetPosition(), stream.GetTotal()) << c.what;
    }
}

TEST(WideStringTest, GrowthIsFourTimesPlusOne)
{
    WSTRING w;
    std::u16string units(63, u'a');
    w.Append(units.c_str(), 63);
    EXPECT_TRUE(w.UsesInlineBuffer());
    EXPECT_EQ(w.GetCapacity(), 64u);
    w.Append(u"b", 1);
    EXPECT_FALSE(w.UsesInlineBuffer());
    EXPECT_EQ(w.GetCapacity(), 4u * 64 + 1);
    EXPECT_EQ(w.GetLength(), 64);
    EXPECT_EQ(w[63], u'b');

    UTF8_STRING u;
    u.Append(Repeat('z', 100).c_str(), -1);
    EXPECT_EQ(u.GetCapacity(), 401u);
    EXPECT_EQ(u.GetLength(), 100);
    u.Append(nullptr, 5);
    EXPECT_EQ(u.GetLength(), 100);
}

TEST(WideStringTest, ResizeFillsAndReleaseEmpties)
{
    WSTRING w;
    w.Resize(3, 0x41);
    ASSERT_EQ(w.GetLength(), 3);
    EXPECT_EQ(w[0], char16_t(0x4141));
    EXPECT_EQ(w[3], 0);
    w.Release();
    EXPECT_EQ(w.GetCapacity(), 0u);
    EXPECT_EQ(w.RawData(), nullptr);
    w.Release();
}

TEST(WideStringTest, Replace)
{
    struct CASE
    {
        const char16_t* text;
        const char16_t* pattern;
        const char16_t* replacement;
        const char16_t* result;
        i32 count;
    };
    const CASE cases[] = {
        {u"abab", u"ab", u"X", u"Xab", 1}, // an occurrence right behind the last stays
        {u"abXab", u"ab", u"-", u"-X-", 2}, {u"aXbXc", u"X", u"--", u"a--b--c", 2},
        {u"xyz", u"q", u"r", u"xyz", 0},    {u"tail", u"il", u"", u"ta", 1}, // occurrence at the very end
        {u"aaaa", u"a", u"b", u"baba", 2},
    };
    for (const CASE& c : cases)
    {
        WSTRING w(c.text);
        EXPECT_EQ(w.Replace(c.pattern, c.replacement, -1, -1), c.count);
        EXPECT_TRUE(w == WSTRING(c.result));
    }
    WSTRING w(u"abc");
    EXPECT_EQ(w.Replace(u"", u"x", 0, 1), 0);
}

TEST(WideStringTest, MidAppendCStringAndToString)
{
    WSTRING w;
    w.AppendCString("hello\xE9");
    EXPECT_EQ(w.GetLength(), 6);
    EXPECT_EQ(w[5], char16_t(0xE9));
    EXPECT_TRUE(w.Mid(1, 3) == WSTRING(u"ell"));
    EXPECT_TRUE(w.From(4) == WSTRING(u"o\u00E9"));
    EXPECT_EQ(w.Mid(1, 0).RawData(), nullptr);
    WSTRING wide(u"A\u0142");
    EXPECT_STREQ(wide.ToString().GetData(), "AB");
    WSTRING moved(static_cast<WSTRING&&>(w));
    EXPECT_EQ(moved.GetLength(), 6);
}

TEST(Utf8StringTest, EqualsCString)
{
    UTF8_STRING u("caf\xC3\xA9");
    EXPECT_TRUE(u.EqualsCString("caf\xC3\xA9"));
    EXPECT_FALSE(u.EqualsCString("cafe"));
    EXPECT_TRUE(UTF8_STRING().EqualsCString(nullptr));
    EXPECT_TRUE(UTF8_STRING().EqualsCString(""));
}

TEST(StringTest, FromFormatFormatsLikeFormatAndNeverCuts)
{
    const STRING s = STRING::FromFormat("%s-%u", "id", 42u);
    EXPECT_STREQ(s.GetData(), "id-42");
    EXPECT_EQ(STRING::FromFormat("%s", "").GetLength(), 0);
    // Texts well past 16 KiB come out whole, as Format gives them.
    const std::string big(60000, 'x');
    const STRING whole = STRING::FromFormat("%s", big.c_str());
    EXPECT_EQ(whole.GetLength(), 60000);
    EXPECT_EQ(std::string(whole.GetData()), big);
    STRING formatted;
    EXPECT_EQ(formatted.Format("%s", big.c_str()), 60000);
    EXPECT_TRUE(formatted.Equals(whole));
    // A text that does not fit the scratch fails as a whole: empty, never a cut text.
    const std::string tooBig(STRING::FORMAT_SCRATCH_SIZE, 'y');
    EXPECT_EQ(STRING::FromFormat("%s", tooBig.c_str()).GetLength(), 0);
}

} // namespace
} // namespace KMT

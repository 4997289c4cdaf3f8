// Tests of VARIANT and VARIANT_DICTIONARY: setters, overwrite in place, insert-unique, text kinds.
#include "core/variant.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace KMT
{
namespace
{
std::vector<std::string> Names(VARIANT_DICTIONARY& dictionary)
{
    std::vector<std::string> names;
    for (auto it = dictionary.Begin(); !it.IsEnd(); ++it)
        names.emplace_back(it->_key.GetData());
    return names;
}

TEST(VariantTest, SettersStoreTheirKinds)
{
    VARIANT_DICTIONARY d;
    d.SetBool("b", true);
    d.SetInt("i", -5);
    d.SetUInt("u", 4000000000u);
    d.SetFloat("f", 2.5f);
    d.SetString("s", "text");
    d.SetWString("w", WSTRING(u"wide"));
    EXPECT_EQ(d.GetCount(), 6);
    EXPECT_EQ(d.Find("b")->_value.GetKind(), VK_BOOL);
    EXPECT_TRUE(d.Find("b")->_value.GetBool());
    EXPECT_EQ(d.Find("i")->_value.GetInt(), -5);
    EXPECT_EQ(d.Find("u")->_value.GetUInt(), 4000000000u);
    EXPECT_EQ(d.Find("f")->_value.GetFloat(), 2.5f);
    EXPECT_TRUE(d.Find("s")->_value.GetString() == STRING("text"));
    EXPECT_EQ(d.Find("s")->_value.GetKind(), VK_STRING);
    EXPECT_TRUE(d.Find("w")->_value.GetWString() == WSTRING(u"wide"));
    EXPECT_EQ(d.Find("w")->_value.GetKind(), VK_WSTRING);
    // Fields the kind does not use stay empty.
    EXPECT_EQ(d.Find("w")->_value.GetText().GetLength(), 0);
    EXPECT_EQ(d.Find("s")->_value.GetWideText().GetLength(), 0);
    EXPECT_EQ(Names(d), (std::vector<std::string>{"b", "i", "u", "f", "s", "w"}));
}

TEST(VariantTest, OverwriteKeepsPositionAndReplacesKind)
{
    VARIANT_DICTIONARY d;
    d.SetString("a", "long enough text to need a heap block beyond the sixty-four inline bytes");
    d.SetInt("b", 1);
    d.SetInt("a", 7);
    EXPECT_EQ(d.GetCount(), 2);
    EXPECT_EQ(Names(d), (std::vector<std::string>{"a", "b"}));
    const VARIANT& a = d.Find("a")->_value;
    EXPECT_EQ(a.GetKind(), VK_INT);
    EXPECT_EQ(a.GetInt(), 7);
    EXPECT_EQ(a.GetText().GetLength(), 0);
}

TEST(VariantTest, InsertOfExistingNameChangesNothing)
{
    VARIANT_DICTIONARY d;
    EXPECT_TRUE(d.Find("x").IsEnd());
    auto first = d.Insert("x", VARIANT::FromInt(1));
    EXPECT_TRUE(first._inserted);
    EXPECT_EQ(first._iterator->_value.GetInt(), 1);
    auto second = d.Insert("x", VARIANT::FromInt(2));
    EXPECT_FALSE(second._inserted);
    EXPECT_TRUE(second._iterator.IsEnd());
    EXPECT_EQ(d.Find("x")->_value.GetInt(), 1);
}

TEST(VariantTest, NamesDifferingInCaseAreTwoEntries)
{
    VARIANT_DICTIONARY d;
    d.SetInt("Name", 1);
    d.SetInt("name", 2);
    EXPECT_EQ(d.GetCount(), 2);
    EXPECT_EQ(d.Find("Name")->_value.GetInt(), 1);
}

TEST(VariantTest, AssignCopiesEveryField)
{
    VARIANT wide = VARIANT::FromWString(WSTRING(u"abc"));
    VARIANT copy = VARIANT::FromString("old");
    copy = wide;
    EXPECT_EQ(copy.GetKind(), VK_WSTRING);
    EXPECT_TRUE(copy.GetWideText() == WSTRING(u"abc"));
    EXPECT_EQ(copy.GetText().GetLength(), 0);
    VARIANT again(copy);
    EXPECT_TRUE(again.GetWideText() == WSTRING(u"abc"));
}

TEST(VariantTest, KindFromText)
{
    struct CASE
    {
        const char* text;
        VARIANT_KIND kind;
        double number; // the value for numeric and bool kinds
    };
    const CASE cases[] = {
        {"42", VK_UINT, 42},
        {"-42", VK_INT, -42},
        {"-", VK_INT, 0},
        {"4.5", VK_FLOAT, 4.5},
        {"1.", VK_FLOAT, 1},
        {"-.5", VK_FLOAT, -0.5},
        {".5", VK_STRING, 0},
        {"TRUE", VK_BOOL, 1},
        {"fAlSe", VK_BOOL, 0},
        {"4.5.1", VK_STRING, 0},
        {"1a", VK_STRING, 0},
        {"t", VK_STRING, 0},
        {"truex", VK_STRING, 0},
        {"", VK_NONE, 0},
        {"99999999999", VK_UINT, 4294967295.0},
        {"-99999999999", VK_INT, -2147483648.0},
    };
    for (const CASE& c : cases)
    {
        VARIANT_DICTIONARY d;
        d.SetFromText("k", c.text);
        const VARIANT& v = d.Find("k")->_value;
        ASSERT_EQ(v.GetKind(), c.kind) << c.text;
        switch (c.kind)
        {
        case VK_UINT:
            EXPECT_EQ(v.GetUInt(), static_cast<u32>(c.number)) << c.text;
            break;
        case VK_INT:
            EXPECT_EQ(v.GetInt(), static_cast<i32>(c.number)) << c.text;
            break;
        case VK_FLOAT:
            EXPECT_EQ(v.GetFloat(), static_cast<float>(c.number)) << c.text;
            break;
        case VK_BOOL:
            EXPECT_EQ(v.GetBool(), c.number != 0) << c.text;
            break;
        case VK_STRING:
            EXPECT_TRUE(v.GetText() == STRING(c.text)) << c.text;
            break;
        default:
            break;
        }
    }
}

TEST(VariantTest, ClearEmptiesTheDictionaryAndCanBeRepeated)
{
    VARIANT_DICTIONARY dictionary;
    dictionary.Clear();
    EXPECT_EQ(dictionary.GetCount(), 0);
    dictionary.SetString(STRING("a"), STRING("text"));
    dictionary.SetInt(STRING("b"), 3);
    dictionary.Clear();
    EXPECT_EQ(dictionary.GetCount(), 0);
    EXPECT_TRUE(dictionary.Find(STRING("a")).IsEnd());
    VARIANT_DICTIONARY::ClearAt(&dictionary);
    VARIANT_DICTIONARY::ClearAt(nullptr);
    // Usable again after clearing.
    dictionary.SetInt(STRING("a"), 1);
    EXPECT_EQ(dictionary.GetCount(), 1);
}
} // namespace
} // namespace KMT

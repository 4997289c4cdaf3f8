// Tests of the document tree: hashes, values, editing, copying, path queries, JSON and XML.
#include "kernel/io/data_node.h"

#include "testing/temp_folder.h"
#include "testing/text.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

using namespace KMT;

namespace
{
using KMT::TESTING::Text;

std::string ToJson(const DATA_NODE& node)
{
    STRING out;
    EXPECT_TRUE(node.WriteJson(out));
    return Text(out);
}

bool ParseXmlText(DATA_NODE& node, const std::string& text)
{
    return node.ParseXml(text.data(), static_cast<u32>(text.size()));
}

bool ParseJsonText(DATA_NODE& node, const std::string& text)
{
    return node.ParseJson(text.data(), static_cast<u32>(text.size()));
}
} // namespace

TEST(DataNodeTest, ElfHashOfKnownNames)
{
    EXPECT_EQ(ElfHash("*"), 0x2Au);
    EXPECT_EQ(ElfHash("name"), 0x74835u);
    EXPECT_EQ(ElfHash(""), 0u);
    EXPECT_EQ(ElfHash(nullptr), 0u);
    // Long names fold the top nibble back.
    u32 h = 0;
    for (const char* p = "abcdefghijklmnop"; *p; ++p)
    {
        h = (h << 4) + static_cast<u32>(*p);
        const u32 g = h & 0xF0000000u;
        if (g)
            h = (h ^ (g >> 24)) & ~g;
    }
    EXPECT_EQ(ElfHash("abcdefghijklmnop"), h);
}

TEST(DataNodeTest, SignedBytesInHash)
{
    // 0xE9 widened as signed is 0xFFFFFFE9; the high nibble folds and is then cleared.
    const char high[] = {static_cast<char>(0xE9), 0};
    u32 h = 0xFFFFFFE9u;
    const u32 g = h & 0xF0000000u;
    h = (h ^ (g >> 24)) & ~g;
    EXPECT_EQ(ElfHash(high), h);
}

TEST(DataNodeTest, NewNodeIsUnnamedElement)
{
    DATA_NODE node;
    EXPECT_EQ(node.GetKind(), DNK_ELEMENT);
    EXPECT_EQ(node.GetNameHash(), 0u);
    EXPECT_EQ(node.GetChildCount(), 0u);
    EXPECT_EQ(node.GetParent(), nullptr);
}

TEST(DataNodeTest, ElementWidths)
{
    const struct
    {
        u32 flags;
        u32 width;
    } cases[] = {{0x04, 1}, {0x05, 1}, {0x15, 2}, {0x25, 4}, {0x26, 4}, {0x35, 8},
                 {0x36, 8}, {0x06, 0}, {0x16, 0}, {0x14, 0}, {0x03, 0}, {0x08, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(DATA_NODE::ElementWidth(c.flags), c.width) << std::hex << c.flags;
    EXPECT_EQ(DATA_NODE::ElementWidth(0x80 | 0x25), 4u);
}

TEST(DataNodeTest, ValueConversionsByKind)
{
    DATA_NODE root;
    DATA_NODE* b = root.AddBool("b", true);
    DATA_NODE* i = root.AddInt("i", -5);
    DATA_NODE* big = root.AddInt("big", 0x100000005ll);
    DATA_NODE* d = root.AddDouble("d", 0.5);
    DATA_NODE* neg = root.AddDouble("neg", -2.75);
    DATA_NODE* s = root.AddString("s", "42.5");
    DATA_NODE* t = root.AddString("t", "True");
    DATA_NODE* tt = root.AddString("tt", "true");
    DATA_NODE* e = root.AddChild("e");
    const STRING def("def");

    EXPECT_EQ(b->GetInt(7), 1);
    EXPECT_EQ(i->GetInt(7), -5);
    EXPECT_EQ(big->GetInt(7), 5); // truncated to 32 bits
    EXPECT_EQ(d->GetInt(7), 0);
    EXPECT_EQ(neg->GetInt(7), -2);
    EXPECT_EQ(s->GetInt(7), 42);
    EXPECT_EQ(e->GetInt(7), 7);

    EXPECT_EQ(big->GetInt64(), 0x100000005ll);
    EXPECT_EQ(neg->GetInt64(), -2);
    EXPECT_EQ(s->GetInt64(), 42);
    EXPECT_EQ(e->GetInt64(), 0);

    EXPECT_FLOAT_EQ(b->GetFloat(9.f), 1.f);
    EXPECT_FLOAT_EQ(i->GetFloat(9.f), -5.f);
    EXPECT_FLOAT_EQ(d->GetFloat(9.f), 0.5f);
    EXPECT_FLOAT_EQ(s->GetFloat(9.f), 42.5f);
    EXPECT_FLOAT_EQ(e->GetFloat(9.f), 9.f);

    EXPECT_TRUE(b->GetBool());
    EXPECT_FALSE(i->GetBool());
    EXPECT_FALSE(root.AddInt("one", 1)->GetBool());
    EXPECT_FALSE(t->GetBool());
    EXPECT_TRUE(tt->GetBool());
    EXPECT_FALSE(e->GetBool());

    EXPECT_EQ(Text(b->GetText(def)), "true");
    EXPECT_EQ(Text(root.AddBool("f", false)->GetText(def)), "false");
    EXPECT_EQ(Text(i->GetText(def)), "-5");
    EXPECT_EQ(Text(d->GetText(def)), "0.500000");
    EXPECT_EQ(Text(s->GetText(def)), "42.5");
    EXPECT_EQ(Text(e->GetText(def)), "def");
    EXPECT_EQ(Text(i->ValueToText(def)), "-5");
    EXPECT_EQ(neg->ValueToInt64(), -2);

    EXPECT_EQ(Text(s->GetString()), "42.5");
    EXPECT_EQ(Text(i->GetString()), "");
    EXPECT_EQ(Text(DATA_NODE_REF().GetText(def)), "def");
    EXPECT_EQ(Text(DATA_NODE_REF(s).ToText()), "42.5");
}

TEST(DataNodeTest, HugeAndNanDoublesConvertSafely)
{
    DATA_NODE root;
    EXPECT_EQ(root.AddDouble("a", 1e300)->GetInt(0), INT32_MAX);
    EXPECT_EQ(root.AddDouble("b", -1e300)->GetInt64(), INT64_MIN);
    EXPECT_EQ(root.AddDouble("c", std::nan(""))->GetInt64(), 0);
}

TEST(DataNodeTest, DeletingChildRemovesItFromParent)
{
    DATA_NODE root;
    DATA_NODE* a = root.AddChild("a");
    DATA_NODE* b = root.AddChild("b");
    a->AddString("x", "y");
    delete a;
    ASSERT_EQ(root.GetChildCount(), 1u);
    EXPECT_EQ(root.GetChildAt(0), b);
    EXPECT_EQ(root.FindChild("a"), nullptr);
    EXPECT_EQ(root.FindChild("b"), b);
}

TEST(DataNodeTest, SetStringReplacesValueAndNameRehashes)
{
    DATA_NODE node("first", static_cast<i64>(3));
    node.SetString("text");
    EXPECT_EQ(node.GetKind(), DNK_STRING);
    EXPECT_EQ(Text(node.GetString()), "text");
    node.SetName("second");
    EXPECT_EQ(node.GetNameHash(), ElfHash("second"));
    node.SetName(node.GetName().GetData(), node.GetName().GetLength());
    EXPECT_EQ(Text(node.GetName()), "second");
    node.ClearValue();
    EXPECT_EQ(node.GetInt64(), 0);
}

TEST(DataNodeTest, CopyFromIsDeepAndKeepsOwnParent)
{
    DATA_NODE source("src");
    source.AddInt("i", 12);
    DATA_NODE* inner = source.AddChild("inner");
    inner->AddString("s", "text");
    const u16 values[3] = {1, 2, 65535};
    DATA_NODE* array = source.AddChild("arr");
    ASSERT_TRUE(array->SetTypedArray(DNK_INTEGER_ARRAY, 1, 3, values));

    DATA_NODE parent("parent");
    parent.AddChild("existing");
    DATA_NODE* copy = parent.AddChild("copy");
    copy->AddString("kept", "k");
    copy->CopyFrom(source);

    EXPECT_EQ(copy->GetParent(), &parent);
    EXPECT_EQ(parent.GetChildAt(1), copy);
    EXPECT_EQ(Text(copy->GetName()), "src");
    ASSERT_EQ(copy->GetChildCount(), 4u);
    EXPECT_EQ(Text(copy->GetChildAt(0)->GetName()), "kept");
    EXPECT_EQ(copy->GetChildAt(1)->GetInt64(), 12);
    DATA_NODE* copiedInner = copy->GetChildAt(2);
    EXPECT_EQ(copiedInner->GetParent(), copy);
    EXPECT_NE(copiedInner, inner);
    EXPECT_EQ(Text(copiedInner->GetChildAt(0)->GetString()), "text");
    EXPECT_EQ(copiedInner->GetChildAt(0)->GetParent(), copiedInner);
    const DATA_NODE* copiedArray = copy->GetChildAt(3);
    EXPECT_EQ(copiedArray->GetFlags(), 0x15u);
    ASSERT_EQ(copiedArray->GetTypedArrayCount(), 3u);
    EXPECT_NE(copiedArray->GetTypedArrayData(), array->GetTypedArrayData());
    EXPECT_EQ(std::memcmp(copiedArray->GetTypedArrayData(), values, sizeof(values)), 0);
}

TEST(DataNodeTest, CopyIntoOwnSubtreeDoesNothing)
{
    DATA_NODE root("root");
    DATA_NODE* child = root.AddChild("child");
    child->CopyFrom(root);
    root.CopyFrom(root);
    EXPECT_EQ(root.GetChildCount(), 1u);
    EXPECT_EQ(child->GetChildCount(), 0u);
}

TEST(DataNodeTest, FindElementChildComparesTexts)
{
    DATA_NODE root;
    DATA_NODE* a = root.AddChild("PARAMETER");
    a->AddString("name", "speed");
    DATA_NODE* b = root.AddChild("PARAMETER");
    b->AddString("name", "Size");
    root.AddChild("OTHER")->AddString("name", "size");
    EXPECT_EQ(root.FindElementChild("PARAMETER", "Size"), b);
    EXPECT_EQ(root.FindElementChild("PARAMETER", "size"), nullptr);
    EXPECT_EQ(root.FindElementChild("PARAMETER", "speed"), a);
    EXPECT_EQ(root.FindElementChild("PARAM", "speed"), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Paths

TEST(DataNodeTest, PathParsing)
{
    const struct
    {
        const char* path;
        bool ok;
        u32 count;
    } cases[] = {
        {"a//b/", true, 2},
        {"/a/b", true, 2},
        {"", true, 0},
        {"///", true, 0},
        {"a/../b", true, 3},
        {"1/2/3/4/5/6/7/8", true, 8},
        {"1/2/3/4/5/6/7/8/9", false, 0},
    };
    for (const auto& c : cases)
    {
        DATA_PATH path;
        EXPECT_EQ(path.Parse(c.path), c.ok) << c.path;
        EXPECT_EQ(path.GetCount(), c.count) << c.path;
    }
    DATA_PATH path;
    ASSERT_TRUE(path.Parse("x[name]/y[a=b=c]/z[key=val]tail/*/.."));
    EXPECT_FALSE(path.GetSegment(0)._hasTest);
    EXPECT_EQ(path.GetSegment(0)._hash, ElfHash("x"));
    EXPECT_FALSE(path.GetSegment(1)._hasTest);
    EXPECT_EQ(path.GetSegment(1)._hash, ElfHash("y"));
    EXPECT_TRUE(path.GetSegment(2)._hasTest);
    EXPECT_EQ(path.GetSegment(2)._keyHash, ElfHash("key"));
    EXPECT_EQ(std::string(path.GetSegment(2)._value, path.GetSegment(2)._valueLength), "val");
    EXPECT_TRUE(path.GetSegment(3)._wildcard);
    EXPECT_TRUE(path.GetSegment(4)._parentStep);
}

TEST(DataNodeTest, SelectByNamesWildcardsAndParents)
{
    DATA_NODE root;
    DATA_NODE* a1 = root.AddChild("a");
    a1->AddChild("c");
    DATA_NODE* a2 = root.AddChild("a");
    DATA_NODE* b = a2->AddInt("b", 2);
    DATA_NODE* x = root.AddInt("x", 9);
    DATA_NODE* m = root.AddChild("m");
    DATA_NODE* mc = m->AddChild("any")->AddInt("c", 5);

    EXPECT_EQ(DATA_NODE::Select(&root, "a/b").GetExpanded(), b);
    EXPECT_EQ(DATA_NODE::Select(&root, "a//b/").GetExpanded(), b);
    EXPECT_EQ(DATA_NODE::Select(&root, "/a/b").GetExpanded(), b);
    EXPECT_EQ(DATA_NODE::Select(&root, "").GetExpanded(), &root);
    EXPECT_EQ(DATA_NODE::Select(&root, "*/*/c").GetExpanded(), mc);
    EXPECT_EQ(DATA_NODE::Select(a1, "../x").GetExpanded(), x);
    EXPECT_EQ(DATA_NODE::Select(a1, "..").GetExpanded(), &root);
    EXPECT_TRUE(DATA_NODE::Select(&root, "..").IsNull());
    EXPECT_TRUE(DATA_NODE::Select(&root, "a/zz").IsNull());
    EXPECT_TRUE(DATA_NODE::Select(&root, "1/2/3/4/5/6/7/8/9").IsNull());
    EXPECT_TRUE(DATA_NODE::Select(DATA_NODE_REF(), "a").IsNull());

    const ARRAY<DATA_NODE_REF> all = DATA_NODE::SelectAll(&root, "*/c");
    ASSERT_EQ(all.GetCount(), 1u);
    const ARRAY<DATA_NODE_REF> as = DATA_NODE::SelectAll(&root, "a");
    ASSERT_EQ(as.GetCount(), 2u);
    EXPECT_EQ(as[0].GetExpanded(), a1);
    EXPECT_EQ(as[1].GetExpanded(), a2);
    EXPECT_EQ(DATA_NODE::SelectAll(&root, "a/..").GetCount(), 2u);
}

TEST(DataNodeTest, SelectWithBracketTests)
{
    DATA_NODE root;
    DATA_NODE* first = root.AddChild("x");
    first->AddString("name", "one");
    DATA_NODE* second = root.AddChild("x");
    second->AddString("name", "two");
    DATA_NODE* third = root.AddChild("x");
    third->AddInt("name", 2);

    EXPECT_EQ(DATA_NODE::Select(&root, "x[name=two]").GetExpanded(), second);
    EXPECT_TRUE(DATA_NODE::Select(&root, "x[name=2]").IsNull()); // only string children pass
    EXPECT_EQ(DATA_NODE::Select(&root, "x[name]").GetExpanded(), first);
    EXPECT_EQ(DATA_NODE::SelectAll(&root, "x[name]").GetCount(), 3u);
    EXPECT_EQ(DATA_NODE::SelectAll(&root, "x[a=b=c]").GetCount(), 3u);
    EXPECT_EQ(DATA_NODE::Select(&root, "x[name=two]ignored").GetExpanded(), second);
}

TEST(DataNodeTest, SelectOnXmlToolData)
{
    DATA_NODE root;
    ASSERT_TRUE(ParseXmlText(root, "<root><QUuid name=\"uuid\" value=\"X\"/></root>"));
    const DATA_NODE_REF value = DATA_NODE::Select(&root, "QUuid[name=uuid]/value");
    ASSERT_FALSE(value.IsNull());
    EXPECT_EQ(value.GetKind(), DNK_STRING);
    EXPECT_EQ(Text(value.GetString()), "X");
}

// ---------------------------------------------------------------------------------------------
// JSON

TEST(DataNodeTest, JsonReadsTypes)
{
    DATA_NODE root;
    ASSERT_TRUE(ParseJsonText(root, R"({"a": 1, "b": 1.0, "c": [true, "x"], "n": null, "o": {"k": -3},
                                       "big": 18446744073709551615, "e": 1e2})"));
    EXPECT_EQ(root.GetKind(), DNK_ELEMENT);
    ASSERT_EQ(root.GetChildCount(), 5u + 1u);
    EXPECT_EQ(root.FindChild("a")->GetKind(), DNK_INTEGER);
    EXPECT_EQ(root.FindChild("b")->GetKind(), DNK_DOUBLE);
    const DATA_NODE* c = root.FindChild("c");
    ASSERT_EQ(c->GetKind(), DNK_ARRAY);
    ASSERT_EQ(c->GetChildCount(), 2u);
    EXPECT_EQ(c->GetChildAt(0)->GetKind(), DNK_BOOL);
    EXPECT_TRUE(c->GetChildAt(0)->GetName().IsEmpty());
    EXPECT_EQ(c->GetChildAt(1)->GetKind(), DNK_STRING);
    EXPECT_EQ(root.FindChild("n"), nullptr);
    EXPECT_EQ(root.FindChild("o")->FindChild("k")->GetInt64(), -3);
    EXPECT_EQ(root.FindChild("big")->GetInt64(), -1); // wraps
    EXPECT_EQ(root.FindChild("e")->GetKind(), DNK_DOUBLE);
}

TEST(DataNodeTest, JsonTopArrayMakesNodeAnArray)
{
    DATA_NODE root("r");
    ASSERT_TRUE(ParseJsonText(root, "[1, {\"k\": 2}, []]"));
    EXPECT_EQ(root.GetKind(), DNK_ARRAY);
    ASSERT_EQ(root.GetChildCount(), 3u);
    EXPECT_EQ(root.GetChildAt(1)->GetKind(), DNK_ELEMENT);
    EXPECT_EQ(root.GetChildAt(2)->GetKind(), DNK_ARRAY);
}

TEST(DataNodeTest, BadJsonLeavesNodeUnchanged)
{
    const char* cases[] = {"",         "{",  "{\"a\": }", "{\"a\": 1,}",        "[1, 2", "{'a': 1}", "nul",
                           "\"text\"", "12", "null",      "{\"a\": 1} trailing"};
    for (const char* text : cases)
    {
        DATA_NODE root;
        root.AddInt("keep", 1);
        EXPECT_FALSE(ParseJsonText(root, text)) << text;
        EXPECT_EQ(root.GetChildCount(), 1u) << text;
        EXPECT_EQ(root.GetKind(), DNK_ELEMENT) << text;
    }
    DATA_NODE root;
    EXPECT_FALSE(root.ParseJson(nullptr, 10));
}

TEST(DataNodeTest, DeeplyNestedJsonIsRefusedWithoutCrash)
{
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    DATA_NODE root;
    EXPECT_FALSE(ParseJsonText(root, deep));
    EXPECT_EQ(root.GetChildCount(), 0u);
    const std::string ok = std::string(100, '[') + std::string(100, ']');
    EXPECT_TRUE(ParseJsonText(root, ok));
}

TEST(DataNodeTest, JsonWriteRoundTrip)
{
    DATA_NODE root;
    root.AddBool("b", true);
    root.AddInt("i", -7);
    root.AddDouble("d", 0.1);
    root.AddString("s", "q\"uote");
    DATA_NODE* array = root.AddArray("arr");
    array->AddInt("", 1);
    array->AddString("named", "x"); // a name inside an array is not written
    root.AddChild("obj")->AddInt("", 3);

    const std::string json = ToJson(root);
    EXPECT_NE(json.find("\n    \"b\": true"), std::string::npos) << json;
    DATA_NODE back;
    ASSERT_TRUE(ParseJsonText(back, json)) << json;
    EXPECT_TRUE(back.FindChild("b")->GetBool());
    EXPECT_EQ(back.FindChild("i")->GetInt64(), -7);
    EXPECT_EQ(DATA_NODE_REF(back.FindChild("d")).GetDouble(), 0.1);
    EXPECT_EQ(Text(back.FindChild("s")->GetString()), "q\"uote");
    ASSERT_EQ(back.FindChild("arr")->GetChildCount(), 2u);
    EXPECT_EQ(Text(back.FindChild("arr")->GetChildAt(1)->GetString()), "x");
    EXPECT_EQ(back.FindChild("obj")->GetChildAt(0)->GetInt64(), 3);
}

TEST(DataNodeTest, JsonWriteNonFiniteAndTypedArraysStaysWellFormed)
{
    DATA_NODE root;
    root.AddDouble("nan", std::nan(""));
    root.AddDouble("inf", std::numeric_limits<double>::infinity());
    const float floats[2] = {1.5f, std::numeric_limits<float>::infinity()};
    ASSERT_TRUE(root.AddChild("fa")->SetTypedArray(DNK_FLOAT_ARRAY, 2, 2, floats));
    const u8 bools[2] = {1, 0};
    ASSERT_TRUE(root.AddChild("ba")->SetTypedArray(DNK_BOOL_ARRAY, 0, 2, bools));
    const i8 bytes[2] = {-1, 5};
    ASSERT_TRUE(root.AddChild("ia")->SetTypedArray(DNK_INTEGER_ARRAY, 0, 2, bytes));
    root.AddInt("after", 1);

    const std::string json = ToJson(root);
    rapidjson::Document document;
    document.Parse(json.c_str());
    ASSERT_FALSE(document.HasParseError()) << json;
    EXPECT_TRUE(document["nan"].IsNull());
    EXPECT_TRUE(document["inf"].IsNull());
    EXPECT_EQ(document["fa"][0].GetDouble(), 1.5);
    EXPECT_TRUE(document["fa"][1].IsNull());
    EXPECT_TRUE(document["ba"][0].GetBool());
    EXPECT_EQ(document["ia"][0].GetInt(), -1);
    EXPECT_EQ(document["after"].GetInt(), 1);
}

TEST(DataNodeTest, JsonWriteUnnamedMemberGetsEmptyKey)
{
    DATA_NODE root("named root");
    root.AddInt("", 4);
    const std::string json = ToJson(root);
    rapidjson::Document document;
    document.Parse(json.c_str());
    ASSERT_FALSE(document.HasParseError()) << json;
    ASSERT_TRUE(document.IsObject());
    EXPECT_EQ(document[""].GetInt(), 4);
}

// ---------------------------------------------------------------------------------------------
// XML

TEST(DataNodeTest, XmlAttributesFirstThenChildren)
{
    DATA_NODE root;
    ASSERT_TRUE(ParseXmlText(root,
                             "\xEF\xBB\xBF<?xml version=\"1.0\"?><!-- c --><top a=\"1\" b=\"x &amp; y\">"
                             "<child k=\"v\"/><empty/></top>"));
    EXPECT_EQ(Text(root.GetName()), "top");
    ASSERT_EQ(root.GetChildCount(), 4u);
    EXPECT_EQ(Text(root.GetChildAt(0)->GetName()), "a");
    EXPECT_EQ(Text(root.GetChildAt(0)->GetString()), "1");
    EXPECT_EQ(Text(root.GetChildAt(1)->GetString()), "x & y");
    const DATA_NODE* child = root.GetChildAt(2);
    EXPECT_EQ(child->GetKind(), DNK_ELEMENT);
    EXPECT_EQ(Text(child->GetName()), "child");
    EXPECT_EQ(Text(child->FindChild("k")->GetString()), "v");
    EXPECT_EQ(Text(root.GetChildAt(3)->GetName()), "empty");
}

TEST(DataNodeTest, XmlTextContentIsNamelessValuelessChild)
{
    DATA_NODE root;
    ASSERT_TRUE(ParseXmlText(root, "<v>some text</v>"));
    ASSERT_EQ(root.GetChildCount(), 1u);
    EXPECT_TRUE(root.GetChildAt(0)->GetName().IsEmpty());
    EXPECT_EQ(root.GetChildAt(0)->GetKind(), DNK_ELEMENT);
    EXPECT_EQ(root.GetChildAt(0)->GetChildCount(), 0u);
}

TEST(DataNodeTest, MalformedXmlIsAnErrorNotACrash)
{
    const char* cases[] = {"",           "<",          "<a>",       "<a b=\"1></a>", "text only",
                           "<a><b></a>", "<a &bad;/>", "<!-- open", "<a b=1/>",      "\xEF\xBB\xBF"};
    for (const char* text : cases)
    {
        DATA_NODE root("keep");
        EXPECT_FALSE(ParseXmlText(root, text)) << text;
        EXPECT_EQ(Text(root.GetName()), "keep");
        EXPECT_EQ(root.GetChildCount(), 0u);
    }
    // Truncations of a valid document at every length.
    const std::string good = "<r a=\"1\"><c><d x='2'>t</d></c></r>";
    for (size_t n = 0; n < good.size(); ++n)
    {
        DATA_NODE root;
        EXPECT_FALSE(ParseXmlText(root, good.substr(0, n))) << n;
    }
    DATA_NODE root;
    EXPECT_TRUE(ParseXmlText(root, good));
}

TEST(DataNodeTest, DeeplyNestedXmlIsRefused)
{
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    DATA_NODE root;
    EXPECT_FALSE(ParseXmlText(root, deep));
    std::string ok;
    for (int i = 0; i < 50; ++i)
        ok += "<a x='>'>";
    for (int i = 0; i < 50; ++i)
        ok += "</a>";
    EXPECT_TRUE(ParseXmlText(root, ok));
}

// The nesting check follows RapidXML's grammar: quotes inside names, text, comments, CDATA or a
// DOCTYPE never hide the elements behind them, and documents that use them still load.
TEST(DataNodeTest, NestingCheckFollowsTheParsersGrammar)
{
    std::string deep;
    for (int i = 0; i < 40000; ++i)
        deep += "<b>";
    const char* hostilePrefixes[] = {
        "<a'>",
        "<a\">",
        "<a b'c=\"1\">",
        "<a b=\"'\" c'd='1'>",
        "<r>'",
        "<?pi '?><r x='\"'>",
        "<!DOCTYPE x [ ' > ]><r>",
        "<!x '><r>",
        "<r><!-- ' --><s>",
        "<r><![CDATA[ \" ]]><s>",
        "\xEF\xBB\xBF<a'>",
    };
    for (const char* prefix : hostilePrefixes)
    {
        SCOPED_TRACE(prefix);
        DATA_NODE root("keep");
        EXPECT_FALSE(ParseXmlText(root, prefix + deep));
        EXPECT_EQ(root.GetChildCount(), 0u);
        // Closed again, the same document is just as deep and still refused.
        std::string closed = prefix + deep;
        for (int i = 0; i < 40000; ++i)
            closed += "</b>";
        EXPECT_FALSE(ParseXmlText(root, closed));
    }

    const char* good[] = {
        "<a'b>x</a'b>",
        "<r a=\"<b>\" c='>'><c>'text\"</c></r>",
        "<r><!-- <a><a><a> --><![CDATA[<x><y>]]></r>",
        "<!DOCTYPE r [ <!ELEMENT r ANY> ]><r/>",
        "<?xml version='1.0'?><r b'='1'/>",
    };
    for (const char* text : good)
    {
        SCOPED_TRACE(text);
        DATA_NODE root;
        EXPECT_TRUE(ParseXmlText(root, text));
    }

    // Just under the bound loads; at the bound it is refused.
    for (const u32 levels : {DATA_NODE::MAX_DEPTH - 1, DATA_NODE::MAX_DEPTH})
    {
        std::string nested;
        for (u32 i = 0; i < levels; ++i)
            nested += "<e q'=\"'\">";
        for (u32 i = 0; i < levels; ++i)
            nested += "</e>";
        DATA_NODE root;
        EXPECT_EQ(ParseXmlText(root, nested), levels < DATA_NODE::MAX_DEPTH) << levels;
    }
}

// Random texts over the characters that steer the grammar never break the check or the parser.
TEST(DataNodeTest, RandomXmlNeverBreaksTheParser)
{
    std::mt19937 random(91);
    const char alphabet[] = "<<<>>/'\"=!?-[]aD \n";
    for (u32 round = 0; round < 3000; ++round)
    {
        std::string text(random() % 300, ' ');
        for (char& c : text)
            c = alphabet[random() % (sizeof(alphabet) - 1)];
        DATA_NODE root;
        // A loaded document has a root element, and every element has a name.
        if (ParseXmlText(root, text))
        {
            EXPECT_FALSE(Text(root.GetName()).empty()) << text;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Files and items

TEST(DataNodeTest, FileRoundTrip)
{
    KMT::TESTING::TEMP_FOLDER folder;
    const std::string jsonPath = folder / "options.json";
    DATA_NODE root;
    root.AddInt("width", 1280);
    root.AddChild("window")->AddBool("fullscreen", false);
    ASSERT_TRUE(SaveDataTreeFile(root, jsonPath.c_str()));

    DATA_NODE back;
    ASSERT_TRUE(LoadDataTreeFile(back, jsonPath.c_str()));
    EXPECT_EQ(back.FindChild("width")->GetInt(0), 1280);
    EXPECT_EQ(DATA_NODE::Select(&back, "window/fullscreen").GetKind(), DNK_BOOL);

    DATA_NODE missing;
    EXPECT_FALSE(LoadDataTreeFile(missing, (folder / "none.json").c_str()));
    EXPECT_FALSE(LoadXmlTreeFile(missing, (folder / "none.xml").c_str()));
    EXPECT_FALSE(SaveDataTreeFile(root, (folder / "no/such/folder/x.json").c_str()));

    const std::string xmlPath = folder / "tool.xml";
    KMT::TESTING::WriteWholeFile(xmlPath, "<PARAMETERS><PARAMETER name=\"a\" value=\"1\"/></PARAMETERS>");
    DATA_NODE xml;
    ASSERT_TRUE(LoadXmlTreeFile(xml, xmlPath.c_str()));
    EXPECT_EQ(DATA_NODE::Select(&xml, "PARAMETER[name=a]/value").GetInt(0), 1);

    KMT::TESTING::WriteWholeFile(xmlPath, "<PARAMETERS><PARAMETER");
    EXPECT_FALSE(LoadXmlTreeFile(xml, xmlPath.c_str()));
    KMT::TESTING::WriteWholeFile(jsonPath, "{\"a\":");
    EXPECT_FALSE(LoadDataTreeFile(back, jsonPath.c_str()));
}

TEST(DataNodeTest, NameValueItemsUpdateInPlace)
{
    DATA_NODE items;
    items.SetKind(DNK_ARRAY);
    items.AddNameValueItem("One", 1);
    items.AddNameValueItem("Two", 2);
    items.AddNameValueItem("One", 11);
    ASSERT_EQ(items.GetChildCount(), 2u);
    EXPECT_EQ(items.GetChildAt(0)->FindChild("value")->GetInt64(), 11);
    EXPECT_EQ(items.GetChildAt(1)->FindChild("value")->GetInt64(), 2);
}

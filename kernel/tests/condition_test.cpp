// Condition expressions, the operator-precedence tokenizer and tag sets.
#include "kernel/condition_expression.h"

#include "core/hash.h"
#include "kernel/tag_set.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace KMT
{
namespace
{
std::string Postfix(const EXPRESSION_TOKENIZER& tokenizer)
{
    std::string joined;
    for (const STRING& token : tokenizer._output)
    {
        if (!joined.empty())
            joined += ' ';
        joined += token.GetData();
    }
    return joined;
}

void Fill(TAG_SET& set, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        set.AddName(name);
}

class RECORDING_LISTENER : public LISTENER
{
public:
    void Notify1(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}
    void Notify2(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}
    void Notify3(LISTENER_ARG record, LISTENER_ARG flag, LISTENER_ARG) override
    {
        _events.emplace_back(reinterpret_cast<const TAG_RECORD*>(record)->_name.GetData(),
                             static_cast<u32>(flag));
    }
    void Notify4(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}
    void Notify5(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}

    std::vector<std::pair<std::string, u32>> _events;
};
} // namespace

TEST(ExpressionTokenizer, PostfixOrderAndStates)
{
    struct CASE
    {
        const char* _text;
        bool _ok;
        i32 _state;
        const char* _postfix;
    };
    const CASE cases[] = {
        {"a & !b | c", true, 2, "a b ! c | &"},
        {"!!a", true, 2, "! a !"},
        {"x+y*z", true, 2, "x y z * +"},
        {"(a|b)&c", true, 2, "a b | c &"},
        {"a b", true, 2, "ab"},
        {"", true, 2, ""},
        {"(a", false, -1, ""},
        {"a))((", false, -2, ""},
    };
    for (const CASE& c : cases)
    {
        EXPRESSION_TOKENIZER tokenizer;
        EXPECT_EQ(tokenizer.Run(c._text), c._ok) << c._text;
        EXPECT_EQ(tokenizer._state, c._state) << c._text;
        EXPECT_EQ(Postfix(tokenizer), c._postfix) << c._text;
        EXPECT_TRUE(tokenizer._stack.IsEmpty());
    }
}

TEST(ConditionExpression, ParseAndEvaluateTable)
{
    struct CASE
    {
        const char* _text;
        std::initializer_list<const char*> _tags;
        bool _valid;
        bool _result; // with default result 0
    };
    const CASE cases[] = {
        {"a|b", {"b"}, true, true},
        {"a|b", {}, true, false},
        {"!a", {"a"}, true, false},
        {"!a", {}, true, true},
        {"a & !b | c", {"a"}, true, true},
        {"a & !b | c", {"a", "b"}, true, false},
        {"a & !b | c", {"a", "b", "c"}, true, true},
        {"a & !b | c", {"b", "c"}, true, false},
        {"!!a", {"a"}, true, false},
        {"(a|b)&c", {"b", "c"}, true, true},
        {"(a|b)&c", {"a"}, true, false},
        {"a b", {"ab"}, true, true},
        {"a b", {"a", "b"}, true, false},
        {"a && a", {"a"}, false, false},
        {"a &", {"a"}, false, false},
        {"&a", {"a"}, false, false},
        {"a+b", {"a", "b"}, false, false},
        {"(a", {"a"}, false, false},
        {"a)(", {"a"}, true, true},
        {"a))((", {"a"}, false, false},
    };
    for (const CASE& c : cases)
    {
        TAG_SET set;
        Fill(set, c._tags);
        CONDITION_EXPRESSION expression;
        EXPECT_EQ(expression.Parse(c._text), c._valid) << c._text;
        EXPECT_EQ(expression._valid, c._valid ? 1 : 0) << c._text;
        if (!c._valid)
        {
            EXPECT_EQ(expression.GetEntryCount(), 0u) << c._text;
        }
        EXPECT_EQ(expression.Evaluate(set), c._result) << c._text;
    }
}

TEST(ConditionExpression, EmptyAndRefusedGiveTheDefault)
{
    TAG_SET set;
    set.AddName("a");
    for (const char* text : {"", "a &", "(a"})
    {
        CONDITION_EXPRESSION expression;
        expression._defaultResult = 1;
        EXPECT_EQ(expression.Parse(text), text[0] == 0) << text;
        EXPECT_TRUE(expression.Evaluate(set)) << text;
        expression._defaultResult = 0;
        EXPECT_FALSE(expression.Evaluate(set)) << text;
    }
}

TEST(ConditionExpression, OperandsAreNamedAndHashed)
{
    CONDITION_EXPRESSION expression;
    ASSERT_TRUE(expression.Parse("door_open & !alarm"));
    ASSERT_EQ(expression.GetEntryCount(), 4u);
    EXPECT_EQ(expression.GetEntry(0)._operator, 0);
    EXPECT_STREQ(expression.GetEntry(0)._operand->_name.GetData(), "door_open");
    EXPECT_EQ(expression.GetEntry(0)._operand->_id, Crc32("door_open", 9));
    EXPECT_EQ(expression.GetEntry(2)._operator, '!');
    EXPECT_EQ(expression.GetEntry(3)._operator, '&');
    TAG_SET set;
    expression.AddOperandsTo(set);
    ASSERT_EQ(set.GetCount(), 2u);
    EXPECT_STREQ(set.GetTag(1)._name.GetData(), "alarm");
    // Parsing again replaces the entries.
    ASSERT_TRUE(expression.Parse("x"));
    EXPECT_EQ(expression.GetEntryCount(), 1u);
}

TEST(ConditionExpression, DeeperThanTheBitStackIsRefused)
{
    // Right-nested ANDs keep every operand pending until the end.
    auto nested = [](u32 operands)
    {
        std::string text;
        for (u32 i = 0; i + 1 < operands; ++i)
            text += "t" + std::to_string(i) + "&(";
        text += "t" + std::to_string(operands - 1);
        text += std::string(operands - 1, ')');
        return text;
    };
    TAG_SET all;
    for (u32 i = 0; i < 40; ++i)
        all.AddName(STRING(("t" + std::to_string(i)).c_str()));
    CONDITION_EXPRESSION expression;
    EXPECT_TRUE(expression.Parse(nested(32).c_str()));
    EXPECT_TRUE(expression.Evaluate(all));
    EXPECT_FALSE(expression.Parse(nested(33).c_str()));
    EXPECT_EQ(expression.GetEntryCount(), 0u);
}

TEST(TagSet, AddFromTextSplitsAndTrims)
{
    struct CASE
    {
        const char* _text;
        std::vector<std::string> _names;
    };
    const CASE cases[] = {
        {"one. two ,three", {"one", "two", "three"}},
        {"\tred\r\n,green", {"red", "green"}},
        {"a,,b", {"a", "b"}},
        {"  ,x", {"", "x"}},
        {"same,same.same", {"same"}},
        {"", {}},
    };
    for (const CASE& c : cases)
    {
        TAG_SET set;
        set.AddFromText(c._text);
        ASSERT_EQ(set.GetCount(), c._names.size()) << c._text;
        for (u32 i = 0; i < set.GetCount(); ++i)
        {
            EXPECT_EQ(std::string(set.GetTag(i)._name.GetData()), c._names[i]) << c._text;
            EXPECT_EQ(set.GetTag(i)._id, Crc32(c._names[i].data(), static_cast<u32>(c._names[i].size())));
        }
    }
    TAG_SET blank;
    blank.AddFromText("   ");
    ASSERT_EQ(blank.GetCount(), 1u);
    EXPECT_EQ(blank.GetTag(0)._id, 0u);
}

TEST(TagSet, ListenersHearAddsOnceAndRemovalsBefore)
{
    TAG_SET set;
    RECORDING_LISTENER listener;
    set.GetListeners().AddListener(&listener);
    set.AddName("first");
    set.AddName("second");
    set.AddName("first");
    set.AddName("third");
    ASSERT_EQ(listener._events.size(), 3u);
    EXPECT_EQ(listener._events[0], std::make_pair(std::string("first"), 0u));
    set.Remove(TAG_RECORD("first"));
    ASSERT_EQ(listener._events.size(), 4u);
    EXPECT_EQ(listener._events[3], std::make_pair(std::string("first"), 1u));
    ASSERT_EQ(set.GetCount(), 2u);
    EXPECT_STREQ(set.GetTag(0)._name.GetData(), "third");
    EXPECT_STREQ(set.GetTag(1)._name.GetData(), "second");
    set.Remove(TAG_RECORD("absent"));
    EXPECT_EQ(listener._events.size(), 4u);
    EXPECT_FALSE(set.Contains(StringCrc32("first")));
    EXPECT_TRUE(set.Contains(StringCrc32("third")));

    TAG_SET other;
    other.AddName("zzz");
    EXPECT_FALSE(set.ContainsAny(other));
    other.AddName("second");
    EXPECT_TRUE(set.ContainsAny(other));
    ARRAY<TAG_RECORD> records;
    records.PushBack(TAG_RECORD("x"));
    records.PushBack(TAG_RECORD("second"));
    set.AddAll(records);
    EXPECT_EQ(set.GetCount(), 3u);
}
} // namespace KMT

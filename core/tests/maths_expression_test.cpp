// Tests of the expression evaluator: grammar and grouping, built-ins, lists, seeds, and a table of
// malformed and hostile texts that must all give 0 (or a bounded value) without crashing.
#include "core/maths/expression.h"

#include "core/maths/vector_primitives.h"
#include "core/core_hooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace KMT
{
namespace
{
double Eval(const char* text)
{
    EXPRESSION_EVALUATOR evaluator;
    EXPRESSION_NODE* node = evaluator.Compile(text);
    EXPECT_NE(node, nullptr);
    const double value = node->Evaluate();
    delete node;
    return value;
}

struct CASE
{
    const char* _text;
    double _expected;
};

TEST(MathsExpression, ValuesOfTexts)
{
    const CASE cases[] = {
        {"", 0.0},
        {"   \t\r\n ", 0.0},
        {"(1 + 2", 0.0},
        {"2 $ 3", 0.0},
        {"1 - 2 - 3", 2.0},
        {"8 / 4 / 2", 4.0},
        {"2 + 3 * 4", 14.0},
        {"2 * 3 + 4", 10.0},
        {"-2 * 3", -6.0},
        {"--1", 1.0},
        {"1 - 2 + 3", -4.0},
        {"pow(2, 3)", 8.0},
        {"pow(2)", 0.0},
        {"abs(-1.5)", 1.5},
        {"abs -1", 0.0},
        {"Sin(0)", 0.0},
        {"1e3", 1.0},
        {".5", 0.5},
        {"5.", 5.0},
        {"triangle(0.75)", -0.5},
        {"triangle(0.25)", 0.5},
        {"square(0.5)", 0.0},
        {"square(0.75)", 1.0},
        {"saw(2.25)", 0.25},
        {"fade3_0(0.5)", 0.5},
        {"fade3_0(0.8)", 0.0},
        {"remap(5, 0, 10)", 0.5},
        {"remap(-1, 0, 10)", 0.0},
        {"remap(20, 0, 10)", 1.0},
        {"clamp(2)", 1.0},
        {"clamp(-2)", 0.0},
        {"floor(-1.5)", -2.0},
        {"lerp(2, 4, 0.5)", 3.0},
        {"2 3", 2.0},
        {"nosuchname(3)", 0.0},
        {"nosuchname + 1", 1.0},
        {"sqrt(16)", 4.0},
        {"sqrt(0)", 0.0},
        {"atan(9000)", 1.5707963705062866},
        {"atan(-9000)", -1.5707963705062866},
        {"sin(0)", 0.0},
        {"cos(0)", 1.0},
        {"noise(0)", 0.0},
        {"pi", 3.1415927410125732},
        {"(((1)))", 1.0},
        {"pow(2, 3", 0.0},
        {"pow(2 3)", 0.0},
        {"lerp(1, 2)", 0.0},
        {"abs()", 0.0},
        {"()", 0.0},
        {"+1", 0.0},
        {"1 +", 0.0},
        {"*", 0.0},
        {"_x", 0.0},
        {"2 ^ 3", 0.0},
        {"5 % 2", 0.0},
        {"\xc3\xa9", 0.0},
    };
    // Square roots come from the processor's estimate refined by Newton steps, whose last bit
    // differs between processors.
    for (const CASE& c : cases)
        EXPECT_NEAR(Eval(c._text), c._expected, 1e-6 * std::max(1.0, std::fabs(c._expected)))
            << "text: '" << c._text << "'";
}

TEST(MathsExpression, NumbersAreSinglePrecision)
{
    EXPECT_EQ(Eval("0.1"), static_cast<double>(0.1f));
    EXPECT_EQ(Eval("0.1 + 0.2"), static_cast<double>(0.1f) + static_cast<double>(0.2f));
}

TEST(MathsExpression, TrigonometryAgreesWithTheLibrary)
{
    const double xs[] = {0.5, 1.0, 2.0, -3.0, 10.0, 100.0};
    for (double x : xs)
    {
        const std::string arg = std::to_string(x);
        EXPECT_NEAR(Eval(("sin(" + arg + ")").c_str()), std::sin(x), 2e-4) << x;
        EXPECT_NEAR(Eval(("cos(" + arg + ")").c_str()), std::cos(x), 2e-4) << x;
    }
    EXPECT_NEAR(Eval("tan(0.5)"), std::tan(0.5), 1e-5);
    EXPECT_NEAR(Eval("asin(0.5)"), std::asin(0.5), 1e-4);
    EXPECT_NEAR(Eval("asin(3)"), std::asin(1.0), 1e-4);
    EXPECT_NEAR(Eval("acos(-3)"), std::acos(-1.0), 1e-4);
    EXPECT_NEAR(Eval("atan(1)"), std::atan(1.0), 1e-4);
}

TEST(MathsExpression, DivisionByZeroFollowsIeee)
{
    EXPECT_TRUE(std::isinf(Eval("1 / 0")));
    EXPECT_TRUE(std::isnan(Eval("0 / 0")));
    EXPECT_TRUE(std::isnan(Eval("sqrt(0 - 1)")));
}

TEST(MathsExpression, HostileTextsAreBounded)
{
    // Every one of these must come back (no crash, no runaway recursion).
    std::vector<std::string> texts;
    texts.push_back(std::string(100000, '('));
    texts.push_back(std::string(5000, '(') + "1" + std::string(5000, ')'));
    texts.push_back(std::string(100000, '-') + "1");
    std::string chain = "1";
    for (int i = 0; i < 50000; ++i)
        chain += "+1";
    texts.push_back(chain);
    std::string product = "2";
    for (int i = 0; i < 50000; ++i)
        product += "*2";
    texts.push_back(product);
    std::string nested = "1";
    for (int i = 0; i < 3000; ++i)
        nested = "abs(" + nested + ")";
    texts.push_back(nested);
    texts.push_back(std::string(200000, '9'));
    texts.push_back("99999999999999999999999999999999999999999999999999");
    texts.push_back("pow(10, 400) * pow(10, 400)");
    texts.push_back(std::string(200000, 'a'));
    texts.push_back(std::string(70000, ' ') + "1");
    texts.push_back("sin(1 / 0) + cos(0 / 0) + tan(pow(10, 300)) + noise(1 / 0) + floor(0 / 0)");
    texts.push_back("remap(1, 2, 2) + lerp(1 / 0, 0, 0) + seed + triangle(pow(10, 400))");
    for (const std::string& text : texts)
    {
        EXPRESSION_EVALUATOR evaluator;
        EXPRESSION_NODE* node = evaluator.Compile(text.c_str());
        ASSERT_NE(node, nullptr);
        const double value = node->Evaluate();
        (void)value;
        EXPRESSION_NODE* copy = node->Clone();
        copy->SetSeeds(1, 2);
        delete copy;
        delete node;
    }
    // Nested too deep or too long: the constant 0.
    EXPECT_EQ(Eval(texts[0].c_str()), 0.0);
    EXPECT_EQ(Eval(texts[1].c_str()), 0.0);
    EXPECT_EQ(Eval(texts[2].c_str()), 0.0);
    EXPECT_EQ(Eval(texts[5].c_str()), 0.0);
    EXPECT_EQ(Eval((std::string(EXPRESSION_EVALUATOR::MAX_TEXT_LENGTH, ' ') + "1").c_str()), 0.0);
    // Long flat chains are no nesting: they evaluate in full.
    EXPECT_EQ(Eval(texts[3].c_str()), 50001.0);
    EXPECT_TRUE(std::isinf(Eval(texts[4].c_str())));
    EXPECT_EQ(Eval(texts[10].c_str()), 1.0);
    // A huge number narrows to infinity, not to an undefined conversion.
    EXPECT_TRUE(std::isinf(Eval(texts[7].c_str())));
    // Nesting within the depth limit still works.
    std::string fine = "1";
    for (int i = 0; i < 100; ++i)
        fine = "abs(" + fine + ")";
    EXPECT_EQ(Eval(fine.c_str()), 1.0);
}

// Chains of any length evaluate to the value of the right-grouped tree; only nesting is capped.
TEST(MathsExpression, FlatChainsCountNoNesting)
{
    struct CASE
    {
        const char* name;
        std::string text;
        double expected;
    };
    const auto repeat = [](const std::string& first, const std::string& piece, int count)
    {
        std::string text = first;
        for (int i = 0; i < count; ++i)
            text += piece;
        return text;
    };
    std::string parenthesised = "1";
    for (int i = 0; i < 500; ++i)
        parenthesised = "(" + parenthesised + ") + 1";
    std::string negations = std::string(500, '-') + "3";
    // Summed in the chain's own order: pi + (pi + (...)).
    double piSum = 3.1415927410125732;
    for (int i = 0; i < 49999; ++i)
        piSum = 3.1415927410125732 + piSum;
    const CASE cases[] = {
        {"sum of 600 terms", repeat("1", "+1", 599), 600.0},
        {"sum of 50000 terms with blanks", repeat("1", " + 1", 49999), 50000.0},
        {"sum of 50000 names", repeat("pi", "+pi", 49999), piSum},
        // 1 - (1 - (1 - ...)) of an odd count is 1, of an even count 0.
        {"difference of 50001 terms", repeat("1", "-1", 50000), 1.0},
        {"difference of 50000 terms", repeat("1", "-1", 49999), 0.0},
        {"product of 50000 factors", repeat("1", "*1", 49999), 1.0},
        {"quotient chain", repeat("2", "/2", 40000), 2.0},
        {"mixed levels", repeat("2*3", "+2*3-1", 20000), 6.0},
        {"terms holding calls", repeat("abs(-1)", "+pow(2,1)", 20000), 40001.0},
        {"500 nested parentheses", parenthesised, 501.0},
        {"500 unary minus", negations, 3.0},
        {"601 unary minus", std::string(601, '-') + "3", 0.0},
        {"601 nested parentheses", std::string(601, '(') + "1" + std::string(601, ')'), 0.0},
        {"broken chain", repeat("1", "+1", 10000) + "+", 0.0},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPRESSION_EVALUATOR evaluator;
        EXPRESSION_NODE* node = evaluator.Compile(c.text.c_str());
        ASSERT_NE(node, nullptr);
        EXPECT_DOUBLE_EQ(node->Evaluate(), c.expected);
        EXPRESSION_NODE* copy = node->Clone();
        copy->SetSeeds(3, 4);
        EXPECT_DOUBLE_EQ(copy->Evaluate(), c.expected);
        delete copy;
        delete node;
    }
}

// The order in which a chain's operands are evaluated is the order of evaluating each operator
// by itself: plus takes its right operand first, minus, times and divide their left first.
TEST(MathsExpression, ChainsEvaluateOperandsInOperatorOrder)
{
    static std::string s_order;
    EXPRESSION_EVALUATOR evaluator;
    evaluator._functions1.PushBack(EXPRESSION_FUNCTION_ENTRY<EXPRESSION_FUNCTION1>{
        "t", [](double x)
        {
            s_order += static_cast<char>('0' + static_cast<int>(x));
            return x;
        }});
    struct CASE
    {
        const char* text;
        const char* order;
    };
    const CASE cases[] = {
        {"t(1) + t(2) + t(3)", "321"},         {"t(1) - t(2) - t(3)", "123"},
        {"t(1) + t(2) * t(3) - t(4)", "2341"}, {"t(1) - t(2) + t(3) * t(4)", "1342"},
        {"t(1) * t(2) / t(3) + t(4)", "4123"},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPRESSION_NODE* node = evaluator.Compile(c.text);
        s_order.clear();
        node->Evaluate();
        EXPECT_EQ(s_order, c.order);
        delete node;
    }
}

TEST(MathsExpression, NullTextIsZero)
{
    EXPRESSION_EVALUATOR evaluator;
    EXPRESSION_NODE* node = evaluator.Compile(nullptr);
    EXPECT_EQ(node->Evaluate(), 0.0);
    delete node;
}

TEST(MathsExpression, OwnerVariablesAndFunctions)
{
    float value = 2.0f;
    EXPRESSION_EVALUATOR evaluator;
    evaluator._variables.PushBack(EXPRESSION_VARIABLE_ENTRY{"value", &value});
    evaluator._functions2.PushBack(EXPRESSION_FUNCTION_ENTRY<EXPRESSION_FUNCTION2>{
        "dist", [](double a, double b) { return std::fabs(a - b); }});
    EXPRESSION_NODE* node = evaluator.Compile("value * 10 + dist(1, 4)");
    EXPECT_EQ(node->Evaluate(), 23.0);
    value = 3.0f;
    EXPECT_EQ(node->Evaluate(), 33.0);
    // The tree outlives the evaluator.
    EXPRESSION_NODE* copy = node->Clone();
    delete node;
    EXPECT_EQ(copy->Evaluate(), 33.0);
    delete copy;

    bool notFound = false;
    EXPRESSION_NODE* found = evaluator.FindName("value", &notFound);
    EXPECT_FALSE(notFound);
    delete found;
    EXPRESSION_NODE* missing = evaluator.FindName("Value", &notFound);
    EXPECT_TRUE(notFound);
    EXPECT_EQ(missing->Evaluate(), 0.0);
    delete missing;
}

TEST(MathsExpression, ArgumentCounts)
{
    EXPRESSION_EVALUATOR evaluator;
    const struct
    {
        const char* _name;
        bool _call;
        i32 _count;
    } cases[] = {{"abs", true, 1}, {"pow", true, 2},   {"lerp", true, 3},
                 {"pi", false, 0}, {"seed", false, 0}, {"none", false, 0}};
    for (const auto& c : cases)
    {
        bool notFound = false;
        EXPRESSION_NODE* node = evaluator.FindName(c._name, &notFound);
        i32 count = -1;
        EXPECT_EQ(node->GetArgumentCount(&count), c._call) << c._name;
        EXPECT_EQ(count, c._count) << c._name;
        EXPECT_FALSE(node->Reserved4());
        delete node;
    }
}

TEST(MathsExpression, SeedsAndRandom)
{
    EXPRESSION_EVALUATOR evaluator;
    EXPRESSION_NODE* node = evaluator.Compile("seed + seed_catalog * 0");
    node->SetSeeds(7, 9);
    const double expected = EXPRESSION_BUILTINS::StateToUnit(7u * 1664525u + 1013904223u);
    EXPECT_EQ(node->Evaluate(), expected);
    EXPRESSION_NODE* copy = node->Clone();
    EXPECT_EQ(copy->Evaluate(), expected);
    delete copy;
    delete node;

    // The unit mapping stays in [0, 1) over the whole state range.
    const u32 states[] = {0u, 1u, 0xFFFFFFFFu, 0x80000000u, 0x12345678u};
    for (u32 s : states)
    {
        const float v = EXPRESSION_BUILTINS::StateToUnit(s);
        EXPECT_GE(v, 0.0f);
        EXPECT_LT(v, 1.0f);
    }

    // rnd draws from the thread's generator with the same mapping.
    SetRandomSeed(41);
    const double drawn = Eval("rnd");
    EXPECT_EQ(GetRandomSeed(), 41u * 1664525u + 1013904223u);
    EXPECT_EQ(drawn, EXPRESSION_BUILTINS::StateToUnit(GetRandomSeed()));
}

TEST(MathsExpression, ClockReadersComeFromTheCoreHooks)
{
    const CORE_HOOKS saved = GetCoreHooks();
    CORE_HOOKS clock;
    clock._expressionTime = [] { return 1.5; };
    clock._expressionDelta = [] { return 0.25; };
    SetCoreHooks(clock);
    EXPECT_EQ(Eval("time + delta"), 1.75);
    SetCoreHooks(CORE_HOOKS());
    EXPECT_EQ(Eval("time + delta"), 0.0);
    SetCoreHooks(saved);
}

TEST(MathsExpression, ListsSplitAtSemicolons)
{
    EXPRESSION_EVALUATOR evaluator;
    EXPRESSION_LIST list;
    list.Compile(STRING("1; ;2"), evaluator);
    ASSERT_EQ(list.GetCount(), 3u);
    EXPECT_EQ(list.GetNode(0)->Evaluate(), 1.0);
    EXPECT_EQ(list.GetNode(1)->Evaluate(), 0.0);
    EXPECT_EQ(list.GetNode(2)->Evaluate(), 2.0);
    list.Compile(STRING("1;;2"), evaluator);
    EXPECT_EQ(list.GetCount(), 2u);
    list.Compile(STRING(""), evaluator);
    EXPECT_EQ(list.GetCount(), 0u);
    list.Compile(STRING(";;;"), evaluator);
    EXPECT_EQ(list.GetCount(), 0u);
}

TEST(MathsExpression, TokensSurviveArrayGrowth)
{
    // More tokens than the first capacities: the 88-byte records move with their texts.
    EXPRESSION_EVALUATOR evaluator;
    ARRAY<EXPRESSION_TOKEN> tokens;
    ASSERT_TRUE(evaluator.Tokenize("alpha + beta_1 * (gamma - 12.5) / delta , x", tokens));
    const char* expected[] = {"alpha", "+", "beta_1", "*",     "(", "gamma", "-",
                              "12.5",  ")", "/",      "delta", ",", "x",     "$"};
    ASSERT_EQ(tokens.GetCount(), 14u);
    for (u32 i = 0; i < 14; ++i)
        EXPECT_STREQ(tokens[i]._text.GetData(), expected[i]);
    EXPECT_EQ(tokens[7]._kind, ET_NUMBER);
    EXPECT_EQ(tokens[13]._kind, ET_END);
    ARRAY<EXPRESSION_TOKEN> bad;
    EXPECT_FALSE(evaluator.Tokenize("1 + #", bad));
    EXPECT_EQ(bad.GetCount(), 2u);
}
} // namespace
} // namespace KMT

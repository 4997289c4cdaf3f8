// Tests of MATH registered from its bank row: its declaration and service entry, and its methods
// called from Lua (plain and method calls), with the edge cases of single precision, wrapping
// integers, the thread generator and the refused divisions.
#include "script/kernel_classes/math_class.h"

#include "script/script_call.h"

#include "object_model/class_declaration.h"
#include "object_model/class_registry.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/com_declarations.h"
#include "testing/kernel_bank_rows.h"
#include "testing/vm_scope.h"

#include "core/maths/lcg_random.h"
#include "core/maths/scalar_maths.h"
#include "core/maths/vector_primitives.h"

#include <gtest/gtest.h>
#include <lua5.1/lua.hpp>

#include <climits>
#include <cmath>
#include <memory>
#include <string>

namespace KMT
{
namespace
{
const COM_CLASS_ROW MATH_ROW = {
    MATH::CLASS_ID, "MATH", FORM_SINGLETON, NO_PARENT, MATH::INSTANCE_SIZE, MATH::Declare, 0, 0, 0, 4};

const char* const MATH_METHOD_NAMES[] = {
    "Sin",         "Cos",           "Tan",       "ArcSin",       "ArcCos",
    "ArcTan",      "RandInt",       "RandFloat", "AbsInt",       "AbsFloat",
    "MinInt",      "MaxInt",        "MinFloat",  "MaxFloat",     "ModuloInt",
    "ModuloFloat", "Floor",         "Ceil",      "Round",        "Sqrt",
    "Pi",          "AddInt",        "AddFloat",  "SubstractInt", "SubstractFloat",
    "MultiplyInt", "MultiplyFloat", "DivideInt", "DivideFloat"};

class MathClassTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        _descriptor = TESTING::RegisterKernelBankRow(MATH_ROW);
        _vm = std::make_unique<TESTING::VM_SCOPE>();
        _state = _vm->GetState();
    }

    // The value of a Lua expression as the script sees it.
    double Value(const std::string& expression)
    {
        TESTING::RunScript(_state, "result = " + expression);
        lua_getglobal(_state, "result");
        const double value = lua_tonumber(_state, -1);
        lua_pop(_state, 1);
        return value;
    }

    // The error text of a statement that must fail.
    std::string Error(const std::string& text)
    {
        STRING error;
        EXPECT_NE(SCRIPT_CALL(_state).RunBuffer(text.c_str(), static_cast<i32>(text.size()), &error), 0)
            << text;
        return error.GetData();
    }

    COM_CLASS_DESCRIPTOR* _descriptor = nullptr;
    std::unique_ptr<TESTING::VM_SCOPE> _vm;
    lua_State* _state = nullptr;
};

TEST_F(MathClassTest, RowMakesASingletonWithTheMethodsInOrderAndTheService)
{
    ASSERT_NE(_descriptor, nullptr);
    MODULE_ABC* registry = MODULE_ABC::Get();
    EXPECT_EQ(registry->GetClassDescriptor(MATH::CLASS_ID), _descriptor);
    EXPECT_EQ(registry->GetClassDescriptorByName("MATH"), _descriptor);
    EXPECT_TRUE(_descriptor->IsSingletonClass());
    EXPECT_EQ(_descriptor->GetAccessLevel(), 4);
    const i32 first = _descriptor->FindMethod("Sin");
    ASSERT_GE(first, 0);
    for (u32 i = 0; i < std::size(MATH_METHOD_NAMES); ++i)
    {
        EXPECT_EQ(_descriptor->FindMethod(MATH_METHOD_NAMES[i]), first + static_cast<i32>(i))
            << MATH_METHOD_NAMES[i];
        const COM_METHOD_DESCRIPTOR* method =
            _descriptor->GetMethods()[static_cast<u32>(first) + i]._descriptor;
        EXPECT_NE(method->GetFlags() & COM_METHOD_DESCRIPTOR::FLAG_STATIC, 0u);
    }
    EXPECT_EQ(static_cast<u32>(first) + std::size(MATH_METHOD_NAMES), _descriptor->GetMethodCount());

    COM_SERVICE_ENTRY* service = registry->FindService(MATH::CLASS_ID);
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(STRING(service->_name.GetData()), STRING("MATH"));
    EXPECT_EQ(service->_class, _descriptor);
    void* singleton = static_cast<COM_SINGLETON_CLASS_DESCRIPTOR*>(_descriptor)->GetSingleton();
    EXPECT_EQ(service->_instance, singleton);
}

TEST(MathRowTest, OnARegistryOfTheTestsOwnTheRowMakesTheSameClass)
{
    TESTING::OWN_KERNEL_BANK_REGISTRY own(&MATH_ROW, 1, {CLASS_FLOAT, CLASS_INT});
    COM_CLASS_DESCRIPTOR* d = own.Get().GetClassDescriptor(MATH::CLASS_ID);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(own.Get().GetClassDescriptorByName("MATH"), d);
    EXPECT_TRUE(d->IsSingletonClass());
    EXPECT_EQ(d->GetParent(), nullptr);
    EXPECT_EQ(d->GetAccessLevel(), 4);
    const i32 first = d->FindMethod("Sin");
    ASSERT_GE(first, 0);
    for (u32 i = 0; i < std::size(MATH_METHOD_NAMES); ++i)
        EXPECT_EQ(d->FindMethod(MATH_METHOD_NAMES[i]), first + static_cast<i32>(i)) << MATH_METHOD_NAMES[i];
    // The process's service entry is not the test registry's class.
    const COM_SERVICE_ENTRY* service = MODULE_ABC::Get()->FindService(MATH::CLASS_ID);
    EXPECT_TRUE(service == nullptr || service->_class != d);
    EXPECT_EQ(own.Get().FindService(MATH::CLASS_ID), nullptr);
}

TEST_F(MathClassTest, PlainAndMethodCallsReadTheLastValues)
{
    EXPECT_EQ(Value("KMT.MATH.AddInt(1, 2)"), 3.0);
    EXPECT_EQ(Value("KMT.MATH:AddInt(1, 2)"), 3.0);
    EXPECT_EQ(Value("KMT.MATH:Sin(0.5)"), static_cast<double>(Sin(0.5f)));
    EXPECT_EQ(Value("KMT.MATH:Pi()"), static_cast<double>(3.1415927f));
}

TEST_F(MathClassTest, WithoutTheClassTheMethodsGiveNoResult)
{
    MODULE_ABC* registry = MODULE_ABC::Get();
    ASSERT_TRUE(registry->UnregisterClass(_descriptor));
    EXPECT_EQ(Value("select('#', KMT.MATH.Sin(1))"), 0.0);
    EXPECT_EQ(Value("select('#', KMT.MATH.DivideInt(1, 0))"), 0.0);
    registry->RegisterClass(_descriptor);
    EXPECT_EQ(Value("select('#', KMT.MATH.Sin(1))"), 1.0);
}

TEST_F(MathClassTest, TrigonometryByTheCoreRoutinesInSinglePrecision)
{
    const struct
    {
        const char* expression;
        float expected;
    } cases[] = {
        {"KMT.MATH.Sin(0.1)", Sin(0.1f)},       {"KMT.MATH.Sin(-100.25)", Sin(-100.25f)},
        {"KMT.MATH.Cos(0.1)", Cos(0.1f)},       {"KMT.MATH.Cos(3)", Cos(3.0f)},
        {"KMT.MATH.Tan(0.7)", Tan(0.7f)},       {"KMT.MATH.ArcSin(0.3)", Asin(0.3f)},
        {"KMT.MATH.ArcSin(2)", Asin(1.0f)},     {"KMT.MATH.ArcCos(-3)", Acos(-1.0f)},
        {"KMT.MATH.ArcCos(0.25)", Acos(0.25f)}, {"KMT.MATH.ArcTan(0.5)", Atan(0.5f)},
        {"KMT.MATH.ArcTan(8000)", 1.5707964f},  {"KMT.MATH.ArcTan(-9000)", -1.5707964f},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Value(c.expression), static_cast<double>(c.expected)) << c.expression;
}

TEST_F(MathClassTest, IntegerMethodsTruncateAndWrap)
{
    const struct
    {
        const char* expression;
        double expected;
    } cases[] = {
        {"KMT.MATH.AbsInt(-5)", 5},
        {"KMT.MATH.AbsInt(-2147483648)", INT_MIN},
        {"KMT.MATH.AbsInt(2.9)", 2},
        {"KMT.MATH.AbsInt(-2.9)", 2},
        {"KMT.MATH.AbsInt('12')", 12},
        {"KMT.MATH.AbsInt(0/0)", INT_MIN},
        {"KMT.MATH.AddInt(1e10, 0)", INT_MIN},
        {"KMT.MATH.AddInt(-1/0, 0)", INT_MIN},
        {"KMT.MATH.MinInt(3, -4)", -4},
        {"KMT.MATH.MaxInt(3, -4)", 3},
        {"KMT.MATH.ModuloInt(7, 0)", 0},
        {"KMT.MATH.ModuloInt(-7, 3)", -1},
        {"KMT.MATH.ModuloInt(7, -3)", 1},
        {"KMT.MATH.ModuloInt(-2147483648, -1)", 0},
        {"KMT.MATH.AddInt(2147483647, 1)", INT_MIN},
        {"KMT.MATH.SubstractInt(-2147483648, 1)", INT_MAX},
        {"KMT.MATH.SubstractInt(5, 7)", -2},
        {"KMT.MATH.MultiplyInt(65536, 65536)", 0},
        {"KMT.MATH.MultiplyInt(-2147483648, -1)", INT_MIN},
        {"KMT.MATH.MultiplyInt(-3, 7)", -21},
        {"KMT.MATH.DivideInt(7, -2)", -3},
        {"KMT.MATH.DivideInt(-2147483648, 2)", -1073741824},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Value(c.expression), c.expected) << c.expression;
}

TEST_F(MathClassTest, FloatMethodsInSinglePrecision)
{
    const double nan = std::nan("");
    const struct
    {
        const char* expression;
        double expected;
    } cases[] = {
        {"KMT.MATH.ModuloFloat(7, 0)", 0},
        {"KMT.MATH.ModuloFloat(7.5, 2)", 1.5},
        {"KMT.MATH.ModuloFloat(-7.5, 2)", -1.5},
        {"KMT.MATH.ModuloFloat(7, 0/0)", nan},
        {"KMT.MATH.Floor(-2.5)", -3},
        {"KMT.MATH.Ceil(-2.5)", -2},
        {"KMT.MATH.Round(2.5)", 2},
        {"KMT.MATH.Round(3.5)", 4},
        {"KMT.MATH.Round(-2.5)", -2},
        {"KMT.MATH.Round(-2.6)", -3},
        {"KMT.MATH.Sqrt(-4)", 0},
        {"KMT.MATH.Sqrt(0)", 0},
        {"KMT.MATH.Sqrt(0/0)", 0},
        {"KMT.MATH.Sqrt(16)", Sqrt(16.0f)},
        {"KMT.MATH.AbsFloat(-0.1)", 0.1f},
        {"KMT.MATH.MinFloat(0/0, 3)", 3},
        {"KMT.MATH.MinFloat(2, 3)", 2},
        {"KMT.MATH.MaxFloat(2, 3)", 3},
        {"KMT.MATH.AddFloat(0.1, 0.2)", 0.1f + 0.2f},
        {"KMT.MATH.SubstractFloat(0.3, 0.1)", 0.3f - 0.1f},
        {"KMT.MATH.MultiplyFloat(0.1, 3)", 0.1f * 3.0f},
        {"KMT.MATH.DivideFloat(1, 3)", 1.0f / 3.0f},
        {"KMT.MATH.DivideFloat(1, 0)", INFINITY},
        {"KMT.MATH.DivideFloat(-1, 0)", -INFINITY},
        {"KMT.MATH.DivideFloat(0, 0)", nan},
        {"KMT.MATH.AddFloat(16777216, 1)", 16777216},
    };
    for (const auto& c : cases)
    {
        const double value = Value(c.expression);
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(value)) << c.expression;
        else
            EXPECT_EQ(value, c.expected) << c.expression;
    }
}

TEST_F(MathClassTest, RefusedDivisionsAndBadArgumentsRaiseScriptErrors)
{
    EXPECT_NE(Error("KMT.MATH.DivideInt(1, 0)").find("division by zero"), std::string::npos);
    EXPECT_NE(Error("KMT.MATH.DivideInt(-2147483648, -1)").find("not an int"), std::string::npos);
    EXPECT_NE(Error("KMT.MATH.Sin(nil)").find("number expected, got nil"), std::string::npos);
    EXPECT_NE(Error("KMT.MATH.AddInt({}, 1)").find("number expected, got table"), std::string::npos);
    EXPECT_NE(Error("KMT.MATH.Sin()").find("number expected, got no value"), std::string::npos);
    EXPECT_NE(Error("KMT.MATH.ModuloInt('x', 2)").find("number expected, got string"), std::string::npos);
}

// The state whose next step is the given value (the multiplier is odd, so it has an inverse).
u32 StateBefore(u32 next)
{
    u32 inverse = LCG_RANDOM::MULTIPLIER;
    for (int i = 0; i < 5; ++i)
        inverse *= 2u - LCG_RANDOM::MULTIPLIER * inverse;
    return (next - LCG_RANDOM::INCREMENT) * inverse;
}

TEST_F(MathClassTest, RandomMethodsStepTheCallingThreadsGenerator)
{
    u32* state = GetThreadRandomState();
    *state = 1234;
    EXPECT_EQ(Value("KMT.MATH.RandInt(5, 5)"), 5.0);
    EXPECT_EQ(*state, LCG_RANDOM::Step(1234));

    for (u32 seed = 0; seed < 200; ++seed)
    {
        *state = seed;
        u32 expected = seed;
        const double drawn = Value("KMT.MATH.RandInt(9, 3)");
        EXPECT_EQ(drawn, 3 + LCG_RANDOM::NextInt(&expected, 7));
        EXPECT_GE(drawn, 3.0);
        EXPECT_LE(drawn, 9.0);
        const double between = Value("KMT.MATH.RandFloat(4, 2)");
        EXPECT_GE(between, 2.0);
        EXPECT_LT(between, 4.0);
    }
    // A state whose byte-reversed step is INT_MAX would give INT_MAX with an inclusive span.
    *state = StateBefore(__builtin_bswap32(0x7FFFFFFFu));
    EXPECT_EQ(Value("KMT.MATH.RandInt(0, 2147483647)"), 0.0);
    EXPECT_EQ(Value("KMT.MATH.RandFloat(1, 1)"), 1.0);

    *state = 77;
    u32 expected = 77;
    const float u = LCG_RANDOM::NextUnitFloat(&expected);
    EXPECT_EQ(Value("KMT.MATH.RandFloat(-1, 3)"), static_cast<double>(-1.0f + u * 4.0f));
}

TEST(MathComputations, RandIntSpansWrapLikeThirtyTwoBitIntegers)
{
    u32 state = 99;
    u32 expected = 99;
    // The whole range: the span wraps to -1, whose only remainder is 0.
    EXPECT_EQ(MATH::RandInt(&state, INT_MIN, INT_MAX), INT_MIN);
    EXPECT_EQ(state, LCG_RANDOM::Step(expected));
    state = expected = 5;
    EXPECT_EQ(MATH::RandInt(&state, -10, 10), -10 + LCG_RANDOM::NextInt(&expected, 21));
    i32 quotient = 17;
    EXPECT_FALSE(MATH::DivideInt(3, 0, &quotient));
    EXPECT_FALSE(MATH::DivideInt(INT_MIN, -1, &quotient));
    EXPECT_EQ(quotient, 17);
    EXPECT_TRUE(MATH::DivideInt(INT_MIN, 1, &quotient));
    EXPECT_EQ(quotient, INT_MIN);
}
} // namespace
} // namespace KMT

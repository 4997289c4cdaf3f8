// Tests of COM_DATE_TIME registered from its bank row: instances made by scripts, set, read,
// shifted, converted and compared from Lua, with the out-of-range fields that change nothing.
#include "script/kernel_classes/date_time_class.h"

#include "script/script_call.h"

#include "object_model/class_declaration.h"
#include "object_model/class_registry.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/com_declarations.h"
#include "testing/kernel_bank_rows.h"
#include "testing/scoped_environment.h"
#include "testing/vm_scope.h"

#include "kernel/date_time.h"

#include <gtest/gtest.h>
#include <lua5.1/lua.hpp>

#include <ctime>
#include <memory>
#include <string>

namespace KMT
{
namespace
{
const COM_CLASS_ROW DATE_TIME_ROW = {COM_DATE_TIME::CLASS_ID,
                                     "COM_DATE_TIME",
                                     FORM_INSTANTIABLE,
                                     NO_PARENT,
                                     COM_DATE_TIME::INSTANCE_SIZE,
                                     COM_DATE_TIME::Declare,
                                     0,
                                     0,
                                     0,
                                     2};

class DateTimeClassTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TESTING::EnsureObjectModel();
        _descriptor = TESTING::RegisterKernelBankRow(DATE_TIME_ROW);
        _vm = std::make_unique<TESTING::VM_SCOPE>(TESTING::VM_SCOPE::SERVICES::OBJECT_MODEL);
        _state = _vm->GetState();
        Run("KMT.COM_DATE_TIME.New('a', 0) KMT.COM_DATE_TIME.New('b', 0) a = KMR.a b = KMR.b");
    }

    void Run(const std::string& text) { TESTING::RunScript(_state, text); }

    // The value of a Lua expression (true and false as 1 and 0).
    double Value(const std::string& expression)
    {
        Run("result = " + expression);
        lua_getglobal(_state, "result");
        const double value = lua_isboolean(_state, -1) ? lua_toboolean(_state, -1) : lua_tonumber(_state, -1);
        lua_pop(_state, 1);
        return value;
    }

    // The seven fields of a script's date as "y-m-d h:m:s.ms".
    std::string Fields(const char* name)
    {
        Run(std::string("local d = ") + name +
            " fields = string.format('%d-%d-%d %d:%d:%d.%d', d:GetYear(), d:GetMonth(), d:GetDay(), "
            "d:GetHour(), d:GetMinute(), d:GetSecond(), d:GetMillisecond())");
        return TESTING::GlobalText(_state, "fields");
    }

    COM_CLASS_DESCRIPTOR* _descriptor = nullptr;
    std::unique_ptr<TESTING::VM_SCOPE> _vm;
    lua_State* _state = nullptr;
};

TEST_F(DateTimeClassTest, RowDeclaresTheMethodsInOrderUnderCommunicator)
{
    ASSERT_NE(_descriptor, nullptr);
    EXPECT_EQ(MODULE_ABC::Get()->GetClassDescriptorByName("COM_DATE_TIME"), _descriptor);
    EXPECT_TRUE(_descriptor->IsA(CLASS_COMMUNICATOR));
    EXPECT_TRUE(_descriptor->HasInstances());
    const char* const names[] = {"Now",
                                 "Today",
                                 "SetDate",
                                 "SetTime",
                                 "GetYear",
                                 "GetMonth",
                                 "GetDay",
                                 "GetHour",
                                 "GetMinute",
                                 "GetSecond",
                                 "GetMillisecond",
                                 "DayOfWeek",
                                 "ToLocalTime",
                                 "ToUTC",
                                 "ElapsedTimeInDays",
                                 "ElapsedTimeInHours",
                                 "IsSameAs",
                                 "IsEarlierThan",
                                 "IsLaterTo",
                                 "IsLaterThan",
                                 "IsSameDayAs",
                                 "AddYears",
                                 "AddMonths",
                                 "AddDays",
                                 "AddHours",
                                 "AddMinutes",
                                 "AddSeconds"};
    const i32 first = _descriptor->FindMethod("Now");
    ASSERT_GE(first, 0);
    for (u32 i = 0; i < std::size(names); ++i)
        EXPECT_EQ(_descriptor->FindMethod(names[i]), first + static_cast<i32>(i)) << names[i];
    const auto flags = [&](const char* name)
    {
        return _descriptor->GetMethods()[static_cast<u32>(_descriptor->FindMethod(name))]
            ._descriptor->GetFlags();
    };
    EXPECT_NE(flags("IsLaterTo") & 0x2u, 0u);
    EXPECT_EQ(flags("IsLaterThan") & 0x2u, 0u);
}

TEST(DateTimeRowTest, OnARegistryOfTheTestsOwnTheRowMakesTheSameClass)
{
    TESTING::EnsureObjectModel();
    TESTING::OWN_KERNEL_BANK_REGISTRY own(&DATE_TIME_ROW, 1, {CLASS_COMMUNICATOR, CLASS_INT, CLASS_BOOL});
    COM_CLASS_DESCRIPTOR* d = own.Get().GetClassDescriptor(COM_DATE_TIME::CLASS_ID);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(own.Get().GetClassDescriptorByName("COM_DATE_TIME"), d);
    ASSERT_NE(d->GetParent(), nullptr);
    EXPECT_EQ(d->GetParent()->GetClassId(), CLASS_COMMUNICATOR);
    EXPECT_EQ(d->GetAccessLevel(), 2);
    EXPECT_EQ(d->GetInstanceSize(), COM_DATE_TIME::INSTANCE_SIZE);
    EXPECT_NE(d->GetMethodNative(METHOD_CONSTRUCTOR), nullptr);
    EXPECT_NE(d->GetMethodNative(METHOD_DESTRUCTOR), nullptr);
    EXPECT_NE(d->GetMethodNative(METHOD_CONSTRUCTOR_IN_MEMORY), nullptr);
    EXPECT_EQ(d->FindMethod("AddSeconds"), d->FindMethod("Now") + 26);
}

TEST_F(DateTimeClassTest, NewInstanceHoldsTheFileTimeOrigin)
{
    EXPECT_EQ(Fields("a"), "1601-1-1 0:0:0.0");
    Run("a:SetTime(10, 30, 0, 0)");
    EXPECT_EQ(Fields("a"), "1601-1-1 10:30:0.0");
    EXPECT_EQ(Value("a:GetYear()"), 1601);
    // The day of the week looks at the date alone.
    Run("a:SetTime(25, 0, 0, 0)");
    EXPECT_EQ(Value("a:DayOfWeek()"), 1);
    Run("a:SetDate(2020, 6, 12) b:SetDate(2020.9, '6', -0.5)");
    EXPECT_EQ(Fields("a"), "2020-6-12 0:0:0.0");
    EXPECT_EQ(Fields("b"), "2020-6-0 0:0:0.0");
    EXPECT_EQ(Value("a:DayOfWeek()"), 5);
    EXPECT_EQ(Value("b:DayOfWeek()"), -1);
}

TEST_F(DateTimeClassTest, CalendarShifts)
{
    const struct
    {
        const char* text;
        const char* fields;
    } cases[] = {
        {"a:SetDate(2020, 2, 29) a:AddYears(1)", "2021-2-28 0:0:0.0"},
        {"a:SetDate(2020, 2, 29) a:AddYears(4)", "2024-2-29 0:0:0.0"},
        {"a:SetDate(2020, 1, 31) a:AddMonths(1)", "2020-2-29 0:0:0.0"},
        {"a:SetDate(2020, 1, 15) a:AddMonths(-1)", "2019-12-15 0:0:0.0"},
        {"a:SetDate(2020, 12, 1) a:AddMonths(12)", "2021-12-1 0:0:0.0"},
        {"a:SetTime(0, 0, 0, 250) a:AddYears(419) a:AddMonths(2) a:AddDays(-1)", "2020-2-29 0:0:0.250"},
        {"a:SetDate(2020, 3, 1) a:AddHours(-1)", "2020-2-29 23:0:0.0"},
        {"a:SetDate(2020, 3, 1) a:AddMinutes(90)", "2020-3-1 1:30:0.0"},
        {"a:SetDate(2020, 3, 1) a:AddSeconds(-86400 * 366)", "2019-3-1 0:0:0.0"},
        // Out-of-range fields and results change nothing.
        {"a:SetDate(2020, 13, 1) a:AddDays(1) a:AddMonths(1) a:AddYears(1) a:ToLocalTime() a:ToUTC()",
         "2020-13-1 0:0:0.0"},
        {"a:SetDate(2020, 1, 0) a:AddHours(1)", "2020-1-0 0:0:0.0"},
        {"a:SetTime(25, 0, 0, 0) a:AddSeconds(1)", "1601-1-1 25:0:0.0"},
        {"a:SetDate(1601, 1, 1) a:AddSeconds(-1)", "1601-1-1 0:0:0.0"},
        {"a:SetDate(30827, 12, 31) a:AddDays(1)", "30827-12-31 0:0:0.0"},
        {"a:SetDate(2020, 1, 1) a:AddYears(0/0)", "2020-1-1 0:0:0.0"},
    };
    for (const auto& c : cases)
    {
        Run(c.text);
        EXPECT_EQ(Fields("a"), c.fields) << c.text;
    }
}

TEST_F(DateTimeClassTest, ElapsedTimesAndComparisons)
{
    Run("a:SetDate(2020, 1, 1) a:AddHours(12) b:SetDate(2020, 1, 2) b:AddHours(11)");
    EXPECT_EQ(Value("a:ElapsedTimeInDays(b)"), 0);
    EXPECT_EQ(Value("b:ElapsedTimeInDays(a)"), 0);
    EXPECT_EQ(Value("a:ElapsedTimeInHours(b)"), 23);
    EXPECT_EQ(Value("b:ElapsedTimeInHours(a)"), -23);
    Run("b:SetDate(2020, 1, 3)");
    EXPECT_EQ(Value("a:ElapsedTimeInDays(b)"), 1);
    EXPECT_EQ(Value("b:ElapsedTimeInDays(a)"), -1);
    // The argument as a handle userdata as well as a script table.
    EXPECT_EQ(Value("a:ElapsedTimeInDays(b._Instance)"), 1);

    const struct
    {
        const char* expression;
        double expected;
    } cases[] = {
        {"a:IsEarlierThan(b)", 1},
        {"a:IsLaterThan(b)", 0},
        {"b:IsLaterThan(a)", 1},
        {"b:IsLaterTo(a)", 1},
        {"a:IsSameAs(b)", 0},
        {"a:IsSameAs(a)", 1},
        {"a:IsSameDayAs(b)", 0},
        // A missing or foreign argument.
        {"a:IsSameAs(nil)", 0},
        {"a:IsSameAs(3)", 0},
        {"a:ElapsedTimeInDays(nil)", 0},
        {"a:IsEarlierThan({})", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Value(c.expression), c.expected) << c.expression;

    Run("a:SetDate(2019, 5, 4) b:SetDate(2020, 5, 4)");
    EXPECT_EQ(Value("a:IsSameDayAs(b)"), 1);
    // An out-of-range record compares false both ways and elapses 0.
    Run("b:SetDate(2020, 13, 4)");
    for (const char* expression : {"a:IsSameDayAs(b)", "a:IsEarlierThan(b)", "b:IsLaterThan(a)",
                                   "b:IsSameAs(b)", "a:ElapsedTimeInDays(b)", "b:ElapsedTimeInHours(a)"})
        EXPECT_EQ(Value(expression), 0) << expression;
}

TEST_F(DateTimeClassTest, WithoutSelfTheMethodsGiveTheirDefaults)
{
    EXPECT_EQ(Value("KMT.COM_DATE_TIME._MT.GetYear(nil)"), 0);
    EXPECT_EQ(Value("KMT.COM_DATE_TIME._MT.IsSameAs(nil, b)"), 0);
    Run("KMT.COM_DATE_TIME._MT.AddDays(nil, 3)");
    EXPECT_EQ(Fields("b"), "1601-1-1 0:0:0.0");
}

TEST_F(DateTimeClassTest, BadIntArgumentsRaiseTheStandardError)
{
    STRING error;
    const char* text = "a:SetDate(2020, {}, 1)";
    EXPECT_NE(SCRIPT_CALL(_state).RunBuffer(text, static_cast<i32>(std::strlen(text)), &error), 0);
    EXPECT_NE(std::string(error.GetData()).find("number expected, got table"), std::string::npos)
        << error.GetData();
}

TEST_F(DateTimeClassTest, NowTodayAndTheZoneConversions)
{
    const std::time_t before = std::time(nullptr);
    Run("a:Now() b:Today()");
    const std::time_t after = std::time(nullptr);
    tm earliest, latest;
    localtime_r(&before, &earliest);
    localtime_r(&after, &latest);
    const double year = Value("a:GetYear()");
    EXPECT_TRUE(year == earliest.tm_year + 1900 || year == latest.tm_year + 1900);
    const double day = Value("a:GetDay()");
    EXPECT_TRUE(day == earliest.tm_mday || day == latest.tm_mday);
    EXPECT_EQ(Value("b:GetDay()"), day);
    EXPECT_EQ(Value("b:GetHour() + b:GetMinute() + b:GetSecond() + b:GetMillisecond()"), 0);

    struct ZONE_RELOAD
    {
        ~ZONE_RELOAD() { tzset(); }
    } reload;
    const TESTING::SCOPED_ENVIRONMENT zone("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    tzset();
    Run("a:SetDate(2021, 7, 1) a:AddHours(12) a:AddSeconds(1) a:ToLocalTime()");
    EXPECT_EQ(Fields("a"), "2021-7-1 14:0:1.0");
    Run("a:ToUTC()");
    EXPECT_EQ(Fields("a"), "2021-7-1 12:0:1.0");
}
} // namespace
} // namespace KMT

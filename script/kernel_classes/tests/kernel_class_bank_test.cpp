// Bank 1000: every id of 1000-1036 resolves with the form, parent and level of its row, 1037 does
// not, and the placeholders resolve by id and name with no methods of their own.
#include "script/kernel_classes/kernel_class_bank.h"

#include "object_model/class_registry.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/com_declarations.h"
#include "object_model/communicator.h"
#include "testing/object_model_scope.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace KMT
{
namespace
{
class KernelClassBankTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TESTING::EnsureObjectModel();
        RegisterKernelScriptClasses();
        _registry = MODULE_ABC::Get();
    }
    MODULE_ABC* _registry = nullptr;
};

TEST_F(KernelClassBankTest, RegisteringTwiceKeepsOneModule)
{
    EXPECT_EQ(RegisterKernelScriptClasses(), KERNEL_SCRIPT_CLASS_MODULE::Get());
    EXPECT_EQ(KERNEL_SCRIPT_CLASS_MODULE::Get()->GetClassCount(), 37u);
}

TEST_F(KernelClassBankTest, IdsOfTheBankResolveAndThe37thSlotIsTheLast)
{
    for (i32 id = 1000; id <= 1036; ++id)
    {
        const COM_CLASS_DESCRIPTOR* descriptor = _registry->GetClassDescriptor(id);
        ASSERT_NE(descriptor, nullptr) << id;
        EXPECT_EQ(descriptor->GetClassId(), id);
        EXPECT_EQ(_registry->GetClassDescriptorByName(descriptor->GetName()), descriptor) << id;
    }
    EXPECT_EQ(_registry->GetClassDescriptor(1037), nullptr);
}

TEST_F(KernelClassBankTest, RowsGiveFormParentAndLevel)
{
    struct CASE
    {
        i32 _id;
        const char* _name;
        bool _singleton;
        i32 _parent; // -1: none
        i16 _level;
    };
    const CASE cases[] = {
        {1000, "KERNEL", true, -1, 4},
        {1001, "TIMER", false, CLASS_COMMUNICATOR, 2},
        {1004, "MATH", true, -1, 4},
        {1010, "SOUND_DATA", false, CLASS_STREAMABLE, 2},
        {1016, "LOCALIZATION_CONTAINER", false, CLASS_COMMUNICATOR_CONTAINER, 4},
        {1021, "SOUND_COMPONENT", false, CLASS_COMMUNICATOR, 4},
        {1022, "COM_SOUND_BANK", false, CLASS_CATALOG, 4},
        {1024, "COM_SOUND_STREAM", false, CLASS_COMMUNICATOR, 2},
        {1029, "DICTIONARY", false, CLASS_COMMUNICATOR, 4},
        {1030, "COM_SOUND_AUX_BUS", false, CLASS_COMMUNICATOR_CONTAINER, 4},
        {1031, "COM_SOUND_EVENT_DRIVEN", false, CLASS_COM_SOUND_EVENT, 0},
        {1032, "COM_SOUND_BANK_DATA", false, CLASS_COMMUNICATOR_CONTAINER, 4},
        {1034, "FX_CLOCK", false, CLASS_COMMUNICATOR, 4},
        {1035, "FX_CLOCK_MANAGER", true, -1, 3},
        {1036, "COM_DATE_TIME", false, CLASS_COMMUNICATOR, 2},
    };
    for (const CASE& c : cases)
    {
        const COM_CLASS_DESCRIPTOR* descriptor = _registry->GetClassDescriptor(c._id);
        ASSERT_NE(descriptor, nullptr) << c._name;
        EXPECT_EQ(std::string(descriptor->GetName()), c._name);
        EXPECT_EQ(descriptor->IsSingletonClass(), c._singleton) << c._name;
        const COM_CLASS_DESCRIPTOR* parent = descriptor->GetParent();
        EXPECT_EQ(parent != nullptr ? parent->GetClassId() : -1, c._parent) << c._name;
        EXPECT_EQ(descriptor->GetAccessLevel(), c._level) << c._name;
        EXPECT_EQ(descriptor->GetClassFlags() & COM_CLASS_DESCRIPTOR::CLASS_PLACEHOLDER, 0u) << c._name;
    }
}

TEST_F(KernelClassBankTest, PlaceholdersResolveByIdAndNameWithNoMethodsOfTheirOwn)
{
    const i32 placeholders[] = {1002, 1003, 1005, 1006, 1007, 1008, 1009, 1011,
                                1012, 1013, 1014, 1015, 1017, 1018, 1019, 1020};
    const COM_CLASS_DESCRIPTOR* communicator = _registry->GetClassDescriptor(CLASS_COMMUNICATOR);
    ASSERT_NE(communicator, nullptr);
    for (const i32 id : placeholders)
    {
        const COM_CLASS_DESCRIPTOR* descriptor = _registry->GetClassDescriptor(id);
        ASSERT_NE(descriptor, nullptr) << id;
        EXPECT_NE(descriptor->GetClassFlags() & COM_CLASS_DESCRIPTOR::CLASS_PLACEHOLDER, 0u) << id;
        EXPECT_EQ(_registry->GetClassDescriptorByName(descriptor->GetName()), descriptor) << id;
        EXPECT_EQ(descriptor->GetParent(), communicator) << id;
        EXPECT_EQ(descriptor->GetAccessLevel(), 2) << id;
        EXPECT_EQ(descriptor->GetInstanceSize(), COMMUNICATOR::INSTANCE_SIZE) << id;
        EXPECT_EQ(descriptor->GetBucketCount(), COM_CLASS_DESCRIPTOR::DEFAULT_INSTANCE_BUCKETS) << id;
        EXPECT_EQ(descriptor->GetMethodCount(), communicator->GetMethodCount()) << id;
    }
    EXPECT_NE(_registry->GetClassDescriptorByName("KERNEL_SPEECH_ENGINE"), nullptr);
}

TEST_F(KernelClassBankTest, KernelDeclaresItsConstantsMethodsAndService)
{
    const COM_CLASS_DESCRIPTOR* kernel = _registry->GetClassDescriptor(CLASS_KERNEL);
    ASSERT_NE(kernel, nullptr);
    const COM_ENUM* defaults = nullptr;
    for (const COM_ENUM_ENTRY& entry : kernel->GetEnums())
        if (entry._enum != nullptr && std::string(entry._enum->_name) == "DEFAULT")
            defaults = entry._enum;
    ASSERT_NE(defaults, nullptr);
    ASSERT_EQ(defaults->_count, 3);
    const std::pair<const char*, i32> values[] = {
        {"MAX_PRIORITY", 0}, {"NORMAL_PRIORITY", 5}, {"MIN_PRIORITY", 6}};
    for (const auto& value : values)
    {
        const COM_ENUM_VALUE* found = defaults->FindValue(value.first);
        ASSERT_NE(found, nullptr) << value.first;
        EXPECT_EQ(found->_value, value.second) << value.first;
    }
    struct CASE
    {
        const char* _name;
        i16 _level;
        bool _native;
    };
    const CASE methods[] = {{"ParseCommandFile", 2, true}, {"Quit", 4, true},
                            {"AddIdx", 2, true},           {"DumpMemInfo", 4, false},
                            {"GetIniKeyAsInt", 4, false},  {"ListUsedBigfiles", 3, false},
                            {"LoadPlugin", 2, false},      {"SetSteamRichPresence", 4, false}};
    for (const CASE& c : methods)
    {
        const i32 index = kernel->FindMethod(c._name);
        ASSERT_GE(index, 0) << c._name;
        const COM_METHOD_ENTRY& entry = kernel->GetMethods()[static_cast<u32>(index)];
        EXPECT_EQ(entry._descriptor->_accessLevel, c._level) << c._name;
        EXPECT_EQ(entry._native != nullptr, c._native) << c._name;
        EXPECT_NE(entry._luaFunction, nullptr) << c._name;
    }
    EXPECT_EQ(kernel->FindMethod("SetSteamRichPresence"), kernel->FindMethod("ParseCommandFile") + 57);
    EXPECT_NE(_registry->FindService(CLASS_KERNEL), nullptr);
}

// The rows carry the declarations of the classes built beside the bank.
TEST_F(KernelClassBankTest, DeclaredClassesHaveTheirMethods)
{
    const std::pair<i32, const char*> methods[] = {
        {CLASS_MATH, "Sin"}, {CLASS_DICTIONARY, "SetIntForKey"}, {CLASS_KERNEL, "Quit"}};
    for (const auto& method : methods)
    {
        const COM_CLASS_DESCRIPTOR* descriptor = _registry->GetClassDescriptor(method.first);
        ASSERT_NE(descriptor, nullptr) << method.second;
        EXPECT_GE(descriptor->FindMethod(method.second), 0) << method.second;
    }
}

TEST_F(KernelClassBankTest, RegistrationOrderStartsWithFourteenPlaceholdersThenKernelMathTimer)
{
    u32 count = 0;
    const COM_CLASS_ROW* rows = GetKernelScriptClassRows(count);
    ASSERT_EQ(count, 37u);
    const i32 expected[] = {1003, 1011, 1013, 1014, 1015, 1017, 1008, 1018, 1002, 1007, 1006, 1012, 1005,
                            1020, 1000, 1004, 1001, 1009, 1010, 1016, 1019, 1021, 1022, 1023, 1024, 1025,
                            1026, 1027, 1028, 1029, 1030, 1031, 1032, 1033, 1034, 1035, 1036};
    for (u32 i = 0; i < count; ++i)
        EXPECT_EQ(rows[i]._id, expected[i]) << i;
}
} // namespace
} // namespace KMT

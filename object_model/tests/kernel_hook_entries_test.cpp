// The object model's answers to the kernel hooks, over the kernel classes and the services.
#include "object_model/kernel_hook_entries.h"

#include "object_model/class_registry.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/com_database.h"
#include "object_model/com_handle.h"
#include "object_model/com_service.h"
#include "object_model/com_service_settings.h"
#include "object_model/kernel_class_bank.h"
#include "object_model/tests/om_test_support.h"

#include "kernel/io/data_node.h"
#include "kernel/io/parameter_description.h"
#include "kernel/provider.h"
#include "testing/scoped_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace KMT;

namespace
{
constexpr u32 CATALOG = 3;
constexpr u32 NO_SUCH_CLASS = 0x7FFFFFF0u;

std::string Text(const STRING& s)
{
    return std::string(s.GetData(), static_cast<std::size_t>(s.GetLength()));
}

std::vector<u32> AllowedTypes(DATA_NODE* parameter)
{
    std::vector<u32> ids;
    const DATA_NODE* array = DATA_NODE::Select(parameter, "options/allowedComTypes").GetExpanded();
    for (u32 i = 0; array != nullptr && i < array->GetChildCount(); ++i)
        ids.push_back(static_cast<u32>(std::stoul(Text(array->GetChildAt(i)->GetText(STRING("0"))))));
    return ids;
}

class KernelHookEntriesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TESTING::EnsureObjectModel();
        _hooks = GetObjectModelKernelHooks();
    }

    KERNEL_HOOKS _hooks;
};

TEST_F(KernelHookEntriesTest, EveryEntryIsFilled)
{
    EXPECT_NE(_hooks._isCatalogClass, nullptr);
    EXPECT_NE(_hooks._lookupInstance, nullptr);
    EXPECT_NE(_hooks._getClassName, nullptr);
    EXPECT_NE(_hooks._getInstanceName, nullptr);
    EXPECT_NE(_hooks._getClassFlags, nullptr);
    EXPECT_NE(_hooks._getClassCount, nullptr);
    EXPECT_NE(_hooks._getClassIdAt, nullptr);
    EXPECT_NE(_hooks._isClassOrDerived, nullptr);
}

TEST_F(KernelHookEntriesTest, CatalogTestFollowsTheRegistry)
{
    EXPECT_TRUE(_hooks._isCatalogClass(CATALOG));
    EXPECT_FALSE(_hooks._isCatalogClass(2));
    EXPECT_FALSE(_hooks._isCatalogClass(NO_SUCH_CLASS));
    // The provider answers the same once the hooks are installed.
    PROVIDER* provider = PROVIDER::Create();
    EXPECT_TRUE(provider->IsCatalogClass(CATALOG));
    EXPECT_FALSE(provider->IsCatalogClass(2));
}

TEST_F(KernelHookEntriesTest, NamesComeFromTheObjectServices)
{
    STRING name;
    ASSERT_TRUE(_hooks._getClassName(name, CATALOG));
    EXPECT_EQ(Text(name), Text(COM_SERVICE::Get()->GetClassName(CATALOG)));
    STRING typeName;
    EXPECT_EQ(Text(PROVIDER::Create()->GetTypeName(typeName, CATALOG)), Text(name));
    STRING instance("unchanged");
    ASSERT_TRUE(_hooks._getInstanceName(instance, CATALOG, 12345));
    EXPECT_EQ(Text(instance), Text(COM_SERVICE::Get()->GetInstanceName(CATALOG, 12345)));
}

// With the object services present the lookup is answered, even with nowhere to put the handle.
TEST_F(KernelHookEntriesTest, LookupIsAnsweredOnceTheServicesExist)
{
    EXPECT_TRUE(_hooks._lookupInstance(CATALOG, 1, nullptr));
}

TEST_F(KernelHookEntriesTest, ClassesInRegistryOrder)
{
    const MODULE_ABC* registry = MODULE_ABC::Get();
    const u32 count = _hooks._getClassCount();
    ASSERT_GT(count, 0u);
    for (u32 i = 0; i < count; ++i)
    {
        const COM_CLASS_DESCRIPTOR* descriptor = registry->GetClassDescriptorByIndex(i);
        const u32 id = _hooks._getClassIdAt(i);
        if (descriptor == nullptr)
        {
            EXPECT_FALSE(_hooks._isClassOrDerived(id, CATALOG)) << i;
            continue;
        }
        EXPECT_EQ(id, static_cast<u32>(descriptor->GetClassId())) << i;
        EXPECT_EQ(_hooks._getClassFlags(id), descriptor->GetClassFlags()) << i;
        EXPECT_TRUE(_hooks._isClassOrDerived(id, id)) << i;
    }
    EXPECT_EQ(_hooks._getClassFlags(NO_SUCH_CLASS), 0u);
    EXPECT_FALSE(_hooks._isClassOrDerived(NO_SUCH_CLASS, CATALOG));
}

// A reference parameter to an abstract class lists the concrete classes derived from it.
TEST_F(KernelHookEntriesTest, ComParameterOfAnAbstractClassListsItsConcreteClasses)
{
    const KERNEL_HOOKS saved = GetKernelHooks();
    SetKernelHooks(_hooks);
    const MODULE_ABC* registry = MODULE_ABC::Get();
    const u32 count = _hooks._getClassCount();
    bool found = false;
    for (u32 a = 0; a < count && !found; ++a)
    {
        const COM_CLASS_DESCRIPTOR* abstract = registry->GetClassDescriptorByIndex(a);
        if (abstract == nullptr || !abstract->IsAbstract())
            continue;
        std::vector<u32> expected;
        for (u32 i = 0; i < count; ++i)
        {
            const COM_CLASS_DESCRIPTOR* candidate = registry->GetClassDescriptorByIndex(i);
            if (candidate != nullptr && !candidate->IsAbstract() && candidate->IsA(abstract))
                expected.push_back(static_cast<u32>(candidate->GetClassId()));
        }
        if (expected.empty())
            continue;
        found = true;
        DATA_NODE description;
        EXPECT_EQ(AllowedTypes(DeclareComParameter(description, "target", abstract->GetClassId(), "")),
                  expected);
    }
    SetKernelHooks(saved);
    EXPECT_TRUE(found) << "no abstract kernel class with a concrete descendant";
}

// The object services' start-up options: the data-container switches and the retrieve label.
TEST(ComServiceSettingsTest, OptionsComeFromTheSettings)
{
    struct CASE
    {
        const char* _settings;
        u8 _dataContainers;
        i32 _retrieveLabel;
    };
    const CASE cases[] = {
        {"", 0, 2},
        {"[INI]\n[INI]\nEnableDataContainer=1\nBigfileRetrieveLabel=5\n", 1, 5},
        {"[INI]\n[INI]\nEnableDataContainer=2\nBigfileRetrieveLabel=0\n", 0, 0},
    };
    TESTING::EnsureObjectModel();
    COM_SERVICE* objects = COM_SERVICE::Get();
    const u8 savedSwitch = objects->GetSwitch(COM_SERVICE::SWITCH_DATA_CONTAINERS);
    const i32 savedLabel = objects->_retrieveLabelMode;
    for (const CASE& c : cases)
    {
        KMT::TESTING::SCOPED_SETTINGS settings(c._settings);
        objects->SetSwitch(7, 0);
        ReadComServiceSettings();
        EXPECT_EQ(objects->GetSwitch(COM_SERVICE::SWITCH_DATA_CONTAINERS), c._dataContainers) << c._settings;
        EXPECT_EQ(objects->GetSwitch(7), 1) << c._settings;
        EXPECT_EQ(objects->_retrieveLabelMode, c._retrieveLabel) << c._settings;
    }
    objects->SetSwitch(COM_SERVICE::SWITCH_DATA_CONTAINERS, savedSwitch);
    objects->_retrieveLabelMode = savedLabel;
}
} // namespace

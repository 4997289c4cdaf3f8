// Class registry: banked and dynamic ids, names, enumeration by index, services.
#include "object_model/class_registry.h"

#include "object_model/com_class_descriptor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace KMT;

namespace
{
// A registry of its own with descriptors the test owns.
class REGISTRY_FIXTURE : public ::testing::Test
{
protected:
    COM_CLASS_DESCRIPTOR* Plain(const char* name, i32 id)
    {
        _descriptors.emplace_back(
            new COM_CLASS_DESCRIPTOR(name, id, nullptr, 4, nullptr, nullptr, nullptr, 2));
        return _descriptors.back().get();
    }
    COM_CLASS_MODULE* Module(i32 baseId, i32 slotCount)
    {
        _modules.emplace_back(new COM_CLASS_MODULE(baseId, &_registry));
        _slots.emplace_back(new COM_CLASS_DESCRIPTOR*[slotCount > 0 ? slotCount : 1]);
        if (baseId < COM_CLASS_MODULE::DYNAMIC_BASE_ID)
            _modules.back()->AttachBank(_slots.back().get(), slotCount);
        else
            _registry.RegisterClassModule(_modules.back().get());
        return _modules.back().get();
    }

    MODULE_ABC _registry;
    std::vector<std::unique_ptr<COM_CLASS_DESCRIPTOR>> _descriptors;
    std::vector<std::unique_ptr<COM_CLASS_MODULE>> _modules;
    std::vector<std::unique_ptr<COM_CLASS_DESCRIPTOR*[]>> _slots;
};
} // namespace

TEST(ComNameHashTest, FollowsTheScriptVmStringHash)
{
    EXPECT_EQ(ComNameHash("", 0), 0u);
    EXPECT_EQ(ComNameHash("a"), 128u);
    EXPECT_EQ(ComNameHash("ab"), 5161u);
    // Long names sample every step-th byte from the end only.
    const char* longName = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghij"; // 36 characters: step 2
    EXPECT_EQ(ComNameHash(longName), ComNameHash(longName, 36));
}

TEST_F(REGISTRY_FIXTURE, LookupByIdFollowsBanksAndRanges)
{
    Module(0, 67);
    COM_CLASS_DESCRIPTOR* one = Plain("ONE", 1);
    _registry.RegisterClass(one);
    EXPECT_EQ(_registry.GetClassDescriptor(1), one);
    EXPECT_EQ(_registry.GetClassDescriptor(0), nullptr); // empty slot
    for (i32 id : {67, 500, 999, 1000, 20999, 21000, 65999, 66000, -1, -66000})
        EXPECT_EQ(_registry.GetClassDescriptor(id), nullptr) << id;

    Module(COM_CLASS_MODULE::DYNAMIC_BASE_ID, 0);
    COM_CLASS_DESCRIPTOR* dynamic = Plain("DYN", 66000);
    _registry.RegisterClass(dynamic);
    EXPECT_EQ(_registry.GetClassDescriptor(66000), dynamic);
}

TEST_F(REGISTRY_FIXTURE, RegistrationOutsideABankCountIsDropped)
{
    Module(1000, 37);
    COM_CLASS_DESCRIPTOR* outside = Plain("OUTSIDE", 1500);
    _registry.RegisterClass(outside);
    EXPECT_EQ(_registry.GetClassDescriptor(1500), nullptr);
    // Unused range and negative ids are never stored.
    _registry.RegisterClass(Plain("GAP", 30000));
    _registry.RegisterClass(Plain("NEG", -5));
    EXPECT_EQ(_registry.GetClassDescriptor(30000), nullptr);
    EXPECT_EQ(_registry.GetClassDescriptor(-5), nullptr);
}

TEST_F(REGISTRY_FIXTURE, SecondBankedClassReplacesFirst)
{
    Module(0, 10);
    COM_CLASS_DESCRIPTOR* first = Plain("A", 3);
    COM_CLASS_DESCRIPTOR* second = Plain("B", 3);
    _registry.RegisterClass(first);
    _registry.RegisterClass(second);
    EXPECT_EQ(_registry.GetClassDescriptor(3), second);
    EXPECT_TRUE(_registry.UnregisterClass(second));
    EXPECT_EQ(_registry.GetClassDescriptor(3), nullptr);
}

TEST_F(REGISTRY_FIXTURE, DuplicateDynamicIdsResolveToTheFirstUntilUnregistered)
{
    Module(COM_CLASS_MODULE::DYNAMIC_BASE_ID, 0);
    COM_CLASS_DESCRIPTOR* first = Plain("D1", 66005);
    COM_CLASS_DESCRIPTOR* second = Plain("D2", 66005);
    _registry.RegisterClass(first);
    _registry.RegisterClass(second);
    EXPECT_EQ(_registry.GetClassDescriptor(66005), first);
    EXPECT_TRUE(_registry.UnregisterClass(first));
    EXPECT_EQ(_registry.GetClassDescriptor(66005), second);
    // Ids in the unused range cannot be unregistered.
    EXPECT_FALSE(_registry.UnregisterClass(Plain("GAP", 30000)));
}

TEST_F(REGISTRY_FIXTURE, NameLookupPrefersTheIndexThenSearchesModules)
{
    COM_CLASS_MODULE* bank = Module(0, 5);
    COM_CLASS_MODULE* dynamicModule = Module(COM_CLASS_MODULE::DYNAMIC_BASE_ID, 0);
    COM_CLASS_DESCRIPTOR* indexed = Plain("SAME", 2);
    COM_CLASS_DESCRIPTOR* dynamic = Plain("SAME", 66001);
    COM_CLASS_DESCRIPTOR* onlyDynamic = Plain("ONLY_DYNAMIC", 66002);
    _registry.RegisterClass(dynamic);
    _registry.RegisterClass(indexed);
    _registry.RegisterClass(onlyDynamic);
    bank->IndexClassesByName();
    (void)dynamicModule;
    EXPECT_EQ(_registry.GetClassDescriptorByName("SAME"), indexed);
    EXPECT_EQ(_registry.GetClassDescriptorByName("ONLY_DYNAMIC"), onlyDynamic);
    EXPECT_EQ(_registry.GetClassDescriptorByName("same"), nullptr); // case-sensitive
    EXPECT_EQ(_registry.GetClassDescriptorByName("SAM"), nullptr);
    EXPECT_EQ(_registry.GetClassDescriptorByName(""), nullptr);
}

TEST_F(REGISTRY_FIXTURE, EnumerationByIndexCountsModulesInOrder)
{
    Module(0, 3);
    Module(COM_CLASS_MODULE::DYNAMIC_BASE_ID, 0);
    Module(1000, 2);
    COM_CLASS_DESCRIPTOR* reserved = Plain("RESERVED", 0);
    COM_CLASS_DESCRIPTOR* dynamic = Plain("DYN", 66000);
    COM_CLASS_DESCRIPTOR* bank1 = Plain("B1", 1001);
    _registry.RegisterClass(reserved);
    _registry.RegisterClass(dynamic);
    _registry.RegisterClass(bank1);
    EXPECT_EQ(_registry.GetClassDescriptorByIndex(0), reserved);
    EXPECT_EQ(_registry.GetClassDescriptorByIndex(1), nullptr); // empty slot counts
    EXPECT_EQ(_registry.GetClassDescriptorByIndex(3), dynamic);
    EXPECT_EQ(_registry.GetClassDescriptorByIndex(4), nullptr);
    EXPECT_EQ(_registry.GetClassDescriptorByIndex(5), bank1);
    EXPECT_EQ(_registry.GetClassDescriptorByIndex(6), nullptr); // past the total
}

TEST_F(REGISTRY_FIXTURE, ValueClassesFollowRegistrationAndRemoval)
{
    Module(0, 20);
    COM_CLASS_DESCRIPTOR* scalar = Plain("int", 14);
    scalar->SetStateFlags(scalar->GetStateFlags() | COM_CLASS_DESCRIPTOR::STATE_SCALAR_VALUE);
    COM_CLASS_DESCRIPTOR* object = Plain("VECTOR", 19);
    object->SetStateFlags(object->GetStateFlags() | COM_CLASS_DESCRIPTOR::STATE_VALUE_OBJECT);
    _registry.RegisterClass(scalar);
    _registry.RegisterClass(object);
    _registry.RegisterClass(Plain("OTHER", 5));
    ASSERT_EQ(_registry.GetValueClasses().GetCount(), 2u);
    EXPECT_TRUE(_registry.UnregisterClass(scalar));
    ASSERT_EQ(_registry.GetValueClasses().GetCount(), 1u);
    EXPECT_EQ(_registry.GetValueClasses()[0], object);
}

TEST_F(REGISTRY_FIXTURE, ServicesKeepSingletonsUpToDate)
{
    Module(0, 10);
    COM_CLASS_DESCRIPTOR* plain = Plain("PLAIN", 4);
    EXPECT_EQ(_registry.RegisterService(4, STRING("PLAIN"), plain, nullptr), 0);
    EXPECT_EQ(_registry.RegisterService(9, STRING("OTHER"), plain, nullptr), 1);
    ASSERT_NE(_registry.FindService(9), nullptr);
    EXPECT_STREQ(_registry.FindService(9)->_name.GetData(), "OTHER");
    EXPECT_EQ(_registry.FindService(77), nullptr);

    COM_SINGLETON_CLASS_DESCRIPTOR singleton("SINGLE", 5, nullptr, 8, nullptr, nullptr, nullptr, 2);
    EXPECT_EQ(_registry.RegisterService(5, STRING("SINGLE"), &singleton, nullptr), 2);
    EXPECT_EQ(singleton.GetServiceId(), 5);
}

TEST_F(REGISTRY_FIXTURE, DynamicClassesAreReadThroughCountIndexAndCopy)
{
    COM_CLASS_MODULE* dynamicModule = Module(COM_CLASS_MODULE::DYNAMIC_BASE_ID, 0);
    COM_CLASS_DESCRIPTOR* a = Plain("DA", 66010);
    COM_CLASS_DESCRIPTOR* b = Plain("DB", 66011);
    _registry.RegisterClass(a);
    _registry.RegisterClass(b);
    EXPECT_EQ(_registry.GetDynamicClassCount(), 2u);
    EXPECT_EQ(_registry.GetDynamicClassAt(1), b);
    EXPECT_EQ(_registry.GetDynamicClassAt(2), nullptr);
    EXPECT_EQ(dynamicModule->GetClassCount(), 2u);
    EXPECT_EQ(dynamicModule->GetClassAt(0), a);
    EXPECT_EQ(dynamicModule->GetClassAt(5), nullptr);
    ARRAY<COM_CLASS_DESCRIPTOR*> copy;
    copy.PushBack(b); // replaced, not appended to
    _registry.CopyDynamicClasses(copy);
    ASSERT_EQ(copy.GetCount(), 2u);
    EXPECT_EQ(copy[0], a);
    // The copy stays as it was while the list changes.
    EXPECT_TRUE(_registry.UnregisterClass(a));
    EXPECT_EQ(copy[0], a);
    EXPECT_EQ(_registry.GetDynamicClassCount(), 1u);
}

// Readers look up classes by id, name and index while a writer adds and removes others; the
// classes that stay are always found, the others are only compared, never used.
TEST_F(REGISTRY_FIXTURE, LookupsRaceRegistrationAndRemoval)
{
    Module(0, 4);
    Module(COM_CLASS_MODULE::DYNAMIC_BASE_ID, 0);
    COM_CLASS_DESCRIPTOR* banked = Plain("BANKED", 1);
    COM_CLASS_DESCRIPTOR* kept = Plain("KEPT", 66100);
    _registry.RegisterClass(banked);
    _registry.RegisterClass(kept);
    constexpr u32 CHURN = 8;
    for (u32 i = 0; i < CHURN; ++i)
        Plain("CHURN", static_cast<i32>(66200 + i));
    std::vector<COM_CLASS_DESCRIPTOR*> churn;
    for (u32 i = 0; i < CHURN; ++i)
        churn.push_back(_descriptors[_descriptors.size() - CHURN + i].get());

    std::atomic<bool> done{false};
    std::atomic<u32> wrong{0};
    std::vector<std::thread> readers;
    for (u32 r = 0; r < 4; ++r)
    {
        readers.emplace_back(
            [&, r]
            {
                u32 n = r;
                while (!done.load(std::memory_order_acquire))
                {
                    if (_registry.GetClassDescriptor(66100) != kept ||
                        _registry.GetClassDescriptor(1) != banked ||
                        _registry.GetClassDescriptorByName("KEPT") != kept)
                        wrong.fetch_add(1);
                    const COM_CLASS_DESCRIPTOR* found =
                        _registry.GetClassDescriptor(static_cast<i32>(66200 + n % CHURN));
                    if (found != nullptr && found != churn[n % CHURN])
                        wrong.fetch_add(1);
                    _registry.GetClassDescriptorByIndex(n % 16);
                    _registry.GetClassDescriptorByName("CHURN");
                    ++n;
                }
            });
    }
    for (u32 round = 0; round < 3000; ++round)
    {
        COM_CLASS_DESCRIPTOR* descriptor = churn[round % CHURN];
        if (_registry.GetClassDescriptor(descriptor->GetClassId()) == descriptor)
            _registry.UnregisterClass(descriptor);
        else
            _registry.RegisterClass(descriptor);
    }
    done.store(true, std::memory_order_release);
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(wrong.load(), 0u);
}

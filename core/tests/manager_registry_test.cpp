// Tests of the named-manager registry's table.
#include "core/manager_registry.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace KMT
{
namespace
{
TEST(ManagerRegistryTest, FindIsExactAndCaseSensitive)
{
    auto registry = std::make_unique<MANAGER_REGISTRY>();
    int mem = 0;
    int time = 0;
    EXPECT_TRUE(registry->Register("MEM", &mem));
    EXPECT_TRUE(registry->Register("TIME", &time));
    EXPECT_EQ(registry->Find("MEM"), &mem);
    EXPECT_EQ(registry->Find("TIME"), &time);
    EXPECT_EQ(registry->Find("mem"), nullptr);
    EXPECT_EQ(registry->Find("ME"), nullptr);
    EXPECT_EQ(registry->Find("MEMX"), nullptr);
    EXPECT_EQ(registry->Find(nullptr), nullptr);
    EXPECT_EQ(registry->_count, 2u);
    EXPECT_STREQ(registry->_entries[1]._name, "TIME");
}

TEST(ManagerRegistryTest, DuplicateNameFindsFirst)
{
    auto registry = std::make_unique<MANAGER_REGISTRY>();
    int first = 0;
    int second = 0;
    registry->Register("TIME", &first);
    registry->Register("TIME", &second);
    EXPECT_EQ(registry->_count, 2u);
    EXPECT_EQ(registry->Find("TIME"), &first);
}

TEST(ManagerRegistryTest, ReplaceKeepsOneEntryPerName)
{
    auto registry = std::make_unique<MANAGER_REGISTRY>();
    int first = 0;
    int second = 0;
    EXPECT_FALSE(registry->Replace("JOBS", nullptr)); // nothing to clear, nothing added
    EXPECT_EQ(registry->_count, 0u);
    EXPECT_TRUE(registry->Replace("JOBS", &first));  // absent: registered
    EXPECT_TRUE(registry->Replace("JOBS", nullptr)); // cleared in place
    EXPECT_EQ(registry->Find("JOBS"), nullptr);
    EXPECT_TRUE(registry->Replace("JOBS", &second));
    EXPECT_EQ(registry->_count, 1u);
    EXPECT_EQ(registry->Find("JOBS"), &second);
    EXPECT_FALSE(registry->Replace(nullptr, &first));
}

TEST(ManagerRegistryTest, FullTableDropsFurtherNames)
{
    auto registry = std::make_unique<MANAGER_REGISTRY>();
    int values[65];
    char name[32];
    for (int i = 0; i < 64; ++i)
    {
        std::snprintf(name, sizeof(name), "MANAGER_%d", i);
        EXPECT_TRUE(registry->Register(name, &values[i]));
    }
    EXPECT_FALSE(registry->Register("MANAGER_64", &values[64]));
    EXPECT_EQ(registry->_count, 64u);
    EXPECT_EQ(registry->Find("MANAGER_64"), nullptr);
    EXPECT_EQ(registry->Find("MANAGER_0"), &values[0]);
    EXPECT_EQ(registry->Find("MANAGER_63"), &values[63]);
}

TEST(ManagerRegistryTest, NameLengthLimit)
{
    auto registry = std::make_unique<MANAGER_REGISTRY>();
    int value = 0;
    const std::string longest(127, 'A');
    const std::string tooLong(128, 'B');
    EXPECT_TRUE(registry->Register(longest.c_str(), &value));
    EXPECT_EQ(registry->Find(longest.c_str()), &value);
    EXPECT_FALSE(registry->Register(tooLong.c_str(), &value));
    EXPECT_FALSE(registry->Register(nullptr, &value));
    EXPECT_EQ(registry->_count, 1u);
}

TEST(ManagerRegistryTest, GlobalTableLayoutForPlugIns)
{
    // A plug-in receives the count's address and walks the entries itself.
    int value = 0;
    ASSERT_TRUE(RegisterManager("REGISTRY_TEST_MANAGER", &value));
    const unsigned char* base = reinterpret_cast<const unsigned char*>(&g_managerRegistry);
    u32 count;
    std::memcpy(&count, base, sizeof(count));
    ASSERT_GE(count, 1u);
    const unsigned char* last = base + 8 + (count - 1) * 136;
    EXPECT_STREQ(reinterpret_cast<const char*>(last), "REGISTRY_TEST_MANAGER");
    void* pointer;
    std::memcpy(&pointer, last + 128, sizeof(pointer));
    EXPECT_EQ(pointer, &value);
    EXPECT_EQ(FindManager("REGISTRY_TEST_MANAGER"), &value);
}
} // namespace
} // namespace KMT

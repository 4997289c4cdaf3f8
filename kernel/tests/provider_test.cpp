// Tests of PROVIDER: fallback texts before the services exist, forwarding once they registered.
#include "kernel/provider.h"

#include "kernel/kernel_hooks.h"
#include "core/manager_registry.h"
#include "testing/text.h"

#include <gtest/gtest.h>

#include <string>

using namespace KMT;

namespace
{
using KMT::TESTING::Text;

// Fakes of the object model's answers: catalogs 42 and 43, one service that fills a number and
// names every class "Door", instance names empty.
KERNEL_HOOKS FakeObjectModel(bool withDatabase)
{
    KERNEL_HOOKS hooks;
    hooks._isCatalogClass = [](u32 classId) { return classId == 42 || classId == 43; };
    hooks._lookupInstance = [](u32 classId, u32 instanceId, void* out)
    {
        *static_cast<u32*>(out) = classId * 1000 + instanceId;
        return true;
    };
    hooks._getClassName = [](STRING& out, u32)
    {
        out = "Door";
        return true;
    };
    if (withDatabase)
        hooks._getInstanceName = [](STRING& out, u32, u32)
        {
            out = "";
            return true;
        };
    return hooks;
}
} // namespace

TEST(Provider, FallbacksThenForwarding)
{
    const KERNEL_HOOKS saved = GetKernelHooks();
    SetKernelHooks(KERNEL_HOOKS());
    // A fresh provider: one left by another test may already hold services.
    PROVIDER::Destroy();
    PROVIDER* provider = PROVIDER::Create();
    ASSERT_NE(provider, nullptr);
    EXPECT_EQ(PROVIDER::Create(), provider);
    EXPECT_TRUE(provider->Register());
    EXPECT_NE(FindManager("PROVIDER"), nullptr);

    STRING text;
    EXPECT_EQ(Text(provider->GetTypeName(text, 4216)), "ComServiceUnavailable_TypeID_4216");
    EXPECT_EQ(Text(provider->GetInstanceName(text, 3, 17)), "DatabaseServiceUnavailable_Type_3_ID_17");
    EXPECT_FALSE(provider->IsCatalogClass(42));
    u32 found = 7;
    provider->LookupInstance(1, 2, &found);
    EXPECT_EQ(found, 7u);

    SetKernelHooks(FakeObjectModel(false));
    EXPECT_TRUE(provider->IsCatalogClass(43));
    EXPECT_FALSE(provider->IsCatalogClass(44));
    provider->LookupInstance(1, 2, &found);
    EXPECT_EQ(found, 1002u);
    EXPECT_EQ(Text(provider->GetTypeName(text, 4216)), "Door");
    // The instance name needs its own answer.
    EXPECT_EQ(Text(provider->GetInstanceName(text, 3, 17)), "DatabaseServiceUnavailable_Type_3_ID_17");
    SetKernelHooks(FakeObjectModel(true));
    EXPECT_EQ(Text(provider->GetInstanceName(text, 3, 17)), "");

    // Through the interface that registry users hold.
    PROVIDER_TYPE_NAME_INTERFACE* names = provider;
    EXPECT_EQ(Text(names->GetTypeName(text, 1)), "Door");
    PROVIDER::Destroy();
    EXPECT_EQ(PROVIDER::Get(), nullptr);
    SetKernelHooks(saved);
}

// An answer of false (the object services are gone) falls back as if nothing were installed.
TEST(Provider, RefusedAnswersFallBack)
{
    const KERNEL_HOOKS saved = GetKernelHooks();
    KERNEL_HOOKS refusing;
    refusing._lookupInstance = [](u32, u32, void*) { return false; };
    refusing._getClassName = [](STRING&, u32) { return false; };
    refusing._getInstanceName = [](STRING&, u32, u32) { return false; };
    SetKernelHooks(refusing);
    PROVIDER* provider = PROVIDER::Create();
    STRING text;
    EXPECT_EQ(Text(provider->GetTypeName(text, 7)), "ComServiceUnavailable_TypeID_7");
    EXPECT_EQ(Text(provider->GetInstanceName(text, 7, 8)), "DatabaseServiceUnavailable_Type_7_ID_8");
    EXPECT_FALSE(provider->IsCatalogClass(3));
    PROVIDER::Destroy();
    SetKernelHooks(saved);
}

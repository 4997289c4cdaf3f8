// Tests of PROVIDER: fallback texts before the services exist, forwarding once they registered.
#include "kernel/provider.h"

#include "core/manager_registry.h"

#include <gtest/gtest.h>

#include <string>

using namespace KMT;

namespace
{
std::string Text(const STRING& s)
{
    return std::string(s.GetData(), static_cast<std::size_t>(s.GetLength()));
}

class CATALOG : public PROVIDER_CLASS_DESCRIPTOR
{
public:
    bool IsClassOrDerived(u32 classId) override { return classId == 42 || classId == 43; }
};

class COM_SERVICE_STUB : public PROVIDER_INSTANCE_LOOKUP, public PROVIDER_CLASS_NAMES
{
public:
    void LookupInstance(u32 classId, u32 instanceId, void* out) override
    {
        *static_cast<u32*>(out) = classId * 1000 + instanceId;
    }
    STRING& GetClassName(STRING& out, u32) override
    {
        out = "Door";
        return out;
    }
};

class DATABASE_STUB : public PROVIDER_INSTANCE_NAMES
{
public:
    STRING& GetInstanceName(STRING& out, u32, u32) override
    {
        out = "";
        return out;
    }
};
} // namespace

TEST(Provider, FallbacksThenForwarding)
{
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

    CATALOG catalog;
    COM_SERVICE_STUB com;
    DATABASE_STUB database;
    provider->SetCatalogClass(&catalog);
    provider->SetComService(&com, &com);
    EXPECT_TRUE(provider->IsCatalogClass(43));
    EXPECT_FALSE(provider->IsCatalogClass(44));
    provider->LookupInstance(1, 2, &found);
    EXPECT_EQ(found, 1002u);
    EXPECT_EQ(Text(provider->GetTypeName(text, 4216)), "Door");
    // The instance name needs both services.
    EXPECT_EQ(Text(provider->GetInstanceName(text, 3, 17)), "DatabaseServiceUnavailable_Type_3_ID_17");
    provider->SetDatabaseService(&database);
    EXPECT_EQ(Text(provider->GetInstanceName(text, 3, 17)), "");

    // Through the interface that registry users hold.
    PROVIDER_TYPE_NAME_INTERFACE* names = provider;
    EXPECT_EQ(Text(names->GetTypeName(text, 1)), "Door");
    PROVIDER::Destroy();
    EXPECT_EQ(PROVIDER::Get(), nullptr);
}

// PROVIDER: the named manager through which kernel code reaches the class registry's catalog
// test and the class and instance names of the object services; it answers through the kernel
// hooks, which the object model fills.
#pragma once

#include "core/string.h"
#include "core/types.h"

namespace KMT
{
// The provider's four interfaces.
class PROVIDER_CATALOG_INTERFACE
{
public:
    virtual bool IsCatalogClass(u32 classId) = 0;
    virtual ~PROVIDER_CATALOG_INTERFACE() = default;
};

class PROVIDER_LOOKUP_INTERFACE
{
public:
    virtual void LookupInstance(u32 classId, u32 instanceId, void* out) = 0;

protected:
    ~PROVIDER_LOOKUP_INTERFACE() = default;
};

class PROVIDER_TYPE_NAME_INTERFACE
{
public:
    virtual STRING& GetTypeName(STRING& out, u32 classId) = 0;

protected:
    ~PROVIDER_TYPE_NAME_INTERFACE() = default;
};

class PROVIDER_INSTANCE_NAME_INTERFACE
{
public:
    virtual STRING& GetInstanceName(STRING& out, u32 classId, u32 instanceId) = 0;

protected:
    ~PROVIDER_INSTANCE_NAME_INTERFACE() = default;
};

class PROVIDER : public PROVIDER_CATALOG_INTERFACE,
                 public PROVIDER_LOOKUP_INTERFACE,
                 public PROVIDER_TYPE_NAME_INTERFACE,
                 public PROVIDER_INSTANCE_NAME_INTERFACE
{
public:
    // Creates the provider once; start-up enters it in the registry itself (Register).
    static PROVIDER* Create();
    static PROVIDER* Get() { return s_instance; }
    static void Destroy();
    // Enters the provider in the named-manager registry as "PROVIDER".
    bool Register();

    // False until the object model answers.
    bool IsCatalogClass(u32 classId) override;
    // Does nothing until the object services exist.
    void LookupInstance(u32 classId, u32 instanceId, void* out) override;
    // Fixed texts naming the missing service until the object services exist.
    STRING& GetTypeName(STRING& out, u32 classId) override;
    STRING& GetInstanceName(STRING& out, u32 classId, u32 instanceId) override;

    ~PROVIDER() override = default;

private:
    PROVIDER() = default;

    static PROVIDER* s_instance;
};
} // namespace KMT

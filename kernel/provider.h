// PROVIDER: the named manager through which kernel code reaches the class registry's catalog
// test and the class and instance names of the object services, without depending on them.
#pragma once

#include "core/string.h"
#include "core/types.h"

namespace KMT
{
// What the services hand to the provider when they are created.
class PROVIDER_CLASS_DESCRIPTOR
{
public:
    virtual ~PROVIDER_CLASS_DESCRIPTOR() = default;
    // Whether the class id is this class or derives from it.
    virtual bool IsClassOrDerived(u32 classId) = 0;
};

class PROVIDER_INSTANCE_LOOKUP
{
public:
    virtual ~PROVIDER_INSTANCE_LOOKUP() = default;
    virtual void LookupInstance(u32 classId, u32 instanceId, void* out) = 0;
};

class PROVIDER_CLASS_NAMES
{
public:
    virtual ~PROVIDER_CLASS_NAMES() = default;
    virtual STRING& GetClassName(STRING& out, u32 classId) = 0;
};

class PROVIDER_INSTANCE_NAMES
{
public:
    virtual ~PROVIDER_INSTANCE_NAMES() = default;
    virtual STRING& GetInstanceName(STRING& out, u32 classId, u32 instanceId) = 0;
};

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

    // False until the catalog class descriptor is set.
    bool IsCatalogClass(u32 classId) override;
    // Does nothing until the object service is set.
    void LookupInstance(u32 classId, u32 instanceId, void* out) override;
    STRING& GetTypeName(STRING& out, u32 classId) override;
    STRING& GetInstanceName(STRING& out, u32 classId, u32 instanceId) override;

    void SetCatalogClass(PROVIDER_CLASS_DESCRIPTOR* descriptor) { _catalogClass = descriptor; }
    void SetComService(PROVIDER_INSTANCE_LOOKUP* lookup, PROVIDER_CLASS_NAMES* service)
    {
        _comLookup = lookup;
        _comService = service;
    }
    void SetDatabaseService(PROVIDER_INSTANCE_NAMES* service) { _databaseService = service; }

    ~PROVIDER() override = default;

private:
    PROVIDER() = default;

    PROVIDER_CLASS_DESCRIPTOR* _catalogClass = nullptr;
    PROVIDER_INSTANCE_LOOKUP* _comLookup = nullptr;
    PROVIDER_CLASS_NAMES* _comService = nullptr;
    PROVIDER_INSTANCE_NAMES* _databaseService = nullptr;
    static PROVIDER* s_instance;
};
} // namespace KMT

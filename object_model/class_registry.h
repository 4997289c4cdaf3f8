// MODULE_ABC: the registry that turns a class id or a class name into its descriptor, with the
// class modules that fill its banks and the list of singleton services.
#pragma once

#include "core/array.h"
#include "core/spin_lock.h"
#include "core/string.h"
#include "core/types.h"

namespace KMT
{
class COM_CLASS_DESCRIPTOR;
class MODULE_ABC;

// The string hash of the script VM, used by the class-name and method-name indexes.
u32 ComNameHash(const char* chars, u32 length);
u32 ComNameHash(const char* text);

// One bank of ids (or, for the dynamic-class module, the registry's dynamic list).
class COM_CLASS_MODULE
{
public:
    static constexpr i32 DYNAMIC_BASE_ID = 66000;

    // The module of the bank starting at baseId, working on the given registry (the process's
    // registry when null).
    explicit COM_CLASS_MODULE(i32 baseId, MODULE_ABC* registry = nullptr);
    virtual ~COM_CLASS_MODULE() = default;
    COM_CLASS_MODULE(const COM_CLASS_MODULE&) = delete;
    COM_CLASS_MODULE& operator=(const COM_CLASS_MODULE&) = delete;

    i32 GetBaseId() const { return _baseId; }
    MODULE_ABC* GetRegistry() const { return _registry; }
    bool IsDynamicModule() const { return _baseId >= DYNAMIC_BASE_ID; }

    // Points the module's bank at its slot storage (slotCount entries), clears the slots and
    // appends the module to the registry's module list.
    void AttachBank(COM_CLASS_DESCRIPTOR** slots, i32 slotCount);

    // Inheritance for every class of the bank in slot order, then the name index.
    void FinaliseClasses();
    void IndexClassesByName();

    // Classes this module contributes to the registry's enumeration.
    u32 GetClassCount() const;
    COM_CLASS_DESCRIPTOR* GetClassAt(u32 index) const;

protected:
    i32 _baseId;
    MODULE_ABC* _registry;
};

struct COM_SERVICE_ENTRY
{
    i32 _serviceId;
    STRING _name; // copied: a caller's temporary text would otherwise dangle
    COM_CLASS_DESCRIPTOR* _class;
    void* _instance;
};

class MODULE_ABC
{
public:
    static constexpr u32 BANK_COUNT = 21;
    static constexpr u32 BANK_SIZE = 1000;
    static constexpr u32 LAST_BANKED_ID = 65999;
    static constexpr u32 NAME_BUCKET_COUNT = 64;

    struct BANK
    {
        i32 _slotCount = 0;
        COM_CLASS_DESCRIPTOR** _slots = nullptr;
    };

    // The process's registry: created once on the main thread, entered as "MODULE_ABC" in the
    // named-manager registry. Later calls return the same registry.
    static MODULE_ABC* Create();
    static MODULE_ABC* Get();

    // A registry of its own (tests); not entered anywhere.
    MODULE_ABC();
    ~MODULE_ABC();
    MODULE_ABC(const MODULE_ABC&) = delete;
    MODULE_ABC& operator=(const MODULE_ABC&) = delete;

    COM_CLASS_DESCRIPTOR* GetClassDescriptor(i32 id) const;
    COM_CLASS_DESCRIPTOR* GetClassDescriptorByName(const STRING& name) const;
    COM_CLASS_DESCRIPTOR* GetClassDescriptorByName(const char* name) const;
    COM_CLASS_DESCRIPTOR* GetClassDescriptorByIndex(u32 index) const;
    COM_CLASS_DESCRIPTOR* GetInstantiableClassDescriptor(i32 id) const;

    void RegisterClassModule(COM_CLASS_MODULE* module);
    void RegisterClass(COM_CLASS_DESCRIPTOR* descriptor);
    bool UnregisterClass(COM_CLASS_DESCRIPTOR* descriptor);
    i32 RegisterService(i32 serviceId, const STRING& name, COM_CLASS_DESCRIPTOR* cls, void* instance);
    // The first service entry with that id, null when none.
    COM_SERVICE_ENTRY* FindService(i32 serviceId) const;

    // Appends a class to the bucket of its name (the modules' name indexing).
    void IndexClassName(COM_CLASS_DESCRIPTOR* descriptor);

    BANK& GetBank(u32 bank) { return _banks[bank]; }
    const BANK& GetBank(u32 bank) const { return _banks[bank]; }
    // The dynamic list changes at run time while other threads look classes up: it is read only
    // under its lock, through these (a copy for walks that call out).
    u32 GetDynamicClassCount() const;
    COM_CLASS_DESCRIPTOR* GetDynamicClassAt(u32 index) const;
    void CopyDynamicClasses(ARRAY<COM_CLASS_DESCRIPTOR*>& out) const;
    const ARRAY<COM_CLASS_MODULE*>& GetModules() const { return _modules; }
    const ARRAY<COM_CLASS_DESCRIPTOR*>& GetValueClasses() const { return _valueClasses; }
    const ARRAY<COM_SERVICE_ENTRY*>& GetServices() const { return _services; }

private:
    static bool IsValueClass(const COM_CLASS_DESCRIPTOR* descriptor);
    // With the class lock held (either way).
    COM_CLASS_DESCRIPTOR* FindDynamicClassLocked(i32 id) const;
    u32 ClassCountLocked(const COM_CLASS_MODULE* module) const;
    COM_CLASS_DESCRIPTOR* ClassAtLocked(const COM_CLASS_MODULE* module, u32 index) const;

    // Guards the dynamic list and the name index, and is held while the module and value-class
    // lists change; the banks and the module list are filled before other threads start and are
    // read without it. Not recursive: nothing called under it takes it again.
    mutable RW_SPIN_LOCK _classLock;
    BANK _banks[BANK_COUNT];
    ARRAY<COM_CLASS_DESCRIPTOR*> _dynamicClasses;
    ARRAY<COM_CLASS_MODULE*> _modules;
    ARRAY<COM_CLASS_DESCRIPTOR*> _valueClasses;
    ARRAY<COM_SERVICE_ENTRY*> _services;
    ARRAY<COM_CLASS_DESCRIPTOR*> _nameBuckets[NAME_BUCKET_COUNT];
};

// The process registry's answer, kept only for a class with instances.
COM_CLASS_DESCRIPTOR* GetInstantiableClassDescriptor(i32 id);
// The process registry's class of that id; null without a registry or such a class.
COM_CLASS_DESCRIPTOR* GetRegisteredClassDescriptor(i32 id);
} // namespace KMT

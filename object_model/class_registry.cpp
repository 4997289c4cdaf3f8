// The class registry: banked ids, the dynamic-class list, the name index, modules and services.
// Lookups of banked ids take no lock; the rest is read under the class lock's read side.
#include "object_model/class_registry.h"

#include "object_model/com_class_descriptor.h"

#include "core/manager_registry.h"

#include <atomic>
#include <cstring>

namespace KMT
{
namespace
{
MODULE_ABC* g_moduleAbc = nullptr;

// Bumped whenever a registry's classes change: a thread's memo of the last dynamic class it
// found is trusted only while the count it saw holds.
std::atomic<u32> g_classGeneration{0};

struct DYNAMIC_MEMO
{
    const MODULE_ABC* _registry;
    u32 _generation;
    i32 _id;
    COM_CLASS_DESCRIPTOR* _descriptor;
};
thread_local constinit DYNAMIC_MEMO t_dynamicMemo{nullptr, 0, 0, nullptr};

bool SameName(const char* a, const char* chars, u32 length)
{
    const char* name = a ? a : "";
    return std::strlen(name) == length && std::memcmp(name, chars, length) == 0;
}

class CLASS_READ_SCOPE
{
public:
    explicit CLASS_READ_SCOPE(RW_SPIN_LOCK& lock) : _lock(lock) { _lock.LockRead(); }
    ~CLASS_READ_SCOPE() { _lock.UnlockRead(); }
    CLASS_READ_SCOPE(const CLASS_READ_SCOPE&) = delete;
    CLASS_READ_SCOPE& operator=(const CLASS_READ_SCOPE&) = delete;

private:
    RW_SPIN_LOCK& _lock;
};

class CLASS_WRITE_SCOPE
{
public:
    explicit CLASS_WRITE_SCOPE(RW_SPIN_LOCK& lock) : _lock(lock) { _lock.LockWrite(); }
    ~CLASS_WRITE_SCOPE() { _lock.UnlockWrite(); }
    CLASS_WRITE_SCOPE(const CLASS_WRITE_SCOPE&) = delete;
    CLASS_WRITE_SCOPE& operator=(const CLASS_WRITE_SCOPE&) = delete;

private:
    RW_SPIN_LOCK& _lock;
};
} // namespace

u32 ComNameHash(const char* chars, u32 length)
{
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(chars);
    u32 h = length;
    const u32 step = (length >> 5) + 1;
    for (u32 l = length; l >= step; l -= step)
        h ^= (h << 5) + (h >> 2) + bytes[l - 1];
    return h;
}

u32 ComNameHash(const char* text)
{
    return text ? ComNameHash(text, static_cast<u32>(std::strlen(text))) : 0;
}

// ---------------------------------------------------------------------------------------------

COM_CLASS_MODULE::COM_CLASS_MODULE(i32 baseId, MODULE_ABC* registry)
    : _baseId(baseId), _registry(registry ? registry : MODULE_ABC::Create())
{
}

void COM_CLASS_MODULE::AttachBank(COM_CLASS_DESCRIPTOR** slots, i32 slotCount)
{
    if (!IsDynamicModule() && _baseId >= 0)
    {
        const u32 bank = static_cast<u32>(_baseId) / MODULE_ABC::BANK_SIZE;
        if (bank < MODULE_ABC::BANK_COUNT)
        {
            for (i32 i = 0; i < slotCount; ++i)
                slots[i] = nullptr;
            MODULE_ABC::BANK& target = _registry->GetBank(bank);
            target._slots = slots;
            target._slotCount = slotCount;
        }
    }
    _registry->RegisterClassModule(this);
}

u32 COM_CLASS_MODULE::GetClassCount() const
{
    if (IsDynamicModule())
        return _registry->GetDynamicClassCount();
    if (_baseId < 0)
        return 0;
    const u32 bank = static_cast<u32>(_baseId) / MODULE_ABC::BANK_SIZE;
    if (bank >= MODULE_ABC::BANK_COUNT)
        return 0;
    const i32 count = _registry->GetBank(bank)._slotCount;
    return count > 0 ? static_cast<u32>(count) : 0;
}

COM_CLASS_DESCRIPTOR* COM_CLASS_MODULE::GetClassAt(u32 index) const
{
    if (IsDynamicModule())
        return _registry->GetDynamicClassAt(index);
    if (index >= GetClassCount())
        return nullptr;
    return _registry->GetBank(static_cast<u32>(_baseId) / MODULE_ABC::BANK_SIZE)._slots[index];
}

void COM_CLASS_MODULE::FinaliseClasses()
{
    const u32 count = GetClassCount();
    for (u32 i = 0; i < count; ++i)
    {
        if (COM_CLASS_DESCRIPTOR* descriptor = GetClassAt(i))
            descriptor->InheritFromParent();
    }
    IndexClassesByName();
}

void COM_CLASS_MODULE::IndexClassesByName()
{
    const u32 count = GetClassCount();
    for (u32 i = 0; i < count; ++i)
    {
        if (COM_CLASS_DESCRIPTOR* descriptor = GetClassAt(i))
            _registry->IndexClassName(descriptor);
    }
}

// ---------------------------------------------------------------------------------------------

MODULE_ABC* MODULE_ABC::Create()
{
    if (!g_moduleAbc)
    {
        g_moduleAbc = new MODULE_ABC();
        RegisterManager("MODULE_ABC", g_moduleAbc);
    }
    return g_moduleAbc;
}

MODULE_ABC* MODULE_ABC::Get()
{
    return g_moduleAbc;
}

MODULE_ABC::MODULE_ABC()
{
    _dynamicClasses.Reserve(256);
}

MODULE_ABC::~MODULE_ABC()
{
    // A later registry at this address must not meet this one's memos.
    g_classGeneration.fetch_add(1, std::memory_order_acq_rel);
    for (COM_SERVICE_ENTRY* entry : _services)
        delete entry;
}

bool MODULE_ABC::IsValueClass(const COM_CLASS_DESCRIPTOR* descriptor)
{
    return (descriptor->GetStateFlags() &
            (COM_CLASS_DESCRIPTOR::STATE_SCALAR_VALUE | COM_CLASS_DESCRIPTOR::STATE_VALUE_OBJECT)) != 0;
}

COM_CLASS_DESCRIPTOR* MODULE_ABC::GetClassDescriptor(i32 id) const
{
    const u32 unsignedId = static_cast<u32>(id);
    if (unsignedId <= LAST_BANKED_ID)
    {
        const u32 bank = unsignedId / BANK_SIZE;
        const u32 slot = unsignedId % BANK_SIZE;
        if (bank < BANK_COUNT && _banks[bank]._slotCount > 0 &&
            slot < static_cast<u32>(_banks[bank]._slotCount))
            return _banks[bank]._slots[slot];
        return nullptr;
    }
    if (id < COM_CLASS_MODULE::DYNAMIC_BASE_ID)
        return nullptr;
    CLASS_READ_SCOPE read(_classLock);
    return FindDynamicClassLocked(id);
}

COM_CLASS_DESCRIPTOR* MODULE_ABC::FindDynamicClassLocked(i32 id) const
{
    // Dynamic classes are a list walked by id; lookups come in runs of one class (a loader, a
    // table of instances), so the last one found on this thread is checked first. The generation
    // only moves under the write lock, so the memo cannot go stale while it is read here.
    DYNAMIC_MEMO& memo = t_dynamicMemo;
    const u32 generation = g_classGeneration.load(std::memory_order_acquire);
    if (memo._id == id && memo._registry == this && memo._generation == generation)
        return memo._descriptor;
    for (COM_CLASS_DESCRIPTOR* descriptor : _dynamicClasses)
    {
        if (descriptor->GetClassId() == id)
        {
            memo = DYNAMIC_MEMO{this, generation, id, descriptor};
            return descriptor;
        }
    }
    return nullptr;
}

u32 MODULE_ABC::ClassCountLocked(const COM_CLASS_MODULE* module) const
{
    if (module->IsDynamicModule())
        return _dynamicClasses.GetCount();
    return module->GetClassCount();
}

COM_CLASS_DESCRIPTOR* MODULE_ABC::ClassAtLocked(const COM_CLASS_MODULE* module, u32 index) const
{
    if (module->IsDynamicModule())
        return index < _dynamicClasses.GetCount() ? _dynamicClasses[index] : nullptr;
    return module->GetClassAt(index);
}

u32 MODULE_ABC::GetDynamicClassCount() const
{
    CLASS_READ_SCOPE read(_classLock);
    return _dynamicClasses.GetCount();
}

COM_CLASS_DESCRIPTOR* MODULE_ABC::GetDynamicClassAt(u32 index) const
{
    CLASS_READ_SCOPE read(_classLock);
    return index < _dynamicClasses.GetCount() ? _dynamicClasses[index] : nullptr;
}

void MODULE_ABC::CopyDynamicClasses(ARRAY<COM_CLASS_DESCRIPTOR*>& out) const
{
    out.Clear();
    CLASS_READ_SCOPE read(_classLock);
    out.Append(_dynamicClasses);
}

COM_CLASS_DESCRIPTOR* MODULE_ABC::GetClassDescriptorByName(const STRING& name) const
{
    const char* chars = name.GetData();
    const u32 length = static_cast<u32>(name.GetLength());
    CLASS_READ_SCOPE read(_classLock);
    const ARRAY<COM_CLASS_DESCRIPTOR*>& bucket =
        _nameBuckets[ComNameHash(chars, length) & (NAME_BUCKET_COUNT - 1)];
    for (COM_CLASS_DESCRIPTOR* descriptor : bucket)
    {
        if (SameName(descriptor->GetName(), chars, length))
            return descriptor;
    }
    // Classes indexed by no module (dynamic classes among them).
    for (COM_CLASS_MODULE* module : _modules)
    {
        const u32 count = ClassCountLocked(module);
        for (u32 i = 0; i < count; ++i)
        {
            COM_CLASS_DESCRIPTOR* descriptor = ClassAtLocked(module, i);
            if (descriptor && SameName(descriptor->GetName(), chars, length))
                return descriptor;
        }
    }
    return nullptr;
}

COM_CLASS_DESCRIPTOR* MODULE_ABC::GetClassDescriptorByName(const char* name) const
{
    return GetClassDescriptorByName(STRING(name ? name : ""));
}

COM_CLASS_DESCRIPTOR* MODULE_ABC::GetClassDescriptorByIndex(u32 index) const
{
    CLASS_READ_SCOPE read(_classLock);
    for (COM_CLASS_MODULE* module : _modules)
    {
        const u32 count = ClassCountLocked(module);
        if (index < count)
            return ClassAtLocked(module, index);
        index -= count;
    }
    return nullptr;
}

COM_CLASS_DESCRIPTOR* MODULE_ABC::GetInstantiableClassDescriptor(i32 id) const
{
    COM_CLASS_DESCRIPTOR* descriptor = GetClassDescriptor(id);
    return descriptor && descriptor->HasInstances() ? descriptor : nullptr;
}

COM_CLASS_DESCRIPTOR* GetInstantiableClassDescriptor(i32 id)
{
    MODULE_ABC* registry = MODULE_ABC::Get();
    return registry ? registry->GetInstantiableClassDescriptor(id) : nullptr;
}

COM_CLASS_DESCRIPTOR* GetRegisteredClassDescriptor(i32 id)
{
    MODULE_ABC* registry = MODULE_ABC::Get();
    return registry ? registry->GetClassDescriptor(id) : nullptr;
}

void MODULE_ABC::RegisterClassModule(COM_CLASS_MODULE* module)
{
    CLASS_WRITE_SCOPE write(_classLock);
    _modules.PushBack(module);
}

void MODULE_ABC::RegisterClass(COM_CLASS_DESCRIPTOR* descriptor)
{
    if (!descriptor)
        return;
    CLASS_WRITE_SCOPE write(_classLock);
    g_classGeneration.fetch_add(1, std::memory_order_acq_rel);
    if (IsValueClass(descriptor))
        _valueClasses.PushBack(descriptor);
    const i32 id = descriptor->GetClassId();
    const u32 unsignedId = static_cast<u32>(id);
    if (unsignedId <= LAST_BANKED_ID)
    {
        const u32 bank = unsignedId / BANK_SIZE;
        const u32 slot = unsignedId % BANK_SIZE;
        // Outside a bank's count the class stays unreachable by id, as the bank declares.
        if (bank < BANK_COUNT && _banks[bank]._slotCount > 0 &&
            slot < static_cast<u32>(_banks[bank]._slotCount))
            _banks[bank]._slots[slot] = descriptor;
        return;
    }
    if (id >= COM_CLASS_MODULE::DYNAMIC_BASE_ID)
        _dynamicClasses.PushBack(descriptor);
}

bool MODULE_ABC::UnregisterClass(COM_CLASS_DESCRIPTOR* descriptor)
{
    if (!descriptor)
        return false;
    CLASS_WRITE_SCOPE write(_classLock);
    g_classGeneration.fetch_add(1, std::memory_order_acq_rel);
    if (IsValueClass(descriptor))
    {
        for (u32 i = _valueClasses.GetCount(); i-- > 0;)
        {
            if (_valueClasses[i] == descriptor)
                _valueClasses.Erase(ARRAY<COM_CLASS_DESCRIPTOR*>::ITERATOR{&_valueClasses, i});
        }
    }
    const i32 id = descriptor->GetClassId();
    if (id >= 0 && id < static_cast<i32>(BANK_COUNT * BANK_SIZE))
    {
        const u32 bank = static_cast<u32>(id) / BANK_SIZE;
        const u32 slot = static_cast<u32>(id) % BANK_SIZE;
        if (_banks[bank]._slotCount > 0 && slot < static_cast<u32>(_banks[bank]._slotCount))
        {
            _banks[bank]._slots[slot] = nullptr;
            return true;
        }
        return false;
    }
    if (id >= COM_CLASS_MODULE::DYNAMIC_BASE_ID)
    {
        for (u32 i = _dynamicClasses.GetCount(); i-- > 0;)
        {
            if (_dynamicClasses[i] == descriptor)
                _dynamicClasses.Erase(ARRAY<COM_CLASS_DESCRIPTOR*>::ITERATOR{&_dynamicClasses, i});
        }
        return true;
    }
    return false;
}

i32 MODULE_ABC::RegisterService(i32 serviceId, const STRING& name, COM_CLASS_DESCRIPTOR* cls, void* instance)
{
    COM_SERVICE_ENTRY* entry = new COM_SERVICE_ENTRY{serviceId, name, cls, instance};
    _services.PushBack(entry);
    if (cls && cls->IsSingletonClass())
        static_cast<COM_SINGLETON_CLASS_DESCRIPTOR*>(cls)->SetServiceId(serviceId);
    return static_cast<i32>(_services.GetCount()) - 1;
}

COM_SERVICE_ENTRY* MODULE_ABC::FindService(i32 serviceId) const
{
    for (COM_SERVICE_ENTRY* entry : _services)
    {
        if (entry->_serviceId == serviceId)
            return entry;
    }
    return nullptr;
}

void MODULE_ABC::IndexClassName(COM_CLASS_DESCRIPTOR* descriptor)
{
    CLASS_WRITE_SCOPE write(_classLock);
    _nameBuckets[ComNameHash(descriptor->GetName()) & (NAME_BUCKET_COUNT - 1)].PushBack(descriptor);
}
} // namespace KMT

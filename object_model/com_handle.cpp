// COM_HANDLE operations and the lookups from ids and names: instance providers first, then the
// communicator service.
#include "object_model/com_handle.h"

#include "object_model/class_registry.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/com_instance.h"
#include "object_model/com_service.h"
#include "object_model/communicator.h"

#include <atomic>

namespace KMT
{
namespace
{
// Appended at run time, never removed; readers take no lock, so slots are atomics and the
// count is published after the slot.
constexpr u32 MAX_PROVIDERS = 64;
std::atomic<COM_ID_PROVIDER> s_idProviders[MAX_PROVIDERS];
std::atomic<COM_NAME_PROVIDER> s_nameProviders[MAX_PROVIDERS];
std::atomic<u32> s_idProviderCount{0};
std::atomic<u32> s_nameProviderCount{0};
SPIN_FLAG s_providerFlag;

template <typename T> void AppendProvider(std::atomic<T>* slots, std::atomic<u32>& count, T provider)
{
    SpinAcquireFlag(s_providerFlag);
    const u32 n = count.load(std::memory_order_relaxed);
    if (n < MAX_PROVIDERS)
    {
        slots[n].store(provider, std::memory_order_relaxed);
        count.store(n + 1, std::memory_order_release);
    }
    SpinReleaseFlag(s_providerFlag);
}
} // namespace

void AddComIdProvider(COM_ID_PROVIDER provider)
{
    AppendProvider(s_idProviders, s_idProviderCount, provider);
}

void AddComNameProvider(COM_NAME_PROVIDER provider)
{
    AppendProvider(s_nameProviders, s_nameProviderCount, provider);
}

u32 GetComIdProviderCount()
{
    return s_idProviderCount.load(std::memory_order_acquire);
}

u32 GetComNameProviderCount()
{
    return s_nameProviderCount.load(std::memory_order_acquire);
}

COM_HANDLE& COM_HANDLE::operator=(COM_HANDLE&& other) noexcept
{
    if (this != &other)
    {
        COM_INSTANCE* old = _instance;
        _instance = other._instance;
        other._instance = nullptr;
        if (old != nullptr)
            old->Release();
    }
    return *this;
}

bool COM_HANDLE::Assign(COM_INSTANCE* record)
{
    bool ok = true;
    if (record != nullptr && !record->AddReference())
    {
        record = nullptr;
        ok = false;
    }
    COM_INSTANCE* old = _instance;
    _instance = record;
    if (old != nullptr)
        old->Release();
    return ok;
}

void COM_HANDLE::Release()
{
    if (_instance == nullptr)
        return;
    COM_INSTANCE* old = _instance;
    _instance = nullptr;
    old->Release();
}

bool FindComInstanceById(COM_HANDLE& handle, i32 classId, i32 instanceId)
{
    if (!handle.IsEmpty())
        return false;
    const u32 count = GetComIdProviderCount();
    for (u32 i = 0; i < count; ++i)
    {
        COM_HANDLE found;
        s_idProviders[i].load(std::memory_order_relaxed)(found, classId, instanceId, i);
        if (!found.IsEmpty())
        {
            handle = static_cast<COM_HANDLE&&>(found);
            return true;
        }
    }
    return false;
}

bool FindComInstanceByName(COM_HANDLE& handle, i32 classId, const STRING& name)
{
    if (!handle.IsEmpty())
        return false;
    const u32 count = GetComNameProviderCount();
    for (u32 i = 0; i < count; ++i)
    {
        COM_HANDLE found;
        s_nameProviders[i].load(std::memory_order_relaxed)(found, classId, name);
        if (!found.IsEmpty())
        {
            handle = static_cast<COM_HANDLE&&>(found);
            return true;
        }
    }
    return false;
}

bool COM_HANDLE::SetFromIds(i32 classId, i32 instanceId)
{
    if (FindComInstanceById(*this, classId, instanceId))
        return true;
    COM_HANDLE found;
    if (COM_SERVICE* service = COM_SERVICE::Get())
        service->GetInstance(classId, instanceId, nullptr, &found);
    *this = static_cast<COM_HANDLE&&>(found);
    return !IsEmpty();
}

bool COM_HANDLE::SetFromIds(const COM_ID& id)
{
    return SetFromIds(static_cast<i32>(id._classId), static_cast<i32>(id._instanceId));
}

COM_HANDLE COM_ID::GetHandle() const
{
    COM_HANDLE handle;
    MakeComHandleFromIds(handle, *this);
    return handle;
}

void MakeComHandleFromIds(COM_HANDLE& out, const COM_ID& id)
{
    out.Release();
    if (id._classId == 0 || id._classId == 0xFFFFFFFFu || id._instanceId == 0)
        return;
    out.SetFromIds(id);
}

void ResolveStoredIds(COM_HANDLE& out, i32 classId, i32 instanceId)
{
    out.Release();
    if (instanceId != 0)
    {
        out.SetFromIds(classId, instanceId);
        return;
    }
    if (classId != 0)
    {
        if (COM_CLASS_DESCRIPTOR* descriptor = GetInstantiableClassDescriptor(classId))
            out.Assign(descriptor->NewInstance(nullptr, true));
    }
}

void COM_HANDLE::CreateNamed(i32 classId, const char* name)
{
    COM_CLASS_DESCRIPTOR* descriptor = GetInstantiableClassDescriptor(classId);
    if (descriptor == nullptr)
    {
        Release();
        return;
    }
    Assign(descriptor->NewInstance(nullptr, true));
    if (name != nullptr && _instance != nullptr)
        _instance->SetName(name);
}

COMMUNICATOR* COM_HANDLE::GetObject() const
{
    if (_instance == nullptr)
        return nullptr;
    // The common case answered here: a resident record's object exists, or a stored one is ready.
    const u32 flags = _instance->GetFlags();
    if ((flags & COM_INSTANCE::FLAG_RESIDENT) != 0 || (flags & COM_INSTANCE::FLAG_READY) != 0)
    {
        if (COMMUNICATOR* object = _instance->PeekObject())
            return object;
    }
    return _instance->GetObjectOnUse();
}

COM_CLASS_DESCRIPTOR* COM_HANDLE::GetClassDescriptor() const
{
    if (_instance == nullptr)
        return nullptr;
    if (COMMUNICATOR* object = GetObject())
        return object->GetClass();
    return nullptr;
}

bool COM_HANDLE::IsOfClass(i32 classId) const
{
    if (_instance == nullptr)
        return false;
    const COM_CLASS_DESCRIPTOR* descriptor = GetInstantiableClassDescriptor(_instance->GetClassId());
    return descriptor != nullptr && descriptor->IsA(classId);
}

void COM_HANDLE::EnsureLoaded(i32 queue, float priority)
{
    if (_instance == nullptr)
        return;
    if (_instance->IsStored())
        _instance->GetLoadedObject(queue, priority, 0, nullptr);
    else if (_instance->PeekObject() == nullptr)
        _instance->GetObject();
}

COM_ID GetComId(const COM_HANDLE& handle)
{
    COM_ID id;
    if (const COM_INSTANCE* record = handle.Get())
    {
        id._classId = static_cast<u32>(record->GetClassId());
        id._instanceId = static_cast<u32>(record->GetInstanceId());
    }
    return id;
}
} // namespace KMT

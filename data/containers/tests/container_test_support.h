// Shared set-up of the container tests: the object model with the container classes bound, and a
// test class whose objects record the unload requests they get.
#pragma once

#include "data/containers/data_container.h"

#include "object_model/class_registry.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/com_handle.h"
#include "object_model/com_instance.h"
#include "object_model/communicator.h"

#include "testing/object_model_scope.h"

#include <new>
#include <vector>

namespace KMT::TESTING
{
struct UNLOAD_RECORDING_OBJECT : COMMUNICATOR
{
    static constexpr i32 CLASS_ID = 66971;
    UNLOAD_RECORDING_OBJECT(COM_INSTANCE* instance, COM_CLASS_DESCRIPTOR* cls) : COMMUNICATOR(instance, cls)
    {
    }
    bool Unload(bool, u32 flag, float) override
    {
        Unloads().push_back(GetInstance()->GetInstanceId());
        _lastFlag = flag;
        return true;
    }
    bool IsGpuWorkPending(bool) override { return _gpuPending; }
    void Preload(float priority, const COM_ID&, bool, bool force) override
    {
        _preloads.push_back(priority);
        _lastForce = force;
    }
    std::vector<float> _preloads;
    bool _lastForce = false;
    static std::vector<i32>& Unloads()
    {
        static std::vector<i32> unloads;
        return unloads;
    }
    u32 _lastFlag = 0;
    bool _gpuPending = false;
};

inline i64 ConstructUnloadRecording(void* memory, void*, void* record)
{
    new (memory) UNLOAD_RECORDING_OBJECT(static_cast<COM_INSTANCE*>(record),
                                         GetInstantiableClassDescriptor(UNLOAD_RECORDING_OBJECT::CLASS_ID));
    return 0;
}

inline void DeclareUnloadRecording(COM_CLASS_DESCRIPTOR* d)
{
    d->SetMethodNative(METHOD_CONSTRUCTOR, ConstructUnloadRecording);
    d->SetMethodNative(METHOD_DESTRUCTOR, DestroyCommunicator);
    d->SetMethodNative(METHOD_CONSTRUCTOR_IN_MEMORY, ConstructUnloadRecording);
}

// The bank of a game module's ids, attached when no other test did (kept for the process, as
// banks are).
struct GAME_BANK : COM_CLASS_MODULE
{
    explicit GAME_BANK(i32 baseId) : COM_CLASS_MODULE(baseId) { AttachBank(_slots, 1000); }
    COM_CLASS_DESCRIPTOR* _slots[1000] = {};
};

inline void EnsureGameBank(i32 baseId)
{
    MODULE_ABC* registry = MODULE_ABC::Get();
    if (registry->GetBank(static_cast<u32>(baseId) / MODULE_ABC::BANK_SIZE)._slotCount == 0)
        new GAME_BANK(baseId);
}

// A plain communicator class of that id (registered once).
inline void EnsurePlainClass(i32 classId, const char* name, i32 parentId = CLASS_COMMUNICATOR)
{
    EnsureGameBank(classId / 1000 * 1000);
    if (GetInstantiableClassDescriptor(classId) != nullptr)
        return;
    MODULE_ABC* registry = MODULE_ABC::Get();
    COM_CLASS_DESCRIPTOR* d =
        COM_CLASS_DESCRIPTOR::ConstructDerived(name, classId, nullptr, COMMUNICATOR::INSTANCE_SIZE, nullptr,
                                               nullptr, registry->GetClassDescriptor(parentId), 2, 64);
    registry->RegisterClass(d);
    d->InheritFromParent();
}

inline void EnsureContainerClasses()
{
    EnsureObjectModel();
    BindDataContainerClasses();
    if (GetInstantiableClassDescriptor(UNLOAD_RECORDING_OBJECT::CLASS_ID) != nullptr)
        return;
    MODULE_ABC* registry = MODULE_ABC::Get();
    COM_CLASS_DESCRIPTOR* d = COM_CLASS_DESCRIPTOR::ConstructDerived(
        "DC_UNLOAD_RECORDING", UNLOAD_RECORDING_OBJECT::CLASS_ID, nullptr, sizeof(UNLOAD_RECORDING_OBJECT),
        DeclareUnloadRecording, nullptr, registry->GetClassDescriptor(CLASS_COMMUNICATOR), 2, 64);
    registry->RegisterClass(d);
    d->InheritFromParent();
}

// A new in-memory instance of the class, its object made.
inline COM_HANDLE NewObject(i32 classId)
{
    COM_CLASS_DESCRIPTOR* descriptor = GetInstantiableClassDescriptor(classId);
    COM_HANDLE handle(descriptor != nullptr ? descriptor->NewInstance(nullptr, false) : nullptr);
    if (!handle.IsEmpty())
        handle->GetObject();
    return handle;
}
} // namespace KMT::TESTING

// Catalogs: content release and drop, data-container settings, save data forwarded to the
// content, registered objects, attached catalogs, and the four classes' registration.
#include "object_model/catalog.h"

#include "object_model/class_declaration.h"
#include "object_model/class_registry.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/com_instance.h"

#include "core/byte_buffer.h"
#include "core/stream.h"

#include <cstring>

namespace KMT
{
static_assert(sizeof(CATALOG) <= CATALOG::INSTANCE_SIZE);

namespace
{
CATALOG_HOOKS s_hooks;

bool IsDataContainerClass(u32 classId)
{
    const COM_CLASS_DESCRIPTOR* descriptor = GetInstantiableClassDescriptor(static_cast<i32>(classId));
    return descriptor != nullptr && descriptor->IsA(CLASS_DATA_CONTAINER);
}

bool HasStateFlag(const COMMUNICATOR* object, u32 flag)
{
    return object != nullptr && object->GetClass() != nullptr &&
           (object->GetClass()->GetStateFlags() & flag) != 0;
}

bool StreamHas(STREAM& stream, u32 bytes)
{
    const u32 position = stream.GetPosition();
    const u32 size = stream.GetSize();
    return position <= size && size - position >= bytes;
}
} // namespace

void SetCatalogHooks(const CATALOG_HOOKS& hooks)
{
    s_hooks = hooks;
}

const CATALOG_HOOKS& GetCatalogHooks()
{
    return s_hooks;
}

CATALOG::CATALOG(COM_INSTANCE* instance, COM_CLASS_DESCRIPTOR* cls) : COMMUNICATOR_CONTAINER(instance, cls) {}

CATALOG::~CATALOG()
{
    if (_releaseOnDestruction != 0)
        ReleaseContent();
    if (_containerCleanup != 0)
        ReleaseContents();
    DetachFromParent();
    SpinAcquireFlag(_attachedFlag);
    _attached.Clear();
    SpinReleaseFlag(_attachedFlag);
    ReleaseObjects();
}

CATALOG* CATALOG::FromObject(COMMUNICATOR* object)
{
    const COM_CLASS_DESCRIPTOR* descriptor = object != nullptr ? object->GetClass() : nullptr;
    if (descriptor == nullptr)
        return nullptr;
    // The other three are registered under COMMUNICATOR_CONTAINER but build catalog objects too.
    const bool catalog = descriptor->IsA(CLASS_CATALOG) || descriptor->IsA(CLASS_AREA_CATALOG) ||
                         descriptor->IsA(CLASS_OBJECT_CATALOG) || descriptor->IsA(CLASS_CHARACTER_CATALOG);
    return catalog ? static_cast<CATALOG*>(object) : nullptr;
}

template <typename VISIT> void CATALOG::ForEachDataContainer(VISIT visit)
{
    for (const CONTENT_ENTRY& entry : GetContents())
    {
        if (entry._handle.IsEmpty() || !IsDataContainerClass(static_cast<u32>(entry._handle->GetClassId())))
            continue;
        const COM_HANDLE copy(entry._handle);
        if (COMMUNICATOR* object = copy.GetObject())
            visit(object);
    }
}

void CATALOG::ReleaseObjects()
{
    REGISTERED_OBJECT* node = _firstObject;
    while (node != nullptr)
    {
        REGISTERED_OBJECT* next = node->_next;
        delete node;
        node = next;
    }
    _firstObject = nullptr;
    _lastObject = nullptr;
    _objectCount = 0;
}

void CATALOG::ReleaseContent()
{
    for (const CONTENT_ENTRY& entry : GetContents())
    {
        if (entry._handle.IsEmpty() || !entry._handle->IsReady())
            continue;
        if (COMMUNICATOR* object = entry._handle->PeekObject())
            object->ReleaseContent();
    }
    ReleaseObjects();
}

void CATALOG::DropLoadedContent()
{
    for (const CONTENT_ENTRY& entry : GetContents())
    {
        COM_INSTANCE* record = entry._handle.Get();
        if (record == nullptr)
            continue;
        COM_CLASS_DESCRIPTOR* descriptor = record->GetClassDescriptor();
        const bool onlyHere =
            descriptor != nullptr && descriptor->HasInstances() && record->GetReferenceCount() == 1;
        if (!onlyHere && record->GetClassId() != CLASS_DATA_CONTAINER)
            continue;
        if (descriptor != nullptr)
            descriptor->RemoveInstance(record);
        if (COMMUNICATOR* object = record->PeekObject())
            object->DropLoadedContent();
    }
}

bool CATALOG::AreContainersReady()
{
    for (const CONTENT_ENTRY& entry : GetContents())
    {
        if (entry._handle.IsEmpty() || !IsDataContainerClass(static_cast<u32>(entry._handle->GetClassId())))
            continue;
        const COM_HANDLE copy(entry._handle);
        if (!copy->IsReady())
            return false;
        COMMUNICATOR* object = copy->PeekObject();
        return s_hooks._isDataContainerReady == nullptr || s_hooks._isDataContainerReady(object);
    }
    return true;
}

void CATALOG::SetForceLowDef(bool value)
{
    if ((_forceLowDef != 0) == value)
        return;
    _forceLowDef = value ? 1 : 0;
    ForEachDataContainer(
        [value](COMMUNICATOR* container)
        {
            if (s_hooks._setForceLowDef != nullptr)
                s_hooks._setForceLowDef(container, value);
        });
}

void CATALOG::SetForceHighDef(bool value)
{
    if ((_forceHighDef != 0) == value)
        return;
    _forceHighDef = value ? 1 : 0;
    ForEachDataContainer(
        [value](COMMUNICATOR* container)
        {
            if (s_hooks._setForceHighDef != nullptr)
                s_hooks._setForceHighDef(container, value);
        });
}

void CATALOG::SetTextureStreamingBias(i32 bias)
{
    if (_textureStreamingBias == bias)
        return;
    _textureStreamingBias = bias;
    ForEachDataContainer(
        [bias](COMMUNICATOR* container)
        {
            if (s_hooks._setTextureStreamingBias != nullptr)
                s_hooks._setTextureStreamingBias(container, bias);
        });
}

// ---------------------------------------------------------------------------------------------
// Save data

void CATALOG::WriteEntries(BYTE_BUFFER& buffer, u32 stateFlag, bool secondary)
{
    const u32 start = buffer.GetLength();
    buffer.AppendU32(0);
    u32 written = 0;
    const ARRAY<CONTENT_ENTRY>& contents = GetContents();
    for (u32 j = 0; j < contents.GetCount(); ++j)
    {
        const COM_HANDLE& handle = contents[j]._handle;
        if (handle.IsEmpty() || !handle->IsReady())
            continue;
        COMMUNICATOR* object = handle->PeekObject();
        if (!HasStateFlag(object, stateFlag))
            continue;
        buffer.AppendU32(j);
        if (secondary)
            object->WriteSecondarySaveData(buffer);
        else
            object->WriteSaveData(buffer);
        ++written;
    }
    if (written != 0)
        std::memcpy(buffer.GetData() + start, &written, 4);
}

bool CATALOG::ReadEntries(STREAM& stream, bool secondary)
{
    if (!StreamHas(stream, 4))
        return false;
    u32 count = 0;
    stream.ReadU32(count);
    const ARRAY<CONTENT_ENTRY>& contents = GetContents();
    for (u32 i = 0; i < count; ++i)
    {
        u32 j = 0;
        if (!StreamHas(stream, 4))
            return false;
        stream.ReadU32(j);
        // An index past the content ends the reading.
        if (j >= contents.GetCount())
            return false;
        const COM_HANDLE copy(contents[j]._handle);
        COMMUNICATOR* object = copy.IsEmpty() ? nullptr : copy.GetObject();
        if (object == nullptr)
            return false;
        if (secondary)
            object->ReadSecondarySaveData(stream);
        else
            object->ReadSaveData(stream);
    }
    return true;
}

void CATALOG::WriteSaveData(BYTE_BUFFER& buffer)
{
    WriteEntries(buffer, COM_CLASS_DESCRIPTOR::STATE_SAVE_DATA, false);
}

void CATALOG::ReadSaveData(STREAM& stream)
{
    ReadEntries(stream, false);
}

void CATALOG::WriteSecondarySaveData(BYTE_BUFFER& buffer)
{
    WriteEntries(buffer, COM_CLASS_DESCRIPTOR::STATE_SECONDARY_SAVE_DATA, true);
    buffer.AppendByte(_forceHighDef);
    buffer.AppendByte(_forceLowDef);
    buffer.AppendByte(_display);
    buffer.AppendU32(static_cast<u32>(_textureStreamingBias));
}

void CATALOG::ReadSecondarySaveData(STREAM& stream)
{
    if (!ReadEntries(stream, true) || !StreamHas(stream, 7))
        return;
    u8 high = 0;
    u8 low = 0;
    u8 display = 1;
    u32 bias = 0;
    stream.ReadU8(high).ReadU8(low).ReadU8(display).ReadU32(bias);
    SetForceHighDef(high != 0);
    SetForceLowDef(low != 0);
    SetTextureStreamingBias(static_cast<i32>(bias));
    // The display flag itself is the 3D engine's to apply again.
    if (display == 0 && s_hooks._display != nullptr)
        s_hooks._display(this, 0, 0);
}

// ---------------------------------------------------------------------------------------------
// Registered objects and attached catalogs

void CATALOG::AddObject(const COM_HANDLE& object)
{
    REGISTERED_OBJECT* node = new REGISTERED_OBJECT();
    node->_handle = object;
    node->_previous = _lastObject;
    if (_lastObject != nullptr)
        _lastObject->_next = node;
    else
        _firstObject = node;
    _lastObject = node;
    ++_objectCount;
}

void CATALOG::RemoveObject(const COM_HANDLE& object)
{
    for (REGISTERED_OBJECT* node = _firstObject; node != nullptr; node = node->_next)
    {
        if (node->_handle.Get() != object.Get())
            continue;
        (node->_previous != nullptr ? node->_previous->_next : _firstObject) = node->_next;
        (node->_next != nullptr ? node->_next->_previous : _lastObject) = node->_previous;
        delete node;
        --_objectCount;
        return;
    }
}

void CATALOG::AttachToParent(const COM_HANDLE& parent)
{
    CATALOG* target = parent.IsEmpty() ? nullptr : FromObject(parent.GetObject());
    if (target == nullptr || target == this)
        return;
    DetachFromParent();
    _parentLink = new PARENT_LINK();
    _parentLink->_parent = parent;
    SpinAcquireFlag(target->_attachedFlag);
    target->_attached.PushBack(this);
    SpinReleaseFlag(target->_attachedFlag);
}

void CATALOG::DetachFromParent()
{
    if (_parentLink == nullptr)
        return;
    const COM_HANDLE& parent = _parentLink->_parent;
    CATALOG* target = parent.IsEmpty() || !parent->IsReady() ? nullptr : FromObject(parent->PeekObject());
    if (target != nullptr)
    {
        SpinAcquireFlag(target->_attachedFlag);
        target->_attached.RemoveValue(this);
        SpinReleaseFlag(target->_attachedFlag);
    }
    delete _parentLink;
    _parentLink = nullptr;
}

u32 CATALOG::GetAttachedCatalogCount()
{
    SpinAcquireFlag(_attachedFlag);
    const u32 count = _attached.GetCount();
    SpinReleaseFlag(_attachedFlag);
    return count;
}

// ---------------------------------------------------------------------------------------------
// Classes

namespace
{
i64 ConstructNothing(void*, void*, void*)
{
    return 0;
}

// Entries 0 and 1 build and undo catalog objects under the class's own id; entry 4 does nothing.
template <i32 ID> void DeclareCatalogKind(COM_CLASS_DESCRIPTOR* d)
{
    d->SetMethodNative(METHOD_CONSTRUCTOR, ConstructObject<CATALOG, ID>);
    d->SetMethodNative(METHOD_DESTRUCTOR, DestroyCommunicator);
    d->SetMethodNative(METHOD_CONSTRUCTOR_IN_MEMORY, ConstructNothing);
}

constexpr u32 CATALOG_STATE =
    COM_CLASS_DESCRIPTOR::STATE_SAVE_DATA | COM_CLASS_DESCRIPTOR::STATE_SECONDARY_SAVE_DATA;

// The container form with the access level and table size of each class, which class rows leave
// at their defaults.
struct CATALOG_CLASS_ROW
{
    i32 _id;
    const char* _name;
    i16 _accessLevel;
    u32 _buckets;
    u32 _stateFlags;
    COM_DECLARATION_CALLBACK _declare;
};

const CATALOG_CLASS_ROW CATALOG_CLASSES[] = {
    {CLASS_CATALOG, "CATALOG", 4, 512, CATALOG_STATE, DeclareCatalogKind<CLASS_CATALOG>},
    {CLASS_AREA_CATALOG, "AREA_CATALOG", 2, 64, 0, DeclareCatalogKind<CLASS_AREA_CATALOG>},
    {CLASS_OBJECT_CATALOG, "OBJECT_CATALOG", 2, 64, 0, DeclareCatalogKind<CLASS_OBJECT_CATALOG>},
    {CLASS_CHARACTER_CATALOG, "CHARACTER_CATALOG", 2, 64, 0, DeclareCatalogKind<CLASS_CHARACTER_CATALOG>},
};
} // namespace

void RegisterCatalogClasses(MODULE_ABC* registry)
{
    COM_CLASS_DESCRIPTOR* container = registry->GetClassDescriptor(CLASS_COMMUNICATOR_CONTAINER);
    for (const CATALOG_CLASS_ROW& row : CATALOG_CLASSES)
    {
        COM_CLASS_DESCRIPTOR* descriptor = COM_CLASS_DESCRIPTOR::Construct<COM_CONTAINER_CLASS_DESCRIPTOR>(
            row._name, row._id, CATALOG::INSTANCE_SIZE, row._declare, container, row._accessLevel,
            row._buckets);
        descriptor->SetStateFlags(descriptor->GetStateFlags() | row._stateFlags);
        registry->RegisterClass(descriptor);
    }
}
} // namespace KMT

// GAME_OBJECT_GROUP_COLLECTION: resolving its groups, the boot, the save state and the stored
// group ids.
#include "game_objects/game_object_group_collection.h"

#include "game_objects/game_factory.h"
#include "game_objects/game_object_group.h"
#include "game_objects/types/object_model_services.h"

#include "object_model/class_declaration.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/com_instance.h"

#include "kernel/io/property_tree.h"
#include "core/chunk_stream.h"
#include "core/flag_scope.h"

namespace KMT
{
namespace
{
// Bytes of one stored group id.
constexpr u32 STORED_GROUP_ID_SIZE = 8;
constexpr u32 NO_CLASS = 0xFFFFFFFFu;

bool IsUsableGroupId(const COM_ID& id)
{
    return id._classId != 0 && id._classId != NO_CLASS && id._instanceId != 0;
}

// The group a handle leads to (loaded when needed); null when the object cannot be had or is
// not a group.
GAME_OBJECT_GROUP* LoadedGroup(const COM_HANDLE& handle)
{
    if (handle.IsEmpty() || !handle.IsOfClass(CLASS_GAME_OBJECT_GROUP))
        return nullptr;
    return ComCast<GAME_OBJECT_GROUP>(handle.GetObject());
}

// Main thread only, as the boot is.
ARRAY<COM_HANDLE>& BootedCollections()
{
    // Never destroyed at exit: ReleaseBooted lets the handles go while the object model is up.
    static ARRAY<COM_HANDLE>* handles = new ARRAY<COM_HANDLE>;
    return *handles;
}

void CopyFlag(const PROPERTY_NODE& pack, const char* name, bool (GAME_OBJECT_SET::*get)() const,
              void (GAME_OBJECT_SET::*set)(bool), GAME_OBJECT_SET& target)
{
    bool value = (target.*get)();
    if (pack.ReadBool(name, value))
        (target.*set)(value);
}
} // namespace

GAME_OBJECT_GROUP_COLLECTION::GAME_OBJECT_GROUP_COLLECTION(COM_INSTANCE* instance, COM_CLASS_DESCRIPTOR* cls)
    : COMMUNICATOR(instance, cls)
{
}

GAME_OBJECT_GROUP_COLLECTION::~GAME_OBJECT_GROUP_COLLECTION() = default;

COM_ID GAME_OBJECT_GROUP_COLLECTION::GetComId() const
{
    COM_ID id;
    if (_instance != nullptr)
    {
        id._classId = static_cast<u32>(_instance->GetClassId());
        id._instanceId = static_cast<u32>(_instance->GetInstanceId());
    }
    return id;
}

void GAME_OBJECT_GROUP_COLLECTION::ResolveGroups()
{
    FLAG_SCOPE hold(_resolveLock);
    if (_resolved != 0)
        return;
    _templates.Clear();
    _templates.Reserve(_storedIds.GetCount() + _pushedGroups.GetCount());
    for (const COM_ID& id : _storedIds)
    {
        if (!IsUsableGroupId(id))
            continue;
        COM_HANDLE handle;
        // An id of another class would be read as a group: it gives no entry.
        if (handle.SetFromIds(id) && handle.IsOfClass(CLASS_GAME_OBJECT_GROUP))
            _storedGroups.PushBack(static_cast<COM_HANDLE&&>(handle));
    }
    const COM_ID owner = GetComId();
    for (const ARRAY<COM_HANDLE>* groups : {&_storedGroups, &_pushedGroups})
        for (const COM_HANDLE& handle : *groups)
            if (GAME_OBJECT_GROUP* group = LoadedGroup(handle))
            {
                group->GetTemplate().SetOwner(owner._classId, owner._instanceId);
                _templates.PushBack(&group->GetTemplate());
            }
    _resolved = 1;
}

void GAME_OBJECT_GROUP_COLLECTION::Push(const COM_HANDLE& group)
{
    if (!group.IsEmpty())
        _pushedGroups.PushBack(group);
}

void GAME_OBJECT_GROUP_COLLECTION::Create()
{
    ResolveGroups();
    _set.Instantiate(_templates, GAME_OBJECT_REF(), "", true, GFM_RUN_HERE);
    if (GS_SAVE_SERVICE* saves = GS_SAVE_SERVICE::Find())
        saves->AddLiveCollection(GetComId());
}

void GAME_OBJECT_GROUP_COLLECTION::Activate()
{
    Create();
    _set.ActivateAll(GFM_RUN_HERE);
}

void GAME_OBJECT_GROUP_COLLECTION::Deactivate()
{
    _set.DeactivateAll(GFM_RUN_HERE, true);
}

void GAME_OBJECT_GROUP_COLLECTION::Destroy()
{
    if (GS_SAVE_SERVICE* saves = GS_SAVE_SERVICE::Find())
        saves->RemoveLiveCollection(GetComId());
    _set.DestroyAll(GFM_RUN_HERE);
}

bool GAME_OBJECT_GROUP_COLLECTION::Boot(i32 instanceId)
{
    if (instanceId <= 0)
        return false;
    COM_HANDLE handle;
    if (!handle.SetFromIds(CLASS_GAME_OBJECT_GROUP_COLLECTION, instanceId) ||
        !handle.IsOfClass(CLASS_GAME_OBJECT_GROUP_COLLECTION))
        return false;
    GAME_OBJECT_GROUP_COLLECTION* collection = ComCast<GAME_OBJECT_GROUP_COLLECTION>(handle.GetObject());
    if (collection == nullptr)
        return false;
    collection->Activate();
    // Released now, the collection would go with its groups and templates while the save
    // service still lists it as live.
    BootedCollections().PushBack(static_cast<COM_HANDLE&&>(handle));
    return true;
}

void GAME_OBJECT_GROUP_COLLECTION::ReleaseBooted()
{
    BootedCollections().Clear();
}

u32 GAME_OBJECT_GROUP_COLLECTION::GetBootedCount()
{
    return BootedCollections().GetCount();
}

bool GAME_OBJECT_GROUP_COLLECTION::SaveState(const PROPERTY_NODE& node)
{
    if (!COMMUNICATOR::SaveState(node))
        return false;
    node.AddI32("Id", static_cast<i32>(GetComId()._instanceId));
    const PROPERTY_NODE pack = node.AddObject("Pack");
    pack.AddBool("Created", _set.IsInstantiated());
    pack.AddBool("Registered", _set.IsRegistered());
    pack.AddBool("Activated", _set.IsActivated());
    return true;
}

bool GAME_OBJECT_GROUP_COLLECTION::LoadState(const PROPERTY_NODE& node)
{
    if (!COMMUNICATOR::LoadState(node))
        return false;
    ResolveGroups();
    const PROPERTY_NODE pack = node.FindObject("Pack");
    if (pack.IsValid())
    {
        CopyFlag(pack, "Created", &GAME_OBJECT_SET::IsInstantiated, &GAME_OBJECT_SET::SetInstantiated, _set);
        CopyFlag(pack, "Registered", &GAME_OBJECT_SET::IsRegistered, &GAME_OBJECT_SET::SetRegistered, _set);
        CopyFlag(pack, "Activated", &GAME_OBJECT_SET::IsActivated, &GAME_OBJECT_SET::SetActivated, _set);
    }
    return true;
}

bool GAME_OBJECT_GROUP_COLLECTION::ReadGroupIds(CHUNK_STREAM& stream, COMMUNICATOR* object)
{
    GAME_OBJECT_GROUP_COLLECTION* collection = static_cast<GAME_OBJECT_GROUP_COLLECTION*>(object);
    collection->_storedIds.Clear();
    if (!stream.Fits(4))
        return false;
    u32 count = 0;
    stream.ReadU32(count);
    // The count is checked before anything is reserved for it.
    if (count > stream.GetRemaining() / STORED_GROUP_ID_SIZE)
        return false;
    collection->_storedIds.Reserve(count);
    for (u32 i = 0; i < count; ++i)
    {
        COM_ID id;
        stream.ReadU32(id._classId).ReadU32(id._instanceId);
        collection->_storedIds.PushBack(id);
    }
    return true;
}

void GAME_OBJECT_GROUP_COLLECTION::Declare(COM_CLASS_DESCRIPTOR* descriptor)
{
    DeclareObjectNatives<GAME_OBJECT_GROUP_COLLECTION>(descriptor);
    descriptor->AddChunkReader("GOGCCHK", 0, ReadGroupIds);
    DeclareGameObjectGroupCollectionMethods(descriptor);
}
} // namespace KMT

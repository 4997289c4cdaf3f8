// GS_SAVE_SERVICE: its saved switch, the storing flag and the live group collections.
#include "game_objects/types/object_model_services.h"

#include "core/flag_scope.h"

namespace KMT
{
namespace
{
bool SameCollection(const COM_ID& a, const COM_ID& b)
{
    return a._classId == b._classId && a._instanceId == b._instanceId;
}

bool IsListable(const COM_ID& id)
{
    return static_cast<i32>(id._instanceId) > 0;
}
} // namespace

GS_SAVE_SERVICE* GS_SAVE_SERVICE::Find()
{
    GS_DESCRIPTOR* type = GetType();
    return type != nullptr ? static_cast<GS_SAVE_SERVICE*>(type->GetInstance()) : nullptr;
}

void GS_SAVE_SERVICE::Stop()
{
    FLAG_SCOPE hold(_lock);
    _shutdownListeners.NotifyEach0();
}

bool GS_SAVE_SERVICE::WriteInstance(PROPERTY_NODE node)
{
    if (!node.IsValid())
        return true;
    node.AddBool("CutsceneCheck", _cutsceneCheck);
    return true;
}

bool GS_SAVE_SERVICE::ReadInstance(PROPERTY_NODE node)
{
    bool value = _cutsceneCheck;
    if (node.ReadBool("CutsceneCheck", value))
        _cutsceneCheck = value;
    return true;
}

void GS_SAVE_SERVICE::BeginStore()
{
    FLAG_SCOPE hold(_lock);
    _storing = true;
    _storeStartedListeners.NotifyEach0();
}

void GS_SAVE_SERVICE::EndStore()
{
    FLAG_SCOPE hold(_lock);
    if (!_storing)
        return;
    _storing = false;
    _storeStoppedListeners.NotifyEach0();
}

void GS_SAVE_SERVICE::AddLiveCollection(const COM_ID& id)
{
    if (!IsListable(id))
        return;
    FLAG_SCOPE hold(_lock);
    for (const COM_ID& listed : _liveCollections)
        if (SameCollection(listed, id))
            return;
    _liveCollections.PushBack(id);
}

void GS_SAVE_SERVICE::RemoveLiveCollection(const COM_ID& id)
{
    if (!IsListable(id))
        return;
    FLAG_SCOPE hold(_lock);
    for (u32 i = 0; i < _liveCollections.GetCount(); ++i)
        if (SameCollection(_liveCollections[i], id))
        {
            _liveCollections.EraseAt(i);
            return;
        }
}

bool GS_SAVE_SERVICE::HasLiveCollection(const COM_ID& id)
{
    FLAG_SCOPE hold(_lock);
    for (const COM_ID& listed : _liveCollections)
        if (SameCollection(listed, id))
            return true;
    return false;
}

u32 GS_SAVE_SERVICE::GetLiveCollectionCount()
{
    FLAG_SCOPE hold(_lock);
    return _liveCollections.GetCount();
}

bool GS_SAVE_SERVICE::HasRootObject(const GAME_OBJECT_IDENTITY& identity) const
{
    for (const GAME_OBJECT_REF& root : _restoredRootObjects)
        if (root.GetIdentity() == identity)
            return true;
    return false;
}
} // namespace KMT

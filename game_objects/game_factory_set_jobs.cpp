// Package set jobs.
#include "game_objects/game_factory_set_jobs.h"

#include "game_objects/game_object.h"
#include "game_objects/game_object_group_collection.h"
#include "game_objects/game_object_set.h"
#include "game_objects/types/object_model_services.h"

#include "object_model/com_instance.h"

namespace KMT
{
const char* PACKAGE_SET_JOB::GetName() const
{
    switch (_kind)
    {
    case GFJ_INSTANTIATE_SET:
        return "INSTANTIATE_SET";
    case GFJ_DESTROY_SET:
        return "DESTROY_SET";
    case GFJ_REGISTER_SET:
        return "REGISTER_SET";
    case GFJ_UNREGISTER_SET:
        return "UNREGISTER_SET";
    case GFJ_ACTIVATE_SET:
        return "ACTIVATE_SET";
    default:
        return "DEACTIVATE_SET";
    }
}

GAME_OBJECT_GROUP_COLLECTION* PACKAGE_SET_JOB::TakeCollection()
{
    if (_handle.IsEmpty() || !_handle.IsOfClass(GAME_OBJECT_GROUP_COLLECTION::CLASS_ID))
        return nullptr;
    _handle.EnsureLoaded();
    return static_cast<GAME_OBJECT_GROUP_COLLECTION*>(_handle.GetObject());
}

void PACKAGE_SET_JOB::WorkerStep()
{
    GAME_OBJECT_GROUP_COLLECTION* collection = TakeCollection();
    if (collection == nullptr)
        return;
    collection->ResolveGroups();
    collection->GetSet().Instantiate(collection->GetTemplates(), GAME_OBJECT_REF(), "", true,
                                     GFM_CHILD_OR_QUEUE);
    if (_savePackage)
    {
        if (GS_SAVE_SERVICE* save = GS_SAVE_SERVICE::Find())
            save->AddLiveCollection(collection->GetComId());
    }
}

bool PACKAGE_SET_JOB::MainStepBefore()
{
    GAME_OBJECT_GROUP_COLLECTION* collection = TakeCollection();
    if (collection == nullptr)
        return true;
    GAME_OBJECT_SET& set = collection->GetSet();
    GAME_OBJECT* owner = _owner.GetObject();
    switch (_kind)
    {
    case GFJ_DESTROY_SET:
        if (_savePackage)
        {
            if (GS_SAVE_SERVICE* save = GS_SAVE_SERVICE::Find())
                save->RemoveLiveCollection(collection->GetComId());
        }
        set.DestroyAll(GFM_CHILD_OR_QUEUE);
        break;
    case GFJ_REGISTER_SET:
        if (owner != nullptr && owner->GetTargetState() >= STATE_REGISTERED_MAIN)
            set.RegisterAll(GFM_CHILD_OR_QUEUE);
        break;
    case GFJ_UNREGISTER_SET:
        set.UnregisterAll(GFM_CHILD_OR_QUEUE);
        break;
    case GFJ_ACTIVATE_SET:
        if (owner != nullptr && owner->GetTargetState() >= STATE_ACTIVATED)
            set.ActivateAll(GFM_CHILD_OR_QUEUE);
        break;
    default:
        set.DeactivateAll(GFM_CHILD_OR_QUEUE, true);
        break;
    }
    return true;
}
} // namespace KMT

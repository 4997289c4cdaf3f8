// GAME_ENGINE: walking object hierarchies for the requests, and the scratch lists they borrow.
#include "game_objects/game_engine.h"

#include "game_objects/game_object.h"

namespace KMT
{
SCRATCH_LIST_POOL::~SCRATCH_LIST_POOL()
{
    while (SCRATCH_LIST* list = _free.GetHead())
        delete _free.Unlink(list);
}

SCRATCH_LIST* SCRATCH_LIST_POOL::Borrow()
{
    {
        SPIN_LOCK_SCOPE scope(_lock);
        if (SCRATCH_LIST* list = _free.GetHead(); list != nullptr)
            return _free.Unlink(list);
    }
    return new SCRATCH_LIST();
}

void SCRATCH_LIST_POOL::GiveBack(SCRATCH_LIST* list)
{
    if (list == nullptr)
        return;
    list->_objects.Clear();
    SPIN_LOCK_SCOPE scope(_lock);
    _free.PushBack(list);
}

void GAME_ENGINE::CollectHierarchyBelow(GAME_OBJECT* object, bool followRedirects,
                                        ARRAY<GAME_OBJECT*>& objects)
{
    object->LockHierarchy();
    for (GAME_OBJECT_REF& child : object->GetChildren())
    {
        GAME_OBJECT* resolved = child.GetObject();
        if (!followRedirects)
        {
            const GAME_OBJECT_ENTRY* entry = child.GetEntry();
            resolved = entry != nullptr ? entry->GetOwnObject() : nullptr;
        }
        if (resolved == nullptr || resolved->GetTargetState() == -1)
            continue;
        CollectHierarchyBelow(resolved, followRedirects, objects);
        objects.PushBack(resolved);
    }
    object->UnlockHierarchy();
}
} // namespace KMT

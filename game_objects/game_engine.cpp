// GAME_ENGINE: creation, component-type table, shut-down.
#include "game_objects/game_engine.h"

#include "game_objects/game_object_ref.h"

#include "core/manager_registry.h"

#include <cstring>

namespace KMT
{
GAME_ENGINE* GAME_ENGINE::s_instance = nullptr;

GAME_ENGINE* GAME_ENGINE::Create()
{
    if (s_instance == nullptr)
    {
        s_instance = new GAME_ENGINE();
        RegisterManager("GAME_ENGINE", s_instance);
    }
    return s_instance;
}

void GAME_ENGINE::Destroy()
{
    if (s_instance == nullptr)
        return;
    s_instance->Shutdown();
    delete s_instance;
    s_instance = nullptr;
}

void GAME_ENGINE::Shutdown()
{
    _componentTypes.Destroy();
    for (ARRAY<GAME_OBJECT_ENTRY*>& bucket : _entries)
        bucket.Destroy();
    _setupFinished = 0;
}

void GAME_ENGINE::RegisterComponentType(const char* name)
{
    if (FindComponentType(name) < 0)
        _componentTypes.PushBack(name);
}

i32 GAME_ENGINE::FindComponentType(const char* name) const
{
    for (u32 i = 0; i < _componentTypes.GetCount(); ++i)
    {
        if (std::strcmp(_componentTypes[i], name) == 0)
            return static_cast<i32>(i);
    }
    return -1;
}

GAME_OBJECT_ENTRY* GAME_ENGINE::FindObjectEntry(i64 id, i64 contextId) const
{
    for (GAME_OBJECT_ENTRY* entry : _entries[EntryBucketOf(id, contextId)])
    {
        const GAME_OBJECT* object = entry->GetOwnObject();
        if (object != nullptr && object->GetId() == id && object->GetContextId() == contextId)
            return entry;
    }
    return nullptr;
}

void GAME_ENGINE::RegisterEntry(GAME_OBJECT* object)
{
    SPIN_LOCK_SCOPE scope(_worldLock);
    _entries[EntryBucketOf(object->GetId(), object->GetContextId())].PushBack(&object->GetEntry());
}

void GAME_ENGINE::UnregisterEntry(GAME_OBJECT* object)
{
    SPIN_LOCK_SCOPE scope(_worldLock);
    _entries[EntryBucketOf(object->GetId(), object->GetContextId())].RemoveValue(&object->GetEntry());
    object->GetEntry().Withdraw();
}

void RegisterGameObjectComponentTypes()
{
    GAME_ENGINE* world = GAME_ENGINE::Create();
    world->RegisterComponentType("GC_SHUFFLER");
    world->RegisterComponentType("GC_STORE_CONTROLLER");
}
} // namespace KMT

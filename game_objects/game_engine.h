// GAME_ENGINE: the game-object world. For now it keeps the component-type table that the
// start-up registrations fill, and its set-up and shut-down states.
#pragma once

#include "core/array.h"
#include "core/spin_lock.h"
#include "core/types.h"

namespace KMT
{
class GAME_OBJECT;
class GAME_OBJECT_ENTRY;

class GAME_ENGINE
{
public:
    // Creates the world and enters it as "GAME_ENGINE"; the existing one otherwise.
    static GAME_ENGINE* Create();
    static GAME_ENGINE* Get() { return s_instance; }
    // Shuts the world down, frees it and clears the global (exit handler, tests).
    static void Destroy();

    // Called once VM_SERVICE exists.
    void FinishSetup() { _setupFinished = 1; }
    // Stops and releases everything the world holds.
    void Shutdown();
    bool IsSetupFinished() const { return _setupFinished != 0; }

    // Enters a component type by name; a name already entered is not entered twice.
    void RegisterComponentType(const char* name);
    u32 GetComponentTypeCount() const { return _componentTypes.GetCount(); }
    const char* GetComponentTypeName(u32 index) const { return _componentTypes[index]; }
    // The type's position in the table, -1 when it is not entered.
    i32 FindComponentType(const char* name) const;

    // The entry table: registered objects found by {Id, ContextId}.
    static constexpr u32 ENTRY_BUCKET_COUNT = 1024;
    static u32 EntryBucketOf(i64 id, i64 contextId)
    {
        return (static_cast<u32>(id) ^ static_cast<u32>(contextId)) & (ENTRY_BUCKET_COUNT - 1);
    }
    // The entry whose own object has that identity; null when none. The caller holds the world lock.
    GAME_OBJECT_ENTRY* FindObjectEntry(i64 id, i64 contextId) const;
    // Enters the object's entry under the world lock.
    void RegisterEntry(GAME_OBJECT* object);
    // Removes the entry (the others keep their order) and tells its references it went away.
    void UnregisterEntry(GAME_OBJECT* object);
    SPIN_LOCK& GetWorldLock() { return _worldLock; }

private:
    GAME_ENGINE() = default;

    ARRAY<GAME_OBJECT_ENTRY*> _entries[ENTRY_BUCKET_COUNT];
    SPIN_LOCK _worldLock;
    ARRAY<const char*> _componentTypes;
    u8 _setupFinished = 0;
    static GAME_ENGINE* s_instance;
};

// The world's own component types: GC_SHUFFLER and GC_STORE_CONTROLLER.
void RegisterGameObjectComponentTypes();
} // namespace KMT

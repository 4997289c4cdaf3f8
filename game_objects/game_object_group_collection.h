// GAME_OBJECT_GROUP_COLLECTION (class 19001): groups created and driven together as one set; the
// game starts by booting one. Its stored group ids come from the chunk "GOGCCHK"; its set's flags
// are saved through the save state ("Id", "Pack").
#pragma once

#include "game_objects/game_object_set.h"

#include "object_model/com_handle.h"
#include "object_model/communicator.h"

#include "core/array.h"
#include "core/spin_lock.h"
#include "core/types.h"

namespace KMT
{
class COM_CLASS_DESCRIPTOR;
class CHUNK_STREAM;
class GAME_OBJECT_GROUP;
class GAME_OBJECT_GROUP_TEMPLATE;

class GAME_OBJECT_GROUP_COLLECTION : public COMMUNICATOR
{
public:
    static constexpr i32 CLASS_ID = CLASS_GAME_OBJECT_GROUP_COLLECTION;

    GAME_OBJECT_GROUP_COLLECTION(COM_INSTANCE* instance, COM_CLASS_DESCRIPTOR* cls);
    ~GAME_OBJECT_GROUP_COLLECTION() override;

    // Builds the combined template list once: the stored groups (ids of class 19000 or derived
    // whose object can be had), then the groups pushed so far; every template is then owned by
    // the collection. Later calls do nothing.
    void ResolveGroups();
    // Appends a group; groups pushed after the first resolution are not in the combined list.
    void Push(const COM_HANDLE& group);
    // Resolves the groups, makes the objects of all templates at once (mode 0, saved, no owner, no
    // context) and enters the collection in the save service's live list.
    void Create();
    // Create, then every object activated (registered on the way) at once.
    void Activate();
    void Deactivate();
    // Leaves the save service's live list, then has the world destroy the objects.
    void Destroy();
    // The collection of that instance id (found, loaded) activated as the application shell does at
    // start-up; nothing for an id that is not positive or names no collection. False when nothing
    // was booted. The booted collection is held until ReleaseBooted.
    static bool Boot(i32 instanceId);
    // Lets the booted collections go (before the world and the object model are taken down).
    static void ReleaseBooted();
    static u32 GetBootedCount();

    bool IsResolved() const { return _resolved != 0; }
    const ARRAY<COM_ID>& GetStoredIds() const { return _storedIds; }
    const ARRAY<COM_HANDLE>& GetStoredGroups() const { return _storedGroups; }
    const ARRAY<COM_HANDLE>& GetPushedGroups() const { return _pushedGroups; }
    const ARRAY<GAME_OBJECT_GROUP_TEMPLATE*>& GetTemplates() const { return _templates; }
    GAME_OBJECT_SET& GetSet() { return _set; }
    COM_ID GetComId() const;

    bool SavesStateAsContent() const override { return true; }
    // The base's attributes, then "Id" and "Pack" {"Created", "Registered", "Activated"}.
    bool SaveState(const PROPERTY_NODE& node) override;
    // The base's attributes, the groups resolved, then each flag "Pack" holds.
    bool LoadState(const PROPERTY_NODE& node) override;

    // "GOGCCHK" 0: u32 count, then count {class id, instance id}; false when the count passes
    // the chunk's bytes.
    static bool ReadGroupIds(CHUNK_STREAM& stream, COMMUNICATOR* object);

    static void Declare(COM_CLASS_DESCRIPTOR* descriptor);

private:
    u8 _resolved = 0;
    ARRAY<COM_ID> _storedIds;
    ARRAY<COM_HANDLE> _storedGroups;
    ARRAY<COM_HANDLE> _pushedGroups;
    // Into the groups, which the handles keep alive.
    ARRAY<GAME_OBJECT_GROUP_TEMPLATE*> _templates;
    GAME_OBJECT_SET _set;
    SPIN_FLAG _resolveLock;
};
} // namespace KMT

// Catalogs (classes 3, 31, 32, 33): containers grouping a piece of the world's content, passing
// display and streaming settings to their data containers, forwarding save data to the content,
// keeping the objects registered with them and the catalogs attached to them.
#pragma once

#include "object_model/communicator_container.h"

#include "core/array.h"
#include "core/spin_lock.h"
#include "core/types.h"

namespace KMT
{
class CATALOG;

// Data containers live in the loading subsystem and the display flag belongs to the 3D engine,
// both above the object model: they lend their entry points here at start-up. Null members: a
// data container whose object is ready counts as ready, and setters and the display hook do nothing.
struct CATALOG_HOOKS
{
    bool (*_isDataContainerReady)(COMMUNICATOR* container) = nullptr;
    void (*_setForceLowDef)(COMMUNICATOR* container, bool value) = nullptr;
    // Sets or clears flag 0x100 of each of the container's items.
    void (*_setForceHighDef)(COMMUNICATOR* container, bool value) = nullptr;
    void (*_setTextureStreamingBias)(COMMUNICATOR* container, i32 bias) = nullptr;
    // Sets the catalog's display flag and applies it to its content (and nested catalogs when asked).
    void (*_display)(CATALOG* catalog, u8 flag, u8 nested) = nullptr;
};

void SetCatalogHooks(const CATALOG_HOOKS& hooks);
const CATALOG_HOOKS& GetCatalogHooks();

class CATALOG : public COMMUNICATOR_CONTAINER
{
public:
    static constexpr i32 CLASS_ID = CLASS_CATALOG;
    static constexpr i32 INSTANCE_SIZE = 160;

    struct REGISTERED_OBJECT
    {
        COM_HANDLE _handle;
        REGISTERED_OBJECT* _previous = nullptr;
        REGISTERED_OBJECT* _next = nullptr;
    };

    CATALOG(COM_INSTANCE* instance, COM_CLASS_DESCRIPTOR* cls);
    ~CATALOG() override;

    void ReleaseContent() override;
    void DropLoadedContent() override;
    u32 GetMemorySize() const override { return INSTANCE_SIZE; }
    void ReadSaveData(STREAM& stream) override;
    void WriteSaveData(BYTE_BUFFER& buffer) override;
    void ReadSecondarySaveData(STREAM& stream) override;
    void WriteSecondarySaveData(BYTE_BUFFER& buffer) override;

    // The ready state of the first data container of the content; true without one.
    bool AreContainersReady();
    void SetForceLowDef(bool value);
    void SetForceHighDef(bool value);
    void SetTextureStreamingBias(i32 bias);
    bool GetForceLowDef() const { return _forceLowDef != 0; }
    bool GetForceHighDef() const { return _forceHighDef != 0; }
    i32 GetTextureStreamingBias() const { return _textureStreamingBias; }
    u8 GetDisplayFlag() const { return _display; }
    void SetDisplayFlag(u8 flag) { _display = flag; }

    void AttachToParent(const COM_HANDLE& parent);
    void DetachFromParent();
    u32 GetAttachedCatalogCount();
    // The scene graph's registration of its objects.
    void AddObject(const COM_HANDLE& object);
    void RemoveObject(const COM_HANDLE& object);
    u32 GetObjectCount() const { return _objectCount; }

    // The object as a catalog when its class is one of the four catalog classes (or derives
    // from one); null otherwise.
    static CATALOG* FromObject(COMMUNICATOR* object);

private:
    struct PARENT_LINK
    {
        COM_HANDLE _parent;
        ARRAY<CATALOG*> _unused;
    };

    // Content entries whose class is DATA_CONTAINER or derives from it, objects loaded as needed.
    template <typename VISIT> void ForEachDataContainer(VISIT visit);
    void WriteEntries(BYTE_BUFFER& buffer, u32 stateFlag, bool secondary);
    // False when the data end before the entries do.
    bool ReadEntries(STREAM& stream, bool secondary);
    void ReleaseObjects();

    u8 _releaseOnDestruction = 1;
    u8 _containerCleanup = 1;
    u8 _forceLowDef = 0;
    u8 _forceHighDef = 0;
    u8 _display = 1;
    u32 _objectCount = 0;
    REGISTERED_OBJECT* _firstObject = nullptr;
    REGISTERED_OBJECT* _lastObject = nullptr;
    i32 _textureStreamingBias = 0;
    i32 _cleared = 0;
    ARRAY<CATALOG*> _attached;
    SPIN_FLAG _attachedFlag;
    PARENT_LINK* _parentLink = nullptr;
};

void RegisterCatalogClasses(MODULE_ABC* registry);
} // namespace KMT

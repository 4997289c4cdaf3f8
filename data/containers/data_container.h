// DATA_CONTAINER (class 29): a stored object listing other communicators by (class id, instance
// id) in its catalogue chunk "DC_INFO ", which makes or finds their records, clones them for a
// cloned container and keeps the listing counts; and the binding of the family's classes.
#pragma once

#include "object_model/class_ids.h"
#include "object_model/com_handle.h"
#include "object_model/communicator.h"

#include "core/array.h"
#include "core/spin_lock.h"
#include "core/types.h"

namespace KMT
{
class CHUNK_STREAM;
class COM_CHUNK_HANDLER;
class COM_DATABASE;
class STREAM;

inline bool SameComIds(const COM_ID& a, const COM_ID& b)
{
    return a._classId == b._classId && a._instanceId == b._instanceId;
}

// {class id; instance id; handle}: a catalogue entry's stored ids with the record made for it.
struct COM_ID_HANDLE
{
    COM_ID _ids;
    COM_HANDLE _handle;
};

// The 3D engine's shader warm-up lies above this layer: it lends its running flag at start-up.
// Null: no warm-up runs.
struct DATA_CONTAINER_HOOKS
{
    bool (*_shaderWarmUpRunning)() = nullptr;
};

void SetDataContainerHooks(const DATA_CONTAINER_HOOKS& hooks);
const DATA_CONTAINER_HOOKS& GetDataContainerHooks();

class DATA_CONTAINER : public COMMUNICATOR
{
public:
    static constexpr i32 CLASS_ID = CLASS_DATA_CONTAINER;
    static constexpr i32 INSTANCE_SIZE = DATA_CONTAINER_SIZE;

    // Instance flag bits the catalogue reads or copies.
    static constexpr u32 FLAG_HAS_BLOCKS = 0x10;
    static constexpr u32 FLAG_DATA_WITH_CONTAINER = 0x1000;
    static constexpr u32 FLAG_COPIED_2000 = 0x2000;
    static constexpr u32 FLAG_COPIED_8000 = 0x8000;
    static constexpr u32 FLAG_DEFERRED_DATA = 0x80000;
    static constexpr u32 FLAG_KEEP_RECORD = 0x4000000;
    static constexpr u32 FLAG_CLONE = 0x10000000;
    // The language byte of an entry that names no language.
    static constexpr u8 NO_LANGUAGE = 255;
    static constexpr i32 CLASS_FLOW_DIALOG = 4091;
    static constexpr i32 CLASS_SOUND_STREAM = 1024;
    static constexpr i32 CLASS_ENGINE_TEXTURE_FILE = 2137;

    DATA_CONTAINER(COM_INSTANCE* instance, COM_CLASS_DESCRIPTOR* cls);
    ~DATA_CONTAINER() override;

    // The catalogue: stable once "DC_INFO " was read.
    u32 GetObjectCount() const { return _objectCount; }
    const COM_HANDLE& GetObjectHandle(u32 index) const { return _objects[index]; }
    u32 GetInfoWord() const { return _infoWord; }
    const ARRAY<COM_ID_HANDLE>& GetCloneMap() const { return _cloneMap; }
    bool HoldsCatalogs() const { return _holdsCatalogs != 0; }
    // Objects of a container assembled in memory; the writers use them when the count is 0.
    ARRAY<COM_HANDLE>& GetBuildList() { return _buildList; }

    bool IsReady() const { return _ready != 0; }
    void SetReady(bool ready) { _ready = ready ? 1 : 0; }
    u8 GetStepPhase() const { return _stepPhase; }
    void SetStepPhase(u8 phase) { _stepPhase = phase; }
    SPIN_FLAG& GetContainerLock() { return _containerLock; }

    // The block steps are the data blocks' (not built yet): a container without block records
    // loads and unloads in one step.
    bool StepLoad();
    // Whether an owner of one of the mesh blocks still has GPU work running (asked with true).
    bool IsBlockGpuWorkPending() { return false; }
    void BeginUnload(bool withEntityCatalogs);
    bool StepUnload(i32 stamp);

    // The one lock guarding the listing counts of every container's entries.
    static SPIN_LOCK& GetListingLock();
    // The number of containers listing the record (counted under the listing lock).
    static i16 GetListingCount(const COM_INSTANCE* record);

    static bool ReadInfoV2(CHUNK_STREAM& stream, COMMUNICATOR* object);
    static bool ReadInfoV3(CHUNK_STREAM& stream, COMMUNICATOR* object);
    static void WriteInfoV3(STREAM& stream, COMMUNICATOR* object, const COM_CHUNK_HANDLER* handler);

private:
    // Fails (false) when the stored count cannot fit the bytes left or an entry is cut short.
    bool ReadInfo(CHUNK_STREAM& stream, bool version3);
    // Steps 3 to 8 of one catalogue entry.
    void ListEntry(u32 index, i32 classId, i32 instanceId, u8 language, bool version3);
    COM_INSTANCE* MakeClone(COM_CLASS_DESCRIPTOR* descriptor, i32 classId, i32 instanceId);
    COM_INSTANCE* FindOrMakeEntry(COM_CLASS_DESCRIPTOR* descriptor, i32 classId, i32 instanceId,
                                  bool version3);
    void LocateStoredEntry(COM_INSTANCE* record, i32 classId, i32 instanceId, u8 language);
    void ReleaseObjects();

    u32 _infoWord = 0;
    u32 _objectCount = 0;
    COM_HANDLE* _objects = nullptr;
    ARRAY<COM_HANDLE> _buildList;
    u8 _ready = 0;
    u8 _stepPhase = 0;
    u8 _holdsCatalogs = 0;
    SPIN_FLAG _containerLock;
    SPIN_FLAG _blockLock;
    ARRAY<COM_ID_HANDLE> _cloneMap;
};

// Whether a class id names DATA_CONTAINER or a class derived from it.
bool IsDataContainerClassId(i32 classId);
// The object as a data container when its class derives from class 29; null otherwise.
DATA_CONTAINER* AsDataContainer(COMMUNICATOR* object);

// Whether the constructor native is one that builds DATA_CONTAINER objects (the bound family's).
bool IsDataContainerConstructor(i64 (*constructor)(void*, void*, void*));

// Gives the family's registered classes (29 and its variants, 34, 37, 53) their objects and
// chunk handlers and lends the catalogs their readiness test; repeatable.
void BindDataContainerClasses();
} // namespace KMT

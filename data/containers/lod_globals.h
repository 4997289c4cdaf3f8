// LOD_GLOBALS (class 53): a stored level-of-detail byte per mesh-data (2130) and texture-file
// (2137) instance, in two tables of 128 buckets, with its chunk "LOD_GLOB" version 1.
#pragma once

#include "object_model/class_ids.h"
#include "object_model/com_handle.h"
#include "object_model/communicator.h"

#include "core/array.h"
#include "core/types.h"

namespace KMT
{
class CHUNK_STREAM;
class COM_CHUNK_HANDLER;
class STREAM;

class LOD_GLOBALS : public COMMUNICATOR
{
public:
    static constexpr i32 CLASS_ID = CLASS_LOD_GLOBALS;
    static constexpr i32 INSTANCE_SIZE = LOD_GLOBALS_SIZE;
    static constexpr u32 BUCKET_COUNT = 128;
    static constexpr u32 TABLE_COUNT = 2;
    static constexpr i32 CLASS_MESH_DATA = 2130;
    static constexpr i32 CLASS_ENGINE_TEXTURE_FILE = 2137;
    // The answer for an instance without a stored level.
    static constexpr u8 NO_LEVEL = 255;

    struct ENTRY
    {
        u32 _instanceId;
        u8 _level;
    };

    LOD_GLOBALS(COM_INSTANCE* instance, COM_CLASS_DESCRIPTOR* cls);
    ~LOD_GLOBALS() override;

    // NO_LEVEL for a negative instance id, a class without table or an instance without entry;
    // the first entry of an instance wins.
    u8 GetLevel(i32 classId, i32 instanceId) const;
    // Appended without a duplicate test; nothing when no table has the class.
    void AddEntry(i32 classId, i32 instanceId, u8 level);
    u32 CountEntries() const;

    static bool ReadChunk(CHUNK_STREAM& stream, COMMUNICATOR* object);
    static void WriteChunk(STREAM& stream, COMMUNICATOR* object, const COM_CHUNK_HANDLER* handler);

private:
    struct TABLE
    {
        i32 _classId;
        ARRAY<ENTRY> _buckets[BUCKET_COUNT];
    };

    const TABLE* FindTable(i32 classId) const;
    // Stored ids are bucketed unsigned, so a negative one read from a chunk stays in range.
    static u32 BucketOf(i32 instanceId) { return static_cast<u32>(instanceId) % BUCKET_COUNT; }

    TABLE _tables[TABLE_COUNT];
};

// The LOD_GLOBALS instance the loaders ask (empty when none is in use).
void SetLodGlobalsInUse(const COM_HANDLE& handle);
COM_HANDLE GetLodGlobalsInUse();
} // namespace KMT

// COM_SAVE_CONTEXT: turns communicator references into their saved forms and back; the set of
// instances a save refers to, the handle forms of binary records and trees, and the mapping of
// saved ids to the instances of the running game.
#pragma once

#include "object_model/com_handle.h"

#include "core/array.h"
#include "core/types.h"

namespace KMT
{
class BYTE_BUFFER;
class COMMUNICATOR;
class PROPERTY_NODE;
class STREAM;

class COM_SAVE_CONTEXT
{
public:
    static constexpr u32 SET_BUCKET_COUNT = 4096;
    static constexpr u32 SET_CAPACITY = 4096;

    COM_SAVE_CONTEXT() = default;
    ~COM_SAVE_CONTEXT();
    COM_SAVE_CONTEXT(const COM_SAVE_CONTEXT&) = delete;
    COM_SAVE_CONTEXT& operator=(const COM_SAVE_CONTEXT&) = delete;

    // The context the script VM publishes (null when none).
    static COM_SAVE_CONTEXT* GetCurrent();
    static void SetCurrent(COM_SAVE_CONTEXT* context);

    // Save side.
    void BeginSave();
    void EndSave();
    bool IsSaving() const { return _set != nullptr; }
    // Nothing for an empty handle or outside a save; a pair already in the set is not added again.
    void AddReferencedInstance(const COM_HANDLE& handle);
    // The referenced instances in order of first reference (empty outside a save).
    u32 GetReferencedCount() const;
    const COM_HANDLE* GetReferenced(u32 index) const;
    // Present byte (0: null, nothing follows), then u32 name length, name, class id, instance id;
    // little-endian words.
    void WriteHandle(BYTE_BUFFER& buffer, const COM_HANDLE& handle);
    void WriteObjectHandle(BYTE_BUFFER& buffer, const COMMUNICATOR* object);

    // Load side. A null reference clears the handle; a pair missing from the table leaves it
    // unchanged. False when the record is truncated (a name length past the bytes left).
    bool ReadHandle(STREAM& stream, COM_HANDLE& handle);
    // Copies the mapped handle of a saved pair; unchanged when the table holds no such pair.
    void FindMapped(COM_HANDLE& out, u32 classId, i32 savedId);

    // One entry of the restored-instance table: {saved id; instance now; the entry's tree node}.
    struct ENTRY
    {
        i32 _savedId = 0;
        COM_HANDLE _handle;
        u8* _node = nullptr;
    };
    struct TYPE_GROUP
    {
        u32 _classId = 0;
        ARRAY<ENTRY> _entries;
    };
    ARRAY<TYPE_GROUP>& GetRestoredTable() { return _restored; }

private:
    struct SET_ENTRY
    {
        u32 _classId;
        i32 _instanceId;
    };
    struct REFERENCED_SET
    {
        ARRAY<COM_HANDLE> _handles;
        ARRAY<SET_ENTRY> _buckets[SET_BUCKET_COUNT];
    };
    static u32 BucketOf(u32 classId, i32 instanceId);

    REFERENCED_SET* _set = nullptr;
    ARRAY<TYPE_GROUP> _restored;
};

// A reference under key K of a node: K empty for a null object, else K {"Content" {"Name",
// "ComID" {"Type", "ID"}}}; a non-null object's instance joins the context's set.
void WriteComHandleToTree(COM_SAVE_CONTEXT* context, const PROPERTY_NODE& node, const char* key,
                          const COMMUNICATOR* object);
// False when the node has no object K; K without "Content" clears the handle (true); otherwise the
// pair is mapped through the context (true).
bool ReadComHandleFromTree(COM_SAVE_CONTEXT* context, const PROPERTY_NODE& node, const char* key,
                           COM_HANDLE& handle);
} // namespace KMT

// COM_SAVE_CONTEXT: turns references into their saved forms and back. While a game is saved it
// collects every instance that saved data refer to and writes them under "Communicators"; while
// one is loaded it maps saved {class id, instance id} pairs to the instances of the running game.
#pragma once

#include "object_model/com_handle.h"

#include "core/array.h"
#include "core/string.h"
#include "core/types.h"
#include "kernel/io/property_tree.h"

namespace KMT
{
class BYTE_BUFFER;
class COMMUNICATOR;
class STREAM;

// The set of instances referenced by a save: the handles in order of first reference, and 4096
// buckets of {class id, instance id} nodes for the one probe per reference.
class COM_REFERENCED_SET
{
public:
    static constexpr u32 BUCKET_COUNT = 4096;
    static constexpr u32 INITIAL_CAPACITY = 4096;

    COM_REFERENCED_SET();
    ~COM_REFERENCED_SET();
    COM_REFERENCED_SET(const COM_REFERENCED_SET&) = delete;
    COM_REFERENCED_SET& operator=(const COM_REFERENCED_SET&) = delete;

    static u32 BucketOf(u32 classId, i32 instanceId)
    {
        return (static_cast<u32>(classId ^ static_cast<u32>(instanceId)) * static_cast<u32>(-881)) &
               (BUCKET_COUNT - 1);
    }
    // False when the pair was there already; otherwise the handle is appended with a reference.
    bool Add(const COM_HANDLE& handle, u32 classId, i32 instanceId);
    bool Contains(u32 classId, i32 instanceId) const;
    u32 GetCount() const { return _handles.GetCount(); }
    const COM_HANDLE& GetHandle(u32 index) const { return _handles[index]; }

private:
    struct NODE
    {
        void* _interface;
        NODE* _previous;
        NODE* _next;
        u32 _classId;
        i32 _instanceId;
    };
    struct BUCKET
    {
        NODE* _first;
        NODE* _last;
        u32 _count;
    };
    static constexpr u32 NODES_PER_BLOCK = 1024;

    NODE* NewNode();

    ARRAY<COM_HANDLE> _handles;
    BUCKET* _buckets;
    // Nodes are carved from blocks: a save adds thousands of them and frees them all at once.
    ARRAY<NODE*> _blocks;
    u32 _blockFill = NODES_PER_BLOCK;
};

class COM_SAVE_CONTEXT
{
public:
    // One entry of the restored-instance table.
    struct ENTRY
    {
        i32 _savedId = 0;
        COM_HANDLE _handle;
        // The entry's node in the tree ReadIndex read; null when none.
        u8* _node = nullptr;
    };
    struct TYPE_GROUP
    {
        u32 _classId = 0;
        ARRAY<ENTRY> _entries;
    };

    static constexpr u32 CHUNK_INDEX_LIMIT = 999;

    COM_SAVE_CONTEXT() = default;
    ~COM_SAVE_CONTEXT();
    COM_SAVE_CONTEXT(const COM_SAVE_CONTEXT&) = delete;
    COM_SAVE_CONTEXT& operator=(const COM_SAVE_CONTEXT&) = delete;

    // The context the script VM publishes (null while there is none).
    static COM_SAVE_CONTEXT* GetCurrent();
    static void SetCurrent(COM_SAVE_CONTEXT* context);

    // Save side.
    void BeginSave();
    void EndSave();
    bool IsSaving() const { return _referenced != nullptr; }
    // The referenced instances in order of first reference (none outside a save).
    u32 GetReferencedCount() const { return _referenced != nullptr ? _referenced->GetCount() : 0; }
    const COM_HANDLE* GetReferenced(u32 index) const
    {
        return index < GetReferencedCount() ? &_referenced->GetHandle(index) : nullptr;
    }
    void AddReferencedInstance(const COM_HANDLE& handle);
    void AddReferenceById(const COM_ID& id);
    // Present byte, u32 name length, name, class id, instance id (little-endian words); a null
    // reference is one 0 byte.
    void WriteHandle(BYTE_BUFFER& buffer, const COM_HANDLE& handle);
    void WriteObjectHandle(BYTE_BUFFER& buffer, const COMMUNICATOR* object);
    // Present byte, class id, instance id; absent for class 0 or 0xFFFFFFFF or instance 0.
    void WriteIdPair(BYTE_BUFFER& buffer, const COM_ID& id);
    // One "Type"/"Communicators" group per class of the set; false when an instance fails.
    bool WriteCommunicators(const PROPERTY_NODE& arrayNode);
    bool WriteCommunicator(const PROPERTY_NODE& element, COMMUNICATOR* object);

    // Load side, in this order.
    // Registers the save-chunk archives 1 to "LastUsedChunkIndex"; false (with a message) for an
    // index outside 0 to 999.
    bool LoadChunkArchives(const PROPERTY_NODE& staticDatabase, float& progress);
    void ReadIndex(const PROPERTY_NODE& communicators);
    void ResolveStoredInstances(float& progress);
    void RestoreAll();
    bool RestoreEntry(const PROPERTY_NODE& node, u32 classId, i32 savedId, COM_HANDLE& handle);
    void FinishRestore();
    // Frees the restored-instance table (its handles released).
    void ClearRestoreTable();
    const STRING& GetLastError() const { return _lastError; }
    ARRAY<TYPE_GROUP>& GetRestoredTable() { return _groups; }
    // Where the save-chunk archives are looked for: the working folder unless set.
    void SetChunkArchiveFolder(const STRING& folder) { _chunkArchiveFolder = folder; }

    // Mapping saved references.
    void FindMapped(COM_HANDLE& handle, u32 classId, i32 savedId);
    // False when the record is truncated (the handle is then left as it was).
    bool ReadHandle(STREAM& stream, COM_HANDLE& handle);
    bool ReadMappedHandle(STREAM& stream, COM_ID& out);
    bool ReadObject(STREAM& stream, COMMUNICATOR*& object);
    bool ReadValueObject(const PROPERTY_NODE& node, COMMUNICATOR*& object);
    bool ReadTriggeringEntity(const PROPERTY_NODE& node, COM_ID& out);

private:
    PROPERTY_NODE NodeOf(const ENTRY& entry) const { return PROPERTY_NODE(_tree, entry._node); }
    // Saved pairs are found through a hash index over the table ReadIndex built (saves hold
    // thousands of instances and every reference is looked up).
    struct LOOKUP_SLOT
    {
        u64 _key = 0;
        u32 _group = 0;
        u32 _entry = 0;
        u8 _used = 0;
    };
    static u64 LookupKey(u32 classId, i32 savedId)
    {
        return static_cast<u64>(classId) << 32 | static_cast<u32>(savedId);
    }
    void BuildLookup();
    ENTRY* FindEntry(u32 classId, i32 savedId);
    ENTRY* FindMappedEntry(u32 classId, i32 savedId);

    COM_REFERENCED_SET* _referenced = nullptr;
    ARRAY<TYPE_GROUP> _groups;
    ARRAY<LOOKUP_SLOT> _lookup;
    PROPERTY_TREE* _tree = nullptr;
    u8 _restoreOnDemand = 0;
    STRING _lastError;
    STRING _chunkArchiveFolder = ".";
};

// A handle kept under a key by save-data readers. In an ARRAY each pair holds one reference:
// shrinking releases the removed pairs' handles, growing adds empty ones, moving to new storage
// keeps one reference per pair.
struct KEYED_HANDLE
{
    u64 _key = 0;
    COM_HANDLE _handle;
};
// Releases every handle, then the storage when the array owns it.
void DestroyKeyedHandleArray(ARRAY<KEYED_HANDLE>& pairs);

// The bytes a save-data reader may still consume from the stream.
u32 StreamBytesLeft(STREAM& stream);

// K under the node: empty for a null object, else "Content" {"Name", "ComID" {"Type", "ID"}};
// the object's instance joins the context's set.
void WriteComHandleToTree(COM_SAVE_CONTEXT* context, const PROPERTY_NODE& node, const char* key,
                          const COMMUNICATOR* object);
// False when the node has no object K; an empty K clears the handle.
bool ReadComHandleFromTree(COM_SAVE_CONTEXT* context, const PROPERTY_NODE& node, const char* key,
                           COM_HANDLE& handle);
} // namespace KMT

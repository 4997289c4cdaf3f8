// COMMUNICATOR_CONTAINER (class 2): a communicator holding content references, with the
// stored dependency list it resolves after loading.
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
class DATA_NODE;
class DEPENDENCY_LIST;
class LOADING_GROUP;
class LOADING_JOB;

class COMMUNICATOR_CONTAINER : public COMMUNICATOR
{
public:
    static constexpr i32 CLASS_ID = CLASS_COMMUNICATOR_CONTAINER;
    static constexpr i32 INSTANCE_SIZE = 80;
    // COMMUNICATOR flag byte: the stored dependencies have not been requested yet.
    static constexpr u8 FLAG_DEPENDENCIES_PENDING = 0x10;
    // Instance flag: the container's data come with a data container.
    static constexpr u32 INSTANCE_CONTAINER_MEMBER = 0x800;
    // Instance flags the follow-up copies or tests (their meaning is the loader's).
    static constexpr u32 INSTANCE_NO_FOLLOW = 0x100;
    static constexpr u32 INSTANCE_FOLLOWED = 0x80000;
    static constexpr u32 INSTANCE_MOTION_GRAPH_CONTENT = 0x10000000;
    // A stored reference's location word that names no location.
    static constexpr u32 NO_LOCATION_WORD = 0xFFFFFFFFu;

    struct CONTENT_ENTRY
    {
        COM_HANDLE _handle;
        u32 _classId = 0;
        u32 _instanceId = 0;
        i32 _flag = 0;
    };

    COMMUNICATOR_CONTAINER(COM_INSTANCE* instance, COM_CLASS_DESCRIPTOR* cls);
    ~COMMUNICATOR_CONTAINER() override;

    void RequestContentLoad() override;
    // The communicator's description with each content's own description as a child; stored
    // contents are loaded for it.
    DATA_NODE* CreateDescription() override;

    // Takes a reference; an instance already present keeps its one entry.
    virtual void AddContent(COM_INSTANCE* instance, i32 flag);
    // With resolve, by the live or found record; without, by the two ids. Ids of 0 or less add
    // nothing.
    virtual void AddContentById(u32 classId, i32 instanceId, i32 flag, bool resolve);
    // Releases every content handle (only data containers' for a data-container member).
    virtual void ReleaseContents();
    // Makes sure every content has its object, last to first.
    virtual void PreloadContents();
    // After the container's own job read its chunks: contents inherit its flag 0x80000 and
    // stored contents load as followers of that job.
    virtual void FollowContentLoads(LOADING_JOB* job);

    // Asks for the loading of contained objects named by their ids, in the loading group (no
    // caller yet; a container class that keeps objects by other keys maps the ids to them).
    virtual void RequestContainedLoads(LOADING_GROUP*, const ARRAY<COM_ID>&) {}
    // Adds the objects the container holds by its own means as contents; nothing by default.
    virtual void AddDependencies() {}

    // Whether a reference the stored data name is admitted; some container classes make the
    // record of a reference they admit.
    bool AcceptContent(u32 classId, i32 instanceId);
    // Resolves the list and adds what it names, each class of container by its own rule.
    void ApplyDependencyList(DEPENDENCY_LIST& list);
    // Adds the stored dependency tree of an instance, a node's dependencies before the node;
    // visited holds every instance met so far.
    // Below MAX_DEPENDENCY_DEPTH levels a node is added without its own dependencies, so that
    // stored data cannot run the walk out of stack.
    static constexpr u32 MAX_DEPENDENCY_DEPTH = 256;
    void CollectContentDependencies(COM_INSTANCE* instance, ARRAY<COM_HANDLE>& visited, u32 depth = 0);
    u32 ContentsMemorySize() const;

    const ARRAY<CONTENT_ENTRY>& GetContents() const { return _contents; }
    const DEPENDENCY_LIST* GetDependencyList() const { return _dependencies; }

    // Chunks "COM_CONT" 3 to 6, "LOADCONT" 2 and the save chunk "COMCT" 0.
    static bool ReadContentsV3(CHUNK_STREAM& stream, COMMUNICATOR* object);
    static bool ReadContentsV4(CHUNK_STREAM& stream, COMMUNICATOR* object);
    static bool ReadContentsV5(CHUNK_STREAM& stream, COMMUNICATOR* object);
    static bool ReadContentsV6(CHUNK_STREAM& stream, COMMUNICATOR* object);
    static void WriteContentsV6(STREAM& stream, COMMUNICATOR* object, const COM_CHUNK_HANDLER* handler);
    static bool ReadLoadContents(CHUNK_STREAM& stream, COMMUNICATOR* object);
    static void WriteLoadContents(STREAM& stream, COMMUNICATOR* object, const COM_CHUNK_HANDLER* handler);
    static bool ReadSaveChunk(STREAM& stream, COMMUNICATOR* object);
    static void WriteSaveChunk(BYTE_BUFFER& buffer, COMMUNICATOR* object);

private:
    static COM_CLASS_DESCRIPTOR* ClassOf(i32 classId);
    static bool ClassIsA(i32 classId, i32 ancestorId);
    // While the object service loads the members of a data container, their loader resolves
    // the contents instead of the containers.
    static bool LoadingDataContainerMembers();
    bool IsContainerMember() const;
    bool IsOwnInstance(const COM_INSTANCE* instance) const
    {
        return instance != nullptr && instance == _instance;
    }
    // Whether a content of a data-container-content container stays out of its contents.
    bool IsWithoutContentDependencies(const COM_INSTANCE* content) const;
    // A loading zone's filter: false when the entry is dropped.
    bool LoadingZoneKeeps(COM_INSTANCE* content);
    i32 FindContent(const COM_INSTANCE* instance) const;
    void ClearContents();
    // Reads n entries of entrySize bytes (class id, instance id, flag byte, then extras).
    bool ReadEntries(CHUNK_STREAM& stream, bool withLocations);

    SPIN_FLAG _contentLock;
    ARRAY<CONTENT_ENTRY> _contents;
    DEPENDENCY_LIST* _dependencies = nullptr;
};

COM_CLASS_DESCRIPTOR* RegisterCommunicatorContainerClass(MODULE_ABC* registry);
} // namespace KMT

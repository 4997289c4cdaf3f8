// COM_SERVICE: where every communicator instance lives: the live records of the class tables,
// then the archive databases in their precedence, and the in-memory databases.
#pragma once

#include "object_model/com_handle.h"

#include "core/array.h"
#include "core/spin_lock.h"
#include "core/string.h"
#include "core/types.h"
#include "kernel/io/bigfile.h"

namespace KMT
{
class BIGFILE;
class COM_DATABASE;
class COM_INSTANCE;

struct COM_LOCATION
{
    const STRING* _name = nullptr;
    const STRING* _sourceName = nullptr;
    COM_DATABASE* _database = nullptr;
    i32 _instanceId = 0;
    u32 _offset = 0xFFFFFFFFu;
    u32 _size = 0;
    u32 _fourth = 0;
    i8 _dataFile = 0;
    i32 _variant = 0;
    i32 _further = 0;
    i32 _revision = -1;
};

// Stored references of one container, resolved into handles by the object service.
class DEPENDENCY_LIST
{
public:
    struct ENTRY
    {
        u32 _classId;
        i32 _instanceId;
        STRING _name;
        // The two location words of the stored reference (the container gives their meaning).
        u32 _words[2];
        // Where the instance lies when it is not live: its database is null when no archive has it.
        COM_LOCATION _location;
        COM_HANDLE _handle;
        u32 _flag;
    };

    DEPENDENCY_LIST() = default;
    DEPENDENCY_LIST(u32 containerClassId, i32 containerInstanceId)
        : _containerClassId(containerClassId), _containerInstanceId(containerInstanceId)
    {
    }
    DEPENDENCY_LIST(const DEPENDENCY_LIST&) = delete;
    DEPENDENCY_LIST& operator=(const DEPENDENCY_LIST&) = delete;
    virtual ~DEPENDENCY_LIST();

    // Appends an entry with an empty name, no location and an empty handle; answers the count.
    u32 Add(u32 classId, i32 instanceId, u32 wordA, u32 wordB, u32 flag);
    void Reserve(u32 count) { _entries.Reserve(count); }
    u32 GetCount() const { return _entries.GetCount(); }
    ENTRY* GetEntry(u32 index) const { return _entries[index]; }
    u32 GetContainerClassId() const { return _containerClassId; }
    i32 GetContainerInstanceId() const { return _containerInstanceId; }

private:
    u32 _containerClassId = 0;
    i32 _containerInstanceId = 0;
    ARRAY<ENTRY*> _entries;
};

// The naming interface that the provider table publishes.
class COM_NAMING_INTERFACE
{
public:
    virtual void SetInstanceNameIfEmpty(i32 classId, i32 instanceId, const STRING& name) = 0;

protected:
    ~COM_NAMING_INTERFACE() = default;
};

class COM_SERVICE : public COM_NAMING_INTERFACE
{
public:
    static constexpr u32 SWITCH_COUNT = 16;
    enum SWITCH : u32
    {
        SWITCH_DATA_CONTAINER_MEMBERS = 3,
        SWITCH_PREFETCH_OFF = 4,
        SWITCH_DATA_CONTAINERS = 5,
        SWITCH_PART_HEADER_SWAP = 8,
        SWITCH_DATA_CONTAINER_CHUNK = 9,
        SWITCH_DATA_CONTAINER_WRITING = 10,
        SWITCH_DESTROYER_THREAD_OFF = 11,
        SWITCH_ARCHIVE_CACHE = 14,
    };

    // Allocates, enters it as "COM_SERVICE" and in the provider table; a second call answers the
    // existing service.
    static COM_SERVICE* Create();
    static COM_SERVICE* Get();
    // Tests only: frees the service and its memory databases (archives must be removed first).
    static void Destroy();

    virtual STRING GetClassName(i32 classId) const;
    virtual ~COM_SERVICE();
    void SetInstanceNameIfEmpty(i32 classId, i32 instanceId, const STRING& name) override;

    // With a handle given, the reference is taken before the class table is let go, so the record
    // cannot reach the destroyer in between.
    COM_INSTANCE* GetInstance(i32 classId, i32 instanceId, COM_DATABASE* only = nullptr,
                              COM_HANDLE* reference = nullptr);
    COM_INSTANCE* GetInstanceWithRevision(i32 classId, i32 instanceId, u32 revision, i32 variant);
    COM_INSTANCE* FindLiveInstance(i32 classId, i32 instanceId);
    COM_INSTANCE* FindInstanceByName(i32 classId, const STRING& name);
    i32 GetInstanceIdByName(i32 classId, const STRING& name);
    const STRING& GetInstanceName(i32 classId, i32 instanceId);
    bool FindLocation(i32 classId, i32 instanceId, COM_LOCATION& out, COM_DATABASE* only = nullptr);
    u32 ResolveDependencyList(DEPENDENCY_LIST& list);
    bool CollectDependencies(i32 classId, i32 instanceId, ARRAY<BIGFILE_DEPENDENCY>& out,
                             COM_DATABASE* first);

    COM_DATABASE* AddArchiveDatabase(const STRING& name, BIGFILE* index, i32 mode, i32 sequence);
    COM_DATABASE* AddMemoryDatabase(const STRING& name);
    COM_DATABASE* GetDynamicDatabase();
    COM_DATABASE* GetDynamicDatabaseOrCreate()
    {
        return _dynamicDatabase ? _dynamicDatabase : GetDynamicDatabase();
    }
    COM_DATABASE* PeekDynamicDatabase() const { return _dynamicDatabase; }
    void AddDatabase(COM_DATABASE* database);
    bool RemoveDatabase(COM_DATABASE* database, bool detach);
    void ReloadArchives(bool all);
    void AppendDatabaseNames(STRING& out);

    const ARRAY<COM_DATABASE*>& GetArchiveList() const { return _archives; }
    const ARRAY<COM_DATABASE*>& GetMemoryList() const { return _memoryDatabases; }
    COM_DATABASE* GetMainDatabase() const { return _mainDatabase; }
    void SetMainDatabase(COM_DATABASE* database) { _mainDatabase = database; }

    u8 GetSwitch(u32 index) const { return index < SWITCH_COUNT ? _switches[index] : 0; }
    void SetSwitch(u32 index, u8 value)
    {
        if (index < SWITCH_COUNT)
            _switches[index] = value;
    }

    STRING _archiveName;
    i32 _retrieveLabelMode = 2;
    i32 _referenceMode = -1;
    i32 _chunkCount = 0;

    // Copies location, size, index word and data file into a stored record.
    static void ApplyLocation(COM_INSTANCE* record, const COM_LOCATION& location);

private:
    COM_SERVICE();
    COM_INSTANCE* CreateFromLocation(i32 classId, i32 instanceId, const COM_LOCATION& location);

    u8 _switches[SWITCH_COUNT] = {};
    COM_DATABASE* _dynamicDatabase = nullptr;
    COM_DATABASE* _mainDatabase = nullptr;
    SPIN_FLAG _databaseListLock;
    SPIN_FLAG _instanceLock;
    ARRAY<COM_DATABASE*> _archives;
    ARRAY<COM_DATABASE*> _memoryDatabases;
    ARRAY<COM_DATABASE*> _otherDatabases;
    STRING _instanceNameResult;
};
} // namespace KMT

// COM_DATABASE: one database of the object service (an archive or an in-memory set of instances)
// with its open data files, and DATABASE_SERVICE, which brings the archives in at boot.
#pragma once

#include "core/array.h"
#include "core/spin_lock.h"
#include "core/string.h"
#include "core/types.h"

namespace KMT
{
class BIGFILE;
class COM_INSTANCE;
class FILE;

class COM_DATABASE
{
public:
    enum MODE : i32
    {
        MODE_MAIN = 0,
        MODE_MEMORY = 1,
        MODE_MEMORY_OTHER = 2,
        MODE_ADDITIONAL = 3,
        MODE_PATCH = 4,
    };

    COM_DATABASE(const STRING& name, i32 mode, BIGFILE* index, i32 sequence);
    ~COM_DATABASE();
    COM_DATABASE(const COM_DATABASE&) = delete;
    COM_DATABASE& operator=(const COM_DATABASE&) = delete;

    const STRING& GetName() const { return _name; }
    void SetName(const STRING& name) { _name = name; }
    i32 GetMode() const { return _mode; }
    i32 GetSequence() const { return _sequence; }
    BIGFILE* GetIndex() const { return _index; }
    bool IsArchive() const { return _mode == MODE_MAIN || _mode == MODE_ADDITIONAL || _mode == MODE_PATCH; }
    // The data file of that number, null when it is not open.
    FILE* GetDataFile(u32 n) const { return n < _dataFiles.GetCount() ? _dataFiles[n] : nullptr; }
    u32 GetDataFileSlotCount() const { return _dataFiles.GetCount(); }
    bool AreDataFilesOpen() const { return _dataFilesOpen != 0; }
    SPIN_FLAG& GetLock() { return _lock; }

    void OpenDataFiles();
    void CloseDataFiles();
    // Releases the archive and the data files; the record itself stays.
    void Close();

    COM_INSTANCE* CreateResidentInstance(i32 classId, i32 instanceId);
    COM_INSTANCE* CreateStoredInstance(i32 classId, i32 instanceId);
    COM_INSTANCE* GetOrCreateInstance(i32 classId, i32 instanceId);
    FILE* OpenInstanceFile(COM_INSTANCE* instance);
    static void CloseFile(FILE* file);

    u8 _openMode = 1;

private:
    STRING _name;
    i32 _mode;
    BIGFILE* _index;
    ARRAY<FILE*> _dataFiles;
    u8 _dataFilesOpen = 0;
    SPIN_FLAG _lock;
    i32 _sequence;
};

class DATABASE_SERVICE
{
public:
    static DATABASE_SERVICE* Create();
    static DATABASE_SERVICE* Get();
    // Tests and exit only.
    static void Destroy();

    virtual STRING GetText() const { return STRING(); }
    virtual ~DATABASE_SERVICE() = default;

    void OpenMainArchive();
    bool RegisterArchive(const STRING& folder, const STRING& name, i32 mode, i32 sequence);
    i32 ScanArchiveFolder(const STRING& folder, bool recursive, i32 mode, const STRING& skip);
    void ScanPatchFolder(const STRING& folder);
    // A single archive by path (NAME.idx or NAME): registered again when it was already.
    COM_DATABASE* AddArchiveByPath(const STRING& path);
    bool RemoveArchiveByPath(const STRING& path);
    // Start-up after the main archive: the numbered archives beside it, ".\BigFiles", the
    // AddBigfile list and ".\Languages".
    void RegisterAdditionalArchives(const STRING& addBigfile);

    const STRING& GetLastError() const { return _lastError; }
    const ARRAY<STRING>& GetAccessProfiles() const { return _accessProfiles; }
    const ARRAY<STRING>& GetDepartments() const { return _departments; }

    u8 _alignDataContainers = 0;
    STRING _instanceFileFolder;
    STRING _mainArchiveFolder;
    u8 _mainArchiveFolderSwitch = 0;
    STRING _mainArchiveName;
    i32 _mainArchiveNameSwitch = 0;

private:
    DATABASE_SERVICE();

    STRING _lastError;
    ARRAY<STRING> _accessProfiles;
    ARRAY<STRING> _departments;
};
} // namespace KMT

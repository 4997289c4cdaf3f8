// BIGFILE: one archive of stored instances: its big-endian index (.idx) and dependency (.dep)
// tables, its numbered data files (.dat, .d01 ...) and the lookups over the index.
#pragma once

#include "core/array.h"
#include "core/string.h"
#include "core/types.h"
#include "kernel/io/memory_stream.h"

namespace KMT
{
class FILE_STREAM;

// Shared by the index, dependency and data-file headers.
constexpr char BIGFILE_SIGNATURE[12] = {'K', 'E', 'L', 'M', 'O', 'O', 'R', 'W', 'O', 'R', 'K', 'S'};
constexpr char BIGFILE_TAG[8] = {'T', 'A', 'B', 'I', 'N', 'D', 'E', 'X'};
constexpr u32 BIGFILE_VERSION = 18;
// Tables are read only for these versions; any version opens.
constexpr u32 BIGFILE_FIRST_READ_VERSION = 15;
constexpr u32 BIGFILE_LAST_READ_VERSION = 18;
// The index header: 100 bytes, 101 from version 18 on (the loose-file flag byte).
constexpr u32 BIGFILE_INDEX_FILLER_SIZE = 72;
constexpr u32 BIGFILE_INDEX_HEADER_SIZE = 101;
constexpr u32 BIGFILE_INDEX_HEADER_SIZE_BEFORE_18 = 100;
// The dependency and data-file header.
constexpr u32 BIGFILE_DATA_HEADER_SIZE = 24;
constexpr u32 BIGFILE_BUCKET_COUNT = 256;
// More distinct types than the class registry can number (banks below 21000, 500 run-time
// classes): a damaged table, refused before its 4 KiB tables exhaust memory.
constexpr u32 BIGFILE_MAX_TYPES = 32768;
// Stored sizes of the records in the tables.
constexpr u32 BIGFILE_STORED_ENTRY_SIZE = 20;
constexpr u32 BIGFILE_STORED_DEPENDENCY_SIZE = 20;

struct BIGFILE_INDEX_ENTRY
{
    u32 _instanceId;
    u32 _offset;
    u32 _size;
    // Carried to the readers unchanged.
    u32 _fourth;
    // Readers use the low byte.
    u32 _dataFile;
};
static_assert(sizeof(BIGFILE_INDEX_ENTRY) == 20);

struct BIGFILE_DEPENDENCY
{
    u32 _classId;
    u32 _instanceId;
    u32 _values[3];
};
static_assert(sizeof(BIGFILE_DEPENDENCY) == 20);

struct BIGFILE_INDEX_TABLE
{
    u32 _typeId = 0;
    // Bucket = instance id & 255; entries in the order read.
    ARRAY<BIGFILE_INDEX_ENTRY*> _buckets[BIGFILE_BUCKET_COUNT];
};
static_assert(sizeof(BIGFILE_INDEX_TABLE) == 4104);

struct BIGFILE_DEPENDENCY_LIST
{
    u32 _instanceId = 0;
    ARRAY<BIGFILE_DEPENDENCY> _dependencies;
};
static_assert(sizeof(BIGFILE_DEPENDENCY_LIST) == 24);

struct BIGFILE_DEPENDENCY_TABLE
{
    u32 _typeId = 0;
    ARRAY<BIGFILE_DEPENDENCY_LIST*> _buckets[BIGFILE_BUCKET_COUNT];

    // Replaces out with a copy of the instance's list when the table has one; otherwise out
    // is left as it was. False when there is no list.
    bool GetDependencies(u32 instanceId, ARRAY<BIGFILE_DEPENDENCY>& out) const;
};
static_assert(sizeof(BIGFILE_DEPENDENCY_TABLE) == 4104);

struct BIGFILE_INDEX_RECORD
{
    u32 _version = 0;
    ARRAY<BIGFILE_INDEX_TABLE*> _tables;
    FILE_STREAM* _stream = nullptr;
    u32 _firstTableOffset = 0;
    u8 _looseFiles = 0;
};

struct BIGFILE_DEPENDENCY_RECORD
{
    u32 _version = 0;
    FILE_STREAM* _stream = nullptr;
    u32 _firstTableOffset = 0;
    ARRAY<BIGFILE_DEPENDENCY_TABLE*> _tables;
};

// One numbered data file of an archive.
struct BIGFILE_DATA_FILE
{
    static constexpr u32 INITIAL_VALUE = 60;

    u32 _value = INITIAL_VALUE;
    FILE_STREAM* _stream = nullptr;

    // Opens the file for update and checks its header, or creates it with the header.
    bool Open(const char* path, bool share, u32 fileRoot);
    void Close(bool flush);
};
static_assert(sizeof(BIGFILE_DATA_FILE) == 16);

// Position of one index entry: valid when the table index and the bucket are not negative.
struct BIGFILE_CURSOR
{
    i32 _table = -1;
    i32 _index = -1;
    i32 _bucket = -1;

    bool IsValid() const { return _table >= 0 && _bucket >= 0; }
};

class BIGFILE
{
public:
    // Bounds the retries of OpenForUpdate.
    static constexpr u32 OPEN_FOR_UPDATE_ATTEMPTS = 3;

    // Appends the folder separator when missing and scans the data files; opens nothing.
    BIGFILE(const STRING& name, const STRING& folder, bool looseFiles, u32 fileRoot);
    BIGFILE(const BIGFILE&) = delete;
    BIGFILE& operator=(const BIGFILE&) = delete;
    ~BIGFILE();

    // Reads the index and dependency tables (creating missing files with their header). False
    // when the index cannot be opened or a table file is damaged (GetLastError says why);
    // damaged tables are not kept.
    bool Load();
    // Opens the index, the data files and the dependency file for update and keeps them open;
    // false, with everything closed, when the attempts run out.
    bool OpenForUpdate(bool share);
    void Close();
    void CloseIndex(bool flush);
    void CloseDataFiles(bool flush);
    void CloseDependencyFile(bool flush);

    bool OpenIndexFile(bool share, bool readOnly);
    bool OpenDependencyFile(bool share, bool readOnly);
    // False, with no table kept, when a count runs past the end of the file.
    bool ReadIndexEntries();
    bool ReadDependencies();

    bool Lookup(u32 typeId, i32 instanceId, BIGFILE_CURSOR& out) const;
    void NextEntry(BIGFILE_CURSOR& cursor) const;
    // The entry a valid cursor names; null otherwise.
    const BIGFILE_INDEX_ENTRY* GetEntry(const BIGFILE_CURSOR& cursor) const;
    i32 FindIndexTable(u32 typeId) const;
    i32 FindDependencyTable(u32 typeId) const;
    i32 FindInBucket(i32 table, u32 instanceId) const;
    u32 CountEntries() const;

    // Reads an entry's bytes from its data file, after checking the file's header and that the
    // entry lies inside the file. False with GetLastError set otherwise.
    bool ReadEntryData(const BIGFILE_INDEX_ENTRY& entry, ARRAY<u8>& out);

    static void GetIndexExtensions(ARRAY<STRING>& out);
    STRING GetIndexPath() const;
    STRING GetDependencyPath() const;

    // name.dat for 0, then name.d01 ... name.d99, name.d100 ...
    static STRING GetDataFileName(const STRING& name, u32 n);
    STRING GetDataFilePath(u32 n) const;
    void ScanDataFiles();
    bool OpenDataFile(u32 n, bool share);
    bool OpenAllDataFiles(bool share);

    const STRING& GetName() const { return _name; }
    const STRING& GetFolder() const { return _folder; }
    u32 GetFileRoot() const { return _fileRoot; }
    u32 GetLanguageMask() const { return _languageMask; }
    bool HasLooseFiles() const { return _looseFiles != 0; }
    u32 GetIndexVersion() const { return _index._version; }
    u32 GetDependencyVersion() const { return _dependency._version; }
    u32 GetDataFileCount() const { return _dataFiles.GetCount(); }
    const BIGFILE_DATA_FILE& GetDataFile(u32 n) const { return _dataFiles[n]; }
    u32 GetIndexTableCount() const { return _index._tables.GetCount(); }
    const BIGFILE_INDEX_TABLE& GetIndexTable(u32 n) const { return *_index._tables[n]; }
    u32 GetDependencyTableCount() const { return _dependency._tables.GetCount(); }
    const BIGFILE_DEPENDENCY_TABLE& GetDependencyTable(u32 n) const { return *_dependency._tables[n]; }
    FILE_STREAM* GetIndexStream() const { return _index._stream; }
    FILE_STREAM* GetDependencyStream() const { return _dependency._stream; }
    // Why the last open, load or read failed; empty when nothing failed.
    const STRING& GetLastError() const { return _lastError; }

private:
    // Opens (or creates) a table file and checks its header; shared by the index and the
    // dependency file.
    FILE_STREAM* OpenTableFile(const STRING& path, bool share, bool readOnly, bool index);
    void FreeIndexTables();
    void FreeDependencyTables();
    void SetError(const char* format, ...) KMT_PRINTF_FORMAT(2, 3);

    u32 _fileRoot = 0;
    // Created and destroyed with the archive.
    MEMORY_STREAM _streams[2];
    MEMORY_STREAM _smallStreams[2] = {MEMORY_STREAM(128u), MEMORY_STREAM(128u)};
    STRING _name;
    STRING _folder;
    u8 _looseFiles = 0;
    BIGFILE_INDEX_RECORD _index;
    BIGFILE_DEPENDENCY_RECORD _dependency;
    ARRAY<BIGFILE_DATA_FILE> _dataFiles;
    u32 _languageMask = 0;
    STRING _lastError;
};
} // namespace KMT

// BIGFILE: construction, table storage, the lookups and iteration over the index, and the paths.
#include "kernel/io/bigfile.h"

#include "core/mem.h"
#include "kernel/io/file_path.h"
#include "kernel/io/file_stream.h"
#include "kernel/settings.h"

#include <cstdarg>
#include <new>

namespace KMT
{
bool BIGFILE_DEPENDENCY_TABLE::GetDependencies(u32 instanceId, ARRAY<BIGFILE_DEPENDENCY>& out) const
{
    const ARRAY<BIGFILE_DEPENDENCY_LIST*>& bucket = _buckets[instanceId & (BIGFILE_BUCKET_COUNT - 1)];
    for (const BIGFILE_DEPENDENCY_LIST* list : bucket)
    {
        if (list->_instanceId == instanceId)
        {
            out.Assign(list->_dependencies);
            return true;
        }
    }
    return false;
}

BIGFILE::BIGFILE(const STRING& name, const STRING& folder, bool looseFiles, u32 fileRoot)
    : _fileRoot(fileRoot), _name(name), _folder(folder), _looseFiles(looseFiles ? 1 : 0)
{
    const i32 length = _folder.GetLength();
    if (length > 0 && !IsPathSeparator(_folder[length - 1]))
        _folder.AppendCString("\\");
    _index._looseFiles = _looseFiles;
    const SETTINGS* settings = SETTINGS::Get();
    _languageMask = settings != nullptr ? settings->GetLanguageMask() : 0;
    ScanDataFiles();
}

BIGFILE::~BIGFILE()
{
    CloseIndex(false);
    // Streams of a loose-file archive are never opened, but a flag changed by a header must not
    // leave any behind.
    for (BIGFILE_DATA_FILE& file : _dataFiles)
        file.Close(false);
    CloseDependencyFile(false);
    FreeIndexTables();
    FreeDependencyTables();
    _index._tables.Destroy();
    _dependency._tables.Destroy();
    _dataFiles.Destroy();
}

void BIGFILE::FreeIndexTables()
{
    for (BIGFILE_INDEX_TABLE* table : _index._tables)
    {
        for (ARRAY<BIGFILE_INDEX_ENTRY*>& bucket : table->_buckets)
        {
            for (BIGFILE_INDEX_ENTRY* entry : bucket)
                MEM::Free(entry);
        }
        table->~BIGFILE_INDEX_TABLE();
        MEM::Free(table);
    }
    _index._tables.Clear();
}

void BIGFILE::FreeDependencyTables()
{
    for (BIGFILE_DEPENDENCY_TABLE* table : _dependency._tables)
    {
        for (ARRAY<BIGFILE_DEPENDENCY_LIST*>& bucket : table->_buckets)
        {
            for (BIGFILE_DEPENDENCY_LIST* list : bucket)
            {
                list->~BIGFILE_DEPENDENCY_LIST();
                MEM::Free(list);
            }
        }
        table->~BIGFILE_DEPENDENCY_TABLE();
        MEM::Free(table);
    }
    _dependency._tables.Clear();
}

void BIGFILE::SetError(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    if (_lastError.FormatArguments(format, arguments) < 0)
        _lastError = "archive error";
    va_end(arguments);
}

void BIGFILE::CloseIndex(bool flush)
{
    if (_index._stream == nullptr)
        return;
    _index._stream->Close(flush);
    delete _index._stream;
    _index._stream = nullptr;
}

void BIGFILE::CloseDependencyFile(bool flush)
{
    if (_dependency._stream == nullptr)
        return;
    _dependency._stream->Close(flush);
    delete _dependency._stream;
    _dependency._stream = nullptr;
}

void BIGFILE::Close()
{
    CloseIndex(false);
    CloseDataFiles(false);
    CloseDependencyFile(false);
}

i32 BIGFILE::FindIndexTable(u32 typeId) const
{
    const u32 count = _index._tables.GetCount();
    for (u32 i = 0; i < count; ++i)
    {
        if (_index._tables[i]->_typeId == typeId)
            return static_cast<i32>(i);
    }
    return -1;
}

i32 BIGFILE::FindDependencyTable(u32 typeId) const
{
    const u32 count = _dependency._tables.GetCount();
    for (u32 i = 0; i < count; ++i)
    {
        if (_dependency._tables[i]->_typeId == typeId)
            return static_cast<i32>(i);
    }
    return -1;
}

i32 BIGFILE::FindInBucket(i32 table, u32 instanceId) const
{
    if (table < 0 || static_cast<u32>(table) >= _index._tables.GetCount())
        return -1;
    const ARRAY<BIGFILE_INDEX_ENTRY*>& bucket =
        _index._tables[static_cast<u32>(table)]->_buckets[instanceId & (BIGFILE_BUCKET_COUNT - 1)];
    const u32 count = bucket.GetCount();
    for (u32 i = 0; i < count; ++i)
    {
        if (bucket[i]->_instanceId == instanceId)
            return static_cast<i32>(i);
    }
    return -1;
}

u32 BIGFILE::CountEntries() const
{
    u32 total = 0;
    for (const BIGFILE_INDEX_TABLE* table : _index._tables)
    {
        for (const ARRAY<BIGFILE_INDEX_ENTRY*>& bucket : table->_buckets)
            total += bucket.GetCount();
    }
    return total;
}

bool BIGFILE::Lookup(u32 typeId, i32 instanceId, BIGFILE_CURSOR& out) const
{
    if (instanceId <= 0)
        return false;
    const u32 id = static_cast<u32>(instanceId);
    const i32 table = FindIndexTable(typeId);
    if (table < 0)
        return false;
    const i32 index = FindInBucket(table, id);
    if (index < 0)
        return false;
    out._table = table;
    out._index = index;
    out._bucket = static_cast<i32>(id & (BIGFILE_BUCKET_COUNT - 1));
    return true;
}

void BIGFILE::NextEntry(BIGFILE_CURSOR& cursor) const
{
    const u32 tableCount = _index._tables.GetCount();
    if (!cursor.IsValid())
    {
        if (tableCount == 0)
            return;
        cursor = BIGFILE_CURSOR{0, -1, 0};
    }
    u32 table = static_cast<u32>(cursor._table);
    u32 bucket = static_cast<u32>(cursor._bucket);
    if (table < tableCount && bucket < BIGFILE_BUCKET_COUNT)
    {
        const u32 next = static_cast<u32>(cursor._index + 1);
        if (cursor._index >= -1 && next < _index._tables[table]->_buckets[bucket].GetCount())
        {
            cursor._index = static_cast<i32>(next);
            return;
        }
        ++bucket;
        for (; table < tableCount; ++table, bucket = 0)
        {
            for (; bucket < BIGFILE_BUCKET_COUNT; ++bucket)
            {
                if (!_index._tables[table]->_buckets[bucket].IsEmpty())
                {
                    cursor = BIGFILE_CURSOR{static_cast<i32>(table), 0, static_cast<i32>(bucket)};
                    return;
                }
            }
        }
    }
    cursor = BIGFILE_CURSOR{-1, -1, -1};
}

const BIGFILE_INDEX_ENTRY* BIGFILE::GetEntry(const BIGFILE_CURSOR& cursor) const
{
    if (!cursor.IsValid() || cursor._index < 0)
        return nullptr;
    const u32 table = static_cast<u32>(cursor._table);
    const u32 bucket = static_cast<u32>(cursor._bucket);
    const u32 index = static_cast<u32>(cursor._index);
    if (table >= _index._tables.GetCount() || bucket >= BIGFILE_BUCKET_COUNT)
        return nullptr;
    const ARRAY<BIGFILE_INDEX_ENTRY*>& entries = _index._tables[table]->_buckets[bucket];
    return index < entries.GetCount() ? entries[index] : nullptr;
}

void BIGFILE::GetIndexExtensions(ARRAY<STRING>& out)
{
    out.Clear();
    out.PushBack(STRING(".idm"));
    out.PushBack(STRING(".sdat"));
    out.PushBack(STRING(".idx"));
    out.PushBack(STRING(".edat"));
}

STRING BIGFILE::GetIndexPath() const
{
    STRING path(_folder);
    path.Append(_name);
    path.AppendCString(".idx");
    return path;
}

STRING BIGFILE::GetDependencyPath() const
{
    STRING path(_folder);
    path.Append(_name);
    path.AppendCString(".dep");
    return path;
}
} // namespace KMT

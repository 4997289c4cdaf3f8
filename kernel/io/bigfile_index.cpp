// BIGFILE's table files: opening or creating the index and the dependency file, reading their
// big-endian tables with every stored count checked against the file, loading and updating.
#include "kernel/io/bigfile.h"

#include "core/mem.h"
#include "kernel/io/bigfile_internal.h"
#include "kernel/io/file.h"
#include "kernel/io/file_stream.h"
#include "kernel/provider.h"

#include <cstring>
#include <new>

namespace KMT
{
namespace
{
// Records decoded per raw read of a table.
constexpr u32 DECODE_BATCH = 256;

bool IsReadVersion(u32 version)
{
    return version >= BIGFILE_FIRST_READ_VERSION && version <= BIGFILE_LAST_READ_VERSION;
}

u32 BytesLeft(FILE_STREAM& stream, u32 size)
{
    const u32 position = stream.GetPosition();
    return position < size ? size - position : 0;
}

void DeleteStream(FILE_STREAM* stream)
{
    stream->Close(false);
    delete stream;
}

// The table of a type id, added at the end when absent; null when the archive names more types
// than any class registry holds. typeIds mirrors the tables' ids so that the search runs over
// contiguous words.
template <typename TABLE> TABLE* FindOrAddTable(ARRAY<TABLE*>& tables, ARRAY<u32>& typeIds, u32 typeId)
{
    const u32 count = typeIds.GetCount();
    const u32* ids = typeIds.GetData();
    for (u32 i = 0; i < count; ++i)
    {
        if (ids[i] == typeId)
            return tables[i];
    }
    if (count >= BIGFILE_MAX_TYPES)
        return nullptr;
    TABLE* table = new (MEM::Allocate(sizeof(TABLE))) TABLE();
    table->_typeId = typeId;
    tables.PushBack(table);
    typeIds.PushBack(typeId);
    return table;
}
} // namespace

FILE_STREAM* BIGFILE::OpenTableFile(const STRING& path, bool share, bool readOnly, bool index)
{
    const char* kind = index ? "index" : "dependency file";
    BIGFILE_SWAP_SCOPE swap;
    FILE_STREAM* stream = new FILE_STREAM();
    const u32 flags = share ? OPEN_FILE_SHARE : 0;
    if (FileExists(path.GetData(), _fileRoot))
    {
        if (!stream->Open(path.GetData(), readOnly ? FSM_READ : FSM_UPDATE, flags, _fileRoot))
        {
            SetError("archive %s \"%s\": cannot be opened", kind, path.GetData());
            delete stream;
            return nullptr;
        }
        const u32 size = stream->GetSize();
        char signature[sizeof(BIGFILE_SIGNATURE)] = {};
        char tag[sizeof(BIGFILE_TAG)] = {};
        stream->ReadRaw(signature, sizeof(signature));
        stream->ReadRaw(tag, sizeof(tag));
        u32 version = 0;
        stream->ReadU32(version);
        if (size < BIGFILE_DATA_HEADER_SIZE)
        {
            SetError("archive %s \"%s\": truncated header (%u bytes)", kind, path.GetData(), size);
            DeleteStream(stream);
            return nullptr;
        }
        if (std::memcmp(signature, BIGFILE_SIGNATURE, sizeof(signature)) != 0 ||
            std::memcmp(tag, BIGFILE_TAG, sizeof(tag)) != 0)
        {
            SetError("archive %s \"%s\": wrong signature or tag", kind, path.GetData());
            DeleteStream(stream);
            return nullptr;
        }
        if (!index)
        {
            _dependency._version = version;
            _dependency._firstTableOffset = stream->GetPosition();
            return stream;
        }
        const u32 headerSize =
            version >= 18 ? BIGFILE_INDEX_HEADER_SIZE : BIGFILE_INDEX_HEADER_SIZE_BEFORE_18;
        if (size < headerSize)
        {
            SetError("archive index \"%s\": truncated header (%u of %u bytes)", path.GetData(), size,
                     headerSize);
            DeleteStream(stream);
            return nullptr;
        }
        _index._version = version;
        stream->ReadU32(_languageMask);
        u8 filler[BIGFILE_INDEX_FILLER_SIZE];
        stream->ReadRaw(filler, sizeof(filler));
        u8 loose = 0;
        if (version >= 18)
            stream->ReadU8(loose);
        _looseFiles = loose;
        _index._looseFiles = loose;
        _index._firstTableOffset = stream->GetPosition();
        return stream;
    }

    // A missing table file is made with its header only.
    FILE_STREAM creator;
    const bool created = creator.Open(path.GetData(), FSM_CREATE, flags, _fileRoot);
    creator.Close(true);
    if (!created || !stream->Open(path.GetData(), FSM_UPDATE, flags, _fileRoot))
    {
        SetError("archive %s \"%s\": cannot be created", kind, path.GetData());
        delete stream;
        return nullptr;
    }
    stream->WriteRaw(BIGFILE_SIGNATURE, sizeof(BIGFILE_SIGNATURE));
    stream->WriteRaw(BIGFILE_TAG, sizeof(BIGFILE_TAG));
    stream->WriteU32(BIGFILE_VERSION);
    if (index)
    {
        _index._version = BIGFILE_VERSION;
        stream->WriteU32(_languageMask);
        const u8 filler[BIGFILE_INDEX_FILLER_SIZE] = {};
        stream->WriteRaw(filler, sizeof(filler));
        stream->WriteU8(_looseFiles);
        _index._looseFiles = _looseFiles;
        _index._firstTableOffset = stream->GetPosition();
    }
    else
    {
        _dependency._version = BIGFILE_VERSION;
        _dependency._firstTableOffset = stream->GetPosition();
    }
    stream->FlushWindow();
    stream->FillWindow();
    if (stream->HasError())
    {
        SetError("archive %s \"%s\": its header cannot be written", kind, path.GetData());
        DeleteStream(stream);
        return nullptr;
    }
    return stream;
}

bool BIGFILE::OpenIndexFile(bool share, bool readOnly)
{
    CloseIndex(false);
    _index._stream = OpenTableFile(GetIndexPath(), share, readOnly, true);
    return _index._stream != nullptr;
}

bool BIGFILE::OpenDependencyFile(bool share, bool readOnly)
{
    CloseDependencyFile(false);
    _dependency._stream = OpenTableFile(GetDependencyPath(), share, readOnly, false);
    return _dependency._stream != nullptr;
}

bool BIGFILE::ReadIndexEntries()
{
    FreeIndexTables();
    FILE_STREAM* stream = _index._stream;
    if (stream == nullptr)
    {
        SetError("archive index \"%s\": not open", GetIndexPath().GetData());
        return false;
    }
    BIGFILE_SWAP_SCOPE swapScope;
    const bool swap = ENDIAN::IsSwapping() != 0;
    const u32 size = stream->GetSize();
    if (_index._firstTableOffset >= size)
        return true;
    stream->Seek(_index._firstTableOffset);
    const STRING path = GetIndexPath();
    if (BytesLeft(*stream, size) < 4)
    {
        SetError("archive index \"%s\": truncated type count", path.GetData());
        return false;
    }
    u32 typeCount = 0;
    stream->ReadU32(typeCount);
    if (static_cast<u64>(typeCount) * 8 > BytesLeft(*stream, size))
    {
        SetError("archive index \"%s\": type count %u runs past the end of the file", path.GetData(),
                 typeCount);
        return false;
    }
    u8 batch[DECODE_BATCH * BIGFILE_STORED_ENTRY_SIZE];
    ARRAY<u32> typeIds;
    for (u32 type = 0; type < typeCount; ++type)
    {
        u32 typeId = 0;
        u32 entryCount = 0;
        if (BytesLeft(*stream, size) < 8)
        {
            SetError("archive index \"%s\": truncated at type %u of %u", path.GetData(), type, typeCount);
            FreeIndexTables();
            return false;
        }
        stream->ReadU32(typeId);
        stream->ReadU32(entryCount);
        if (static_cast<u64>(entryCount) * BIGFILE_STORED_ENTRY_SIZE > BytesLeft(*stream, size))
        {
            SetError("archive index \"%s\": type %u: entry count %u runs past the end of the file",
                     path.GetData(), typeId, entryCount);
            FreeIndexTables();
            return false;
        }
        BIGFILE_INDEX_TABLE* table = FindOrAddTable(_index._tables, typeIds, typeId);
        if (table == nullptr)
        {
            SetError("archive index \"%s\": more than %u types", path.GetData(), BIGFILE_MAX_TYPES);
            FreeIndexTables();
            return false;
        }
        for (u32 done = 0; done < entryCount;)
        {
            const u32 n = entryCount - done < DECODE_BATCH ? entryCount - done : DECODE_BATCH;
            const u32 bytes = n * BIGFILE_STORED_ENTRY_SIZE;
            if (stream->ReadAvailable(batch, bytes) != bytes)
            {
                SetError("archive index \"%s\": read failed in type %u", path.GetData(), typeId);
                FreeIndexTables();
                return false;
            }
            for (u32 i = 0; i < n; ++i)
            {
                const u8* record = batch + i * BIGFILE_STORED_ENTRY_SIZE;
                const u32 instanceId = DecodeBigfileWord(record, swap);
                if (instanceId == 0)
                    continue;
                BIGFILE_INDEX_ENTRY* entry =
                    static_cast<BIGFILE_INDEX_ENTRY*>(MEM::Allocate(sizeof(BIGFILE_INDEX_ENTRY)));
                entry->_instanceId = instanceId;
                entry->_offset = DecodeBigfileWord(record + 4, swap);
                entry->_size = DecodeBigfileWord(record + 8, swap);
                entry->_fourth = DecodeBigfileWord(record + 12, swap);
                entry->_dataFile = DecodeBigfileWord(record + 16, swap);
                table->_buckets[instanceId & (BIGFILE_BUCKET_COUNT - 1)].PushBack(entry);
            }
            done += n;
        }
    }
    return true;
}

bool BIGFILE::ReadDependencies()
{
    FreeDependencyTables();
    FILE_STREAM* stream = _dependency._stream;
    if (stream == nullptr)
    {
        SetError("archive dependency file \"%s\": not open", GetDependencyPath().GetData());
        return false;
    }
    BIGFILE_SWAP_SCOPE swapScope;
    const bool swap = ENDIAN::IsSwapping() != 0;
    const u32 size = stream->GetSize();
    if (_dependency._firstTableOffset >= size)
        return true;
    stream->Seek(_dependency._firstTableOffset);
    const STRING path = GetDependencyPath();
    if (BytesLeft(*stream, size) < 4)
    {
        SetError("archive dependency file \"%s\": truncated type count", path.GetData());
        return false;
    }
    u32 typeCount = 0;
    stream->ReadU32(typeCount);
    if (static_cast<u64>(typeCount) * 8 > BytesLeft(*stream, size))
    {
        SetError("archive dependency file \"%s\": type count %u runs past the end of the file",
                 path.GetData(), typeCount);
        return false;
    }
    PROVIDER* provider = PROVIDER::Get();
    u8 batch[DECODE_BATCH * BIGFILE_STORED_DEPENDENCY_SIZE];
    ARRAY<u32> typeIds;
    for (u32 type = 0; type < typeCount; ++type)
    {
        u32 typeId = 0;
        u32 entryCount = 0;
        if (BytesLeft(*stream, size) < 8)
        {
            SetError("archive dependency file \"%s\": truncated at type %u of %u", path.GetData(), type,
                     typeCount);
            FreeDependencyTables();
            return false;
        }
        stream->ReadU32(typeId);
        stream->ReadU32(entryCount);
        if (static_cast<u64>(entryCount) * 8 > BytesLeft(*stream, size))
        {
            SetError("archive dependency file \"%s\": type %u: entry count %u runs past the end of the file",
                     path.GetData(), typeId, entryCount);
            FreeDependencyTables();
            return false;
        }
        const bool catalog = provider != nullptr && provider->IsCatalogClass(typeId);
        BIGFILE_DEPENDENCY_TABLE* table = nullptr;
        for (u32 entry = 0; entry < entryCount; ++entry)
        {
            u32 instanceId = 0;
            u32 count = 0;
            if (BytesLeft(*stream, size) < 8)
            {
                SetError("archive dependency file \"%s\": type %u truncated at entry %u", path.GetData(),
                         typeId, entry);
                FreeDependencyTables();
                return false;
            }
            stream->ReadU32(instanceId);
            stream->ReadU32(count);
            const u64 listBytes = static_cast<u64>(count) * BIGFILE_STORED_DEPENDENCY_SIZE;
            if (listBytes > BytesLeft(*stream, size))
            {
                SetError(
                    "archive dependency file \"%s\": type %u, instance %u: dependency count %u runs past the "
                    "end of the file",
                    path.GetData(), typeId, instanceId, count);
                FreeDependencyTables();
                return false;
            }
            if (!catalog || instanceId == 0)
            {
                // Read through rather than seek: a seek reloads the stream's window every time.
                u32 left = static_cast<u32>(listBytes);
                while (left > 0)
                {
                    const u32 n = left < sizeof(batch) ? left : static_cast<u32>(sizeof(batch));
                    if (stream->ReadAvailable(batch, n) != n)
                        break;
                    left -= n;
                }
                if (left != 0)
                {
                    SetError("archive dependency file \"%s\": read failed in type %u", path.GetData(),
                             typeId);
                    FreeDependencyTables();
                    return false;
                }
                continue;
            }
            if (table == nullptr)
                table = FindOrAddTable(_dependency._tables, typeIds, typeId);
            if (table == nullptr)
            {
                SetError("archive dependency file \"%s\": more than %u types", path.GetData(),
                         BIGFILE_MAX_TYPES);
                FreeDependencyTables();
                return false;
            }
            BIGFILE_DEPENDENCY_LIST* list =
                new (MEM::Allocate(sizeof(BIGFILE_DEPENDENCY_LIST))) BIGFILE_DEPENDENCY_LIST();
            list->_instanceId = instanceId;
            list->_dependencies.Reserve(count);
            for (u32 done = 0; done < count;)
            {
                const u32 n = count - done < DECODE_BATCH ? count - done : DECODE_BATCH;
                const u32 bytes = n * BIGFILE_STORED_DEPENDENCY_SIZE;
                if (stream->ReadAvailable(batch, bytes) != bytes)
                {
                    list->~BIGFILE_DEPENDENCY_LIST();
                    MEM::Free(list);
                    SetError("archive dependency file \"%s\": read failed in type %u", path.GetData(),
                             typeId);
                    FreeDependencyTables();
                    return false;
                }
                for (u32 i = 0; i < n; ++i)
                {
                    const u8* record = batch + i * BIGFILE_STORED_DEPENDENCY_SIZE;
                    BIGFILE_DEPENDENCY dependency;
                    dependency._classId = DecodeBigfileWord(record, swap);
                    dependency._instanceId = DecodeBigfileWord(record + 4, swap);
                    for (u32 v = 0; v < 3; ++v)
                        dependency._values[v] = DecodeBigfileWord(record + 8 + 4 * v, swap);
                    list->_dependencies.PushBack(dependency);
                }
                done += n;
            }
            table->_buckets[instanceId & (BIGFILE_BUCKET_COUNT - 1)].PushBack(list);
        }
    }
    return true;
}

bool BIGFILE::Load()
{
    _lastError = "";
    if (!OpenIndexFile(true, true))
        return false;
    bool ok = true;
    if (IsReadVersion(_index._version))
        ok = ReadIndexEntries();
    CloseIndex(true);
    if (!ok)
        return false;
    // A dependency file that does not open (damaged header) leaves the dependencies unread.
    if (OpenDependencyFile(true, true))
    {
        if (IsReadVersion(_dependency._version))
            ok = ReadDependencies();
        CloseDependencyFile(true);
        if (!ok)
        {
            // Refuse the archive whole rather than serve an index without its dependencies.
            FreeIndexTables();
            return false;
        }
    }
    return true;
}

bool BIGFILE::OpenForUpdate(bool share)
{
    _lastError = "";
    for (u32 attempt = 0; attempt < OPEN_FOR_UPDATE_ATTEMPTS; ++attempt)
    {
        if (!OpenIndexFile(share, false))
            continue;
        if (_looseFiles == 0 && !OpenAllDataFiles(share))
        {
            CloseIndex(true);
            CloseDataFiles(true);
            continue;
        }
        if (!OpenDependencyFile(share, false))
        {
            CloseIndex(true);
            CloseDataFiles(true);
            continue;
        }
        return true;
    }
    return false;
}
} // namespace KMT

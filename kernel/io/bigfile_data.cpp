// BIGFILE's numbered data files: names, the scan, opening for update with the header check, and
// reading one entry's bytes with its offset and size checked against the file.
#include "kernel/io/bigfile.h"

#include "kernel/io/bigfile_internal.h"
#include "kernel/io/file.h"
#include "kernel/io/file_stream.h"

#include <cstring>

namespace KMT
{
namespace
{
bool HeaderMatches(const u8* header)
{
    return std::memcmp(header, BIGFILE_SIGNATURE, sizeof(BIGFILE_SIGNATURE)) == 0 &&
           std::memcmp(header + sizeof(BIGFILE_SIGNATURE), BIGFILE_TAG, sizeof(BIGFILE_TAG)) == 0;
}
} // namespace

void BIGFILE_DATA_FILE::Close(bool flush)
{
    if (_stream == nullptr)
        return;
    _stream->Close(flush);
    delete _stream;
    _stream = nullptr;
}

bool BIGFILE_DATA_FILE::Open(const char* path, bool share, u32 fileRoot)
{
    // A stream left by an earlier attempt would leak.
    Close(true);
    BIGFILE_SWAP_SCOPE swap;
    const u32 flags = share ? OPEN_FILE_SHARE : 0;
    FILE_STREAM* stream = new FILE_STREAM();
    if (FileExists(path, FILE_ROOT_AS_GIVEN))
    {
        if (!stream->Open(path, FSM_UPDATE, flags, fileRoot))
        {
            delete stream;
            return false;
        }
        stream->Seek(0);
        u8 header[sizeof(BIGFILE_SIGNATURE) + sizeof(BIGFILE_TAG)] = {};
        u32 version = 0;
        const u32 got = stream->ReadAvailable(header, sizeof(header));
        stream->ReadU32(version);
        if (got != sizeof(header) || stream->GetSize() < BIGFILE_DATA_HEADER_SIZE || !HeaderMatches(header))
        {
            stream->Close(false);
            delete stream;
            return false;
        }
        _stream = stream;
        return true;
    }
    FILE_STREAM creator;
    const bool created = creator.Open(path, FSM_CREATE, flags, fileRoot);
    creator.Close(true);
    if (!created || !stream->Open(path, FSM_UPDATE, flags, fileRoot))
    {
        delete stream;
        return false;
    }
    stream->WriteRaw(BIGFILE_SIGNATURE, sizeof(BIGFILE_SIGNATURE));
    stream->WriteRaw(BIGFILE_TAG, sizeof(BIGFILE_TAG));
    stream->WriteU32(BIGFILE_VERSION);
    stream->FlushWindow();
    stream->FillWindow();
    if (stream->HasError())
    {
        stream->Close(false);
        delete stream;
        return false;
    }
    _stream = stream;
    return true;
}

STRING BIGFILE::GetDataFileName(const STRING& name, u32 n)
{
    STRING first = STRING::ConcatCString(name, ".dat");
    if (n == 0)
        return first;
    const STRING stem = first.RemoveRight(2);
    STRING result;
    result.Format("%s%.2u", stem.GetData(), n);
    return result;
}

STRING BIGFILE::GetDataFilePath(u32 n) const
{
    return STRING::Concat(_folder, GetDataFileName(_name, n));
}

void BIGFILE::ScanDataFiles()
{
    for (BIGFILE_DATA_FILE& file : _dataFiles)
        file.Close(false);
    _dataFiles.Clear();
    _dataFiles.PushBack(BIGFILE_DATA_FILE());
    // Stops at the first missing number: a gap hides the files after it.
    for (u32 n = 1; n != 0 && FileExists(GetDataFilePath(n).GetData(), _fileRoot); ++n)
        _dataFiles.PushBack(BIGFILE_DATA_FILE());
}

bool BIGFILE::OpenDataFile(u32 n, bool share)
{
    if (n >= _dataFiles.GetCount())
        return false;
    const STRING path = GetDataFilePath(n);
    if (!_dataFiles[n].Open(path.GetData(), share, _fileRoot))
    {
        SetError("archive data file \"%s\": cannot be opened, or its header is damaged", path.GetData());
        return false;
    }
    return true;
}

bool BIGFILE::OpenAllDataFiles(bool share)
{
    bool ok = true;
    const u32 count = _dataFiles.GetCount();
    for (u32 n = 0; n < count; ++n)
    {
        if (!OpenDataFile(n, share))
            ok = false;
    }
    return ok;
}

void BIGFILE::CloseDataFiles(bool flush)
{
    if (_looseFiles != 0)
        return;
    for (BIGFILE_DATA_FILE& file : _dataFiles)
        file.Close(flush);
}

bool BIGFILE::ReadEntryData(const BIGFILE_INDEX_ENTRY& entry, ARRAY<u8>& out)
{
    if (_looseFiles != 0)
    {
        SetError("archive \"%s\": instances are kept in loose files, not in data files",
                 GetIndexPath().GetData());
        return false;
    }
    const u32 n = entry._dataFile & 0xFF;
    if (n >= _dataFiles.GetCount())
    {
        SetError("archive \"%s\": instance %u names data file %u of %u", GetIndexPath().GetData(),
                 entry._instanceId, n, _dataFiles.GetCount());
        return false;
    }
    const STRING path = GetDataFilePath(n);
    i32 error = 0;
    FILE* file = OpenFile(path.GetData(), FM_READ, &error, OPEN_FILE_SHARE, _fileRoot);
    if (file == nullptr)
    {
        SetError("archive data file \"%s\": cannot be opened", path.GetData());
        return false;
    }
    const u32 fileSize = file->GetSize();
    u8 header[BIGFILE_DATA_HEADER_SIZE] = {};
    u32 got = 0;
    bool ok = false;
    if (fileSize < BIGFILE_DATA_HEADER_SIZE || !file->ReadAtOnce(header, 0, sizeof(header), &got, true) ||
        got != sizeof(header) || !HeaderMatches(header))
        SetError("archive data file \"%s\": truncated or damaged header", path.GetData());
    else if (entry._offset < BIGFILE_DATA_HEADER_SIZE ||
             static_cast<u64>(entry._offset) + entry._size > static_cast<u64>(fileSize))
        SetError(
            "archive data file \"%s\": instance %u at offset %u, size %u lies outside the file (%u bytes)",
            path.GetData(), entry._instanceId, entry._offset, entry._size, fileSize);
    else
    {
        out.Resize(entry._size);
        u32 done = 0;
        // Each pass delivers at least one byte or ends the loop.
        while (done < entry._size)
        {
            u32 count = 0;
            if (!file->ReadAtOnce(out.GetData() + done, entry._offset + done, entry._size - done, &count,
                                  true) ||
                count == 0)
                break;
            done += count;
        }
        ok = done == entry._size;
        if (!ok)
            SetError("archive data file \"%s\": read of instance %u failed", path.GetData(),
                     entry._instanceId);
    }
    if (!ok)
        out.Clear();
    CloseFile(file);
    return ok;
}
} // namespace KMT

// FILE over the platform file layer, the free file functions and FILES_MANAGER_ABC.
#include "kernel/io/file.h"

#include "core/array.h"
#include "core/chunk_stream.h"
#include "core/manager_registry.h"
#include "core/mem.h"
#include "kernel/io/file_path.h"

#include <cstring>
#include <new>

namespace KMT
{
namespace
{
class FILE_LOCK
{
public:
    explicit FILE_LOCK(SPIN_LOCK& lock) : _lock(lock) { _lock.Lock(); }
    ~FILE_LOCK() { _lock.Unlock(); }
    FILE_LOCK(const FILE_LOCK&) = delete;
    FILE_LOCK& operator=(const FILE_LOCK&) = delete;

private:
    SPIN_LOCK& _lock;
};

// The path joined to the root's folder, when the root has one.
STRING JoinToRoot(u32 fileRoot, const char* path)
{
    STRING folder = GetKnownFolderPath(fileRoot);
    if (folder.IsEmpty())
        return STRING(path);
    folder.AppendCString("\\");
    folder.AppendCString(path);
    return folder;
}

bool HasWildcard(const char* text)
{
    for (; *text != 0; ++text)
    {
        if (*text == '*' || *text == '?')
            return true;
    }
    return false;
}

void AppendFoundName(void* context, const char* name)
{
    static_cast<ARRAY<STRING>*>(context)->PushBack(STRING(name));
}
} // namespace

FILES_MANAGER_ABC* FILES_MANAGER_ABC::s_instance = nullptr;

FILES_MANAGER_ABC* FILES_MANAGER_ABC::Create()
{
    if (s_instance != nullptr)
        return s_instance;
    FILES_MANAGER_ABC* manager = new (MEM::Allocate(sizeof(FILES_MANAGER_ABC))) FILES_MANAGER_ABC();
    manager->_ready = 1;
    s_instance = manager;
    // A full registry does not stop the manager from existing.
    RegisterManager("FILES_MANAGER_ABC", manager);
    return manager;
}

STRING GetKnownFolderPath(u32 fileRoot)
{
    if (fileRoot != FILE_ROOT_SAVED_GAMES)
        return STRING();
    char buffer[4096];
    const u32 length = SystemGetUserDataFolder(buffer, sizeof(buffer));
    return STRING(buffer, static_cast<i32>(length));
}

FILE::FILE(u32 fileRoot) : _fileRoot(fileRoot)
{
    _overlapped = static_cast<FILE_OVERLAPPED*>(MEM::Allocate(sizeof(FILE_OVERLAPPED)));
    *_overlapped = FILE_OVERLAPPED{};
}

FILE::~FILE()
{
    if (_handle != SYSTEM_FILE_NONE)
        SystemCloseFile(_handle);
    MEM::Free(_overlapped);
}

bool FILE::LessThan(const FILE& other) const
{
    return _handle < other._handle;
}

bool FILE::Equals(const FILE& other) const
{
    return _handle == other._handle;
}

STRING FILE::GetPath() const
{
    return _path;
}

bool FILE::IsComplete() const
{
    return _overlapped->_status != FILE_OVERLAPPED::STATUS_PENDING;
}

STRING FILE::GetRootFolder() const
{
    return GetKnownFolderPath(_fileRoot);
}

bool FILE::OpenStoredPath(u32 mode, bool /*share*/)
{
    // POSIX has no share modes: other openers are never locked out.
    u32 access = SFA_READ;
    u32 creation = SFC_OPEN_EXISTING;
    switch (mode)
    {
    case FM_CREATE_WRITE:
        access = SFA_WRITE;
        creation = SFC_CREATE_ALWAYS;
        break;
    case FM_UPDATE:
        access = SFA_READ | SFA_WRITE;
        break;
    case FM_CREATE_READ_WRITE:
        access = SFA_READ | SFA_WRITE;
        creation = SFC_CREATE_ALWAYS;
        break;
    default:
        break;
    }
    _flags |= FLAG_OPEN;
    _mode = mode;
    _handle = SystemOpenFile(_path.GetData(), access, creation);
    if (_handle == SYSTEM_FILE_NONE)
    {
        _flags &= ~FLAG_OPEN;
        return false;
    }
    _size = static_cast<u32>(SystemGetFileSize(_handle));
    _position = 0;
    _overlapped->_status = 0;
    return true;
}

bool FILE::Open(const char* path, u32 mode, bool share)
{
    FILE_LOCK lock(_lock);
    if (IsOpen())
        return false;
    _path = JoinToRoot(_fileRoot, path);
    return OpenStoredPath(mode, share);
}

bool FILE::Close()
{
    FILE_LOCK lock(_lock);
    if (!IsOpen() || _handle == SYSTEM_FILE_NONE)
        return false;
    const bool closed = SystemCloseFile(_handle);
    _handle = SYSTEM_FILE_NONE;
    if (closed)
        _flags &= ~FLAG_OPEN;
    return closed;
}

bool FILE::Reopen(u32 mode)
{
    FILE_LOCK lock(_lock);
    if (_handle != SYSTEM_FILE_NONE)
        SystemCloseFile(_handle);
    _handle = SYSTEM_FILE_NONE;
    _flags &= ~FLAG_OPEN;
    return OpenStoredPath(mode, false);
}

bool FILE::Exists(const char* path)
{
    STRING name(path);
    const STRING folder = GetRootFolder();
    if (!folder.IsEmpty() && std::strncmp(path, folder.GetData(), static_cast<u32>(folder.GetLength())) != 0)
        name = JoinToRoot(_fileRoot, path);
    if (HasWildcard(name.GetData()))
        return SystemListEntries(name.GetData(), nullptr, nullptr) > 0;
    return SystemPathExists(name.GetData());
}

bool FILE::IsReadOnly(const char* path)
{
    SYSTEM_FILE_STAT stat;
    if (!SystemStat(path, &stat))
        return false;
    return !stat._ownerWritable;
}

bool FILE::Flush()
{
    FILE_LOCK lock(_lock);
    return SystemFlushFile(_handle);
}

bool FILE::Seek(u32 origin, i32 offset)
{
    FILE_LOCK lock(_lock);
    if (origin == 0)
        _position = static_cast<u32>(offset);
    else if (origin == 1)
        _position += static_cast<u32>(offset);
    else
        _position = _size + static_cast<u32>(offset);
    return true;
}

bool FILE::ReadAttempts(void* buffer, u32 offset, u32 size, u32* count)
{
    bool result = false;
    u32 transferred = 0;
    for (u32 attempt = 0; attempt < READ_ATTEMPTS; ++attempt)
    {
        _overlapped->_offset = offset;
        _overlapped->_offsetHigh = 0;
        Seek(0, static_cast<i32>(offset));
        transferred = 0;
        const SYSTEM_IO_RESULT io = SystemReadAt(_handle, buffer, size, offset, &transferred);
        _overlapped->_transferred = transferred;
        _overlapped->_status = 0;
        if (io == SIO_OK && transferred > 0)
        {
            result = true;
            break;
        }
        if (io == SIO_END_OF_FILE || (io == SIO_OK && transferred == 0))
        {
            // The end of the file: what was read so far is the answer; retrying changes nothing.
            result = true;
            break;
        }
        if (io == SIO_NO_RESOURCES)
        {
            result = false;
            break;
        }
        // Any other error is an unsuccessful attempt, never a success.
        result = false;
    }
    if (count != nullptr)
        *count = transferred;
    return result;
}

bool FILE::ReadAt(void* buffer, u32 offset, u32 size, bool wait)
{
    if (size == 0)
        return true;
    FILE_LOCK lock(_lock);
    if (_handle == SYSTEM_FILE_NONE)
        return false;
    if (size <= READ_PIECE_SIZE || !wait)
        return ReadAttempts(buffer, offset, size, nullptr);
    bool result = true;
    for (u32 done = 0; done < size;)
    {
        const u32 piece = size - done < READ_PIECE_SIZE ? size - done : READ_PIECE_SIZE;
        if (!ReadAttempts(static_cast<u8*>(buffer) + done, offset + done, piece, nullptr))
            result = false;
        done += piece;
    }
    return result;
}

bool FILE::ReadAtOnce(void* buffer, u32 offset, u32 size, u32* count, bool /*wait*/)
{
    FILE_LOCK lock(_lock);
    if (count != nullptr)
        *count = 0;
    if (_handle == SYSTEM_FILE_NONE)
        return false;
    return ReadAttempts(buffer, offset, size, count);
}

bool FILE::WriteAt(const void* buffer, u32 offset, u32 size, bool /*wait*/)
{
    FILE_LOCK lock(_lock);
    if (_handle == SYSTEM_FILE_NONE)
        return false;
    _overlapped->_offset = offset;
    _overlapped->_offsetHigh = 0;
    _overlapped->_status = 1;
    Seek(0, static_cast<i32>(offset));
    u32 written = 0;
    const SYSTEM_IO_RESULT io = SystemWriteAt(_handle, buffer, size, offset, &written);
    _overlapped->_transferred = written;
    _overlapped->_status = 0;
    if (io != SIO_OK || written != size)
        return false;
    _position += written;
    // The recorded size follows the end of the data rather than counting overwritten bytes twice.
    if (_position > _size)
        _size = _position;
    return true;
}

bool FILE::WriteAtSync(const void* buffer, u32 offset, u32 size, u32* count)
{
    FILE_LOCK lock(_lock);
    if (count != nullptr)
        *count = 0;
    if (_handle == SYSTEM_FILE_NONE)
        return false;
    Seek(0, static_cast<i32>(offset));
    u32 written = 0;
    const SYSTEM_IO_RESULT io = SystemWriteAt(_handle, buffer, size, offset, &written);
    if (count != nullptr)
        *count = written;
    return io == SIO_OK && written == size;
}

bool FILE::Delete(const char* path)
{
    return SystemRemoveFile(path);
}

bool FILE::CancelIo()
{
    // Transfers are blocking: nothing is ever left pending to cancel.
    FILE_LOCK lock(_lock);
    return _handle != SYSTEM_FILE_NONE;
}

bool FILE::WriteFromChunkStream(CHUNK_STREAM& stream, u32 size)
{
    u8* buffer = static_cast<u8*>(MEM::Allocate(CHUNK_COPY_SIZE));
    bool result = true;
    u32 offset = 0;
    while (size > 0)
    {
        const u32 piece = size > CHUNK_COPY_SIZE ? CHUNK_COPY_SIZE : size;
        stream.Read(buffer, piece);
        if (!WriteAt(buffer, offset, piece, true))
            result = false;
        offset += piece;
        size -= piece;
    }
    MEM::Free(buffer);
    return result;
}

void FILE::SetPath(const char* path)
{
    _path = path;
}

FILE* OpenFile(const char* path, u32 mode, i32* error, u32 flags, u32 fileRoot)
{
    if (error != nullptr)
        *error = 0;
    FILE* file = new (MEM::Allocate(sizeof(FILE))) FILE(fileRoot);
    if (!file->Open(path, mode, flags == OPEN_FILE_SHARE))
    {
        if (error != nullptr)
            *error = -3;
        file->~FILE();
        MEM::Free(file);
        return nullptr;
    }
    if (flags == OPEN_FILE_WAIT)
    {
        while (!file->IsComplete())
        {
        }
    }
    return file;
}

i32 CloseFile(FILE* file)
{
    if (file == nullptr)
        return -4;
    while (!file->IsComplete())
    {
    }
    const bool closed = file->Close();
    file->~FILE();
    MEM::Free(file);
    return closed ? 0 : -4;
}

bool FileExists(const char* path, u32 fileRoot)
{
    FILE file(fileRoot);
    return file.Exists(path);
}

i32 RemoveFile(const char* path)
{
    FILE file(FILE_ROOT_AS_GIVEN);
    if (file.Exists(path) && file.Delete(path))
        return 0;
    return -1;
}

bool CopyFileChecked(const char* source, const char* destination)
{
    if (!SystemPathExists(source))
        return false;
    return SystemCopyFile(source, destination);
}

bool DirectoryExists(const char* path, u32 fileRoot)
{
    return SystemIsDirectory(JoinToRoot(fileRoot, path).GetData());
}

bool CreateDirectoryPath(const char* path, u32 fileRoot)
{
    STRING joined = JoinToRoot(fileRoot, path);
    if (joined.IsEmpty())
        return true;
    char* text = joined.RawData();
    i32 length = joined.GetLength();
    for (i32 i = 0; i < length; ++i)
    {
        if (text[i] == '/')
            text[i] = '\\';
    }
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    i32 start = 0;
    while (start < length && isBlank(text[start]))
        ++start;
    while (length > start && isBlank(text[length - 1]))
        --length;

    STRING accumulated;
    if (length - start >= 2 && text[start] == '\\' && text[start + 1] == '\\')
    {
        // A server path: "\\server\" is the fixed start.
        i32 end = start + 2;
        while (end < length && text[end] != '\\')
            ++end;
        if (end < length)
            ++end;
        accumulated.AppendBuffer(text + start, end - start);
        start = end;
    }

    bool result = true;
    i32 pieceStart = start;
    for (i32 i = start; i <= length; ++i)
    {
        if (i < length && text[i] != '\\')
            continue;
        const i32 pieceLength = i - pieceStart;
        accumulated.AppendBuffer(text + pieceStart, pieceLength);
        accumulated.AppendCString("\\");
        bool drive = false;
        for (i32 k = pieceStart; k < i; ++k)
            drive = drive || text[k] == ':';
        if (!drive && pieceLength > 0 && !SystemIsDirectory(accumulated.GetData()))
        {
            if (!SystemMakeDirectory(accumulated.GetData()))
                result = false;
        }
        pieceStart = i + 1;
    }
    return result;
}

u32 FindFiles(const char* pattern, ARRAY<STRING>* out)
{
    return SystemListEntries(pattern, out != nullptr ? AppendFoundName : nullptr, out);
}

bool FindFilesInFolder(u32 fileRoot, const char* folder, ARRAY<STRING>& out)
{
    STRING pattern = JoinToRoot(fileRoot, folder);
    pattern.AppendCString("\\*");
    FindFiles(pattern.GetData(), &out);
    return true;
}

bool GetFileStat(u32 fileRoot, const char* path, FILE_STAT& out)
{
    SYSTEM_FILE_STAT stat;
    if (!SystemStat(JoinToRoot(fileRoot, path).GetData(), &stat))
        return false;
    out._size = stat._size;
    out._accessTime = stat._accessTime;
    out._modificationTime = stat._modificationTime != 0 ? stat._modificationTime : stat._accessTime;
    out._kind = stat._isRegular ? 1 : 2;
    out._writable = stat._ownerWritable ? 1 : 0;
    return true;
}

bool GetFileIdentity(u32 fileRoot, const char* path, FILE_IDENTITY& out)
{
    SYSTEM_FILE_STAT stat;
    if (!SystemStat(JoinToRoot(fileRoot, path).GetData(), &stat))
        return false;
    out._device = stat._device;
    out._inode = stat._inode;
    out._kind = stat._isRegular ? FEK_REGULAR : stat._isDirectory ? FEK_FOLDER : FEK_OTHER;
    return true;
}

bool RenameFile(const char* from, const char* to)
{
    return SystemRenameFile(from, to);
}
} // namespace KMT

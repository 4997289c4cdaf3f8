// FILE: one system file with positioned transfers under its own lock, the free file functions
// (existence, folders, listings, copies, stat) and the file roots.
#pragma once

#include "core/spin_lock.h"
#include "core/string.h"
#include "core/types.h"
#include "platform/files/files.h"

namespace KMT
{
class CHUNK_STREAM;
template <typename T> class ARRAY;

// File roots: only the saved-games root has a base folder; every other root uses the path as given.
constexpr u32 FILE_ROOT_AS_GIVEN = 7;
constexpr u32 FILE_ROOT_SAVED_GAMES = 13;

// FILE open modes; any other value opens for reading.
enum FILE_MODE : u32
{
    FM_READ = 1,
    FM_CREATE_WRITE = 2,
    FM_UPDATE = 3,
    FM_CREATE_READ_WRITE = 7,
};

// OpenFile flag words.
constexpr u32 OPEN_FILE_SHARE = 2;
constexpr u32 OPEN_FILE_WAIT = 4;

// The transfer record reused by every transfer of one FILE (status 259 = pending).
struct FILE_OVERLAPPED
{
    static constexpr u32 STATUS_PENDING = 259;
    u32 _status;
    u32 _offset;
    u32 _offsetHigh;
    u32 _transferred;
};

struct FILE_STAT
{
    u64 _size;
    u64 _accessTime;
    u64 _modificationTime; // the access time when the system reports 0
    u8 _kind;              // 1 regular file, 2 anything else
    u8 _writable;          // the owner-write bit
};

enum FILE_ENTRY_KIND : u8
{
    FEK_REGULAR = 1,
    FEK_FOLDER = 2,
    FEK_OTHER = 3, // pipe, device, socket
};

// One entry of the file system, links followed: two paths with equal device and inode name the
// same folder or file, however they were reached.
struct FILE_IDENTITY
{
    u64 _device = 0;
    u64 _inode = 0;
    FILE_ENTRY_KIND _kind = FEK_OTHER;

    bool operator==(const FILE_IDENTITY& other) const
    {
        return _device == other._device && _inode == other._inode;
    }
};

class FILE
{
public:
    static constexpr u32 FLAG_OPEN = 1;
    // Transfers above this size are read in pieces.
    static constexpr u32 READ_PIECE_SIZE = 0x400000;
    static constexpr u32 READ_ATTEMPTS = 20;
    static constexpr u32 CHUNK_COPY_SIZE = 0xA00000;

    explicit FILE(u32 fileRoot);
    FILE(const FILE&) = delete;
    FILE& operator=(const FILE&) = delete;
    virtual ~FILE();

    virtual bool LessThan(const FILE& other) const;
    virtual bool Equals(const FILE& other) const;
    virtual STRING GetPath() const;
    virtual bool IsComplete() const;
    virtual bool Open(const char* path, u32 mode, bool share);
    virtual bool Close();
    virtual bool Reopen(u32 mode);
    virtual bool Exists(const char* path);
    virtual bool IsReadOnly(const char* path);
    virtual bool Flush();
    virtual bool Seek(u32 origin, i32 offset);
    // Reads up to size bytes at offset; the end of the file ends a read early and is not an error.
    virtual bool ReadAt(void* buffer, u32 offset, u32 size, bool wait);
    virtual bool ReadAtOnce(void* buffer, u32 offset, u32 size, u32* count, bool wait);
    virtual bool WriteAt(const void* buffer, u32 offset, u32 size, bool wait);
    virtual bool WriteAtSync(const void* buffer, u32 offset, u32 size, u32* count);
    virtual bool Delete(const char* path);
    virtual bool CancelIo();
    // Copies size bytes of the chunk stream to the file from offset 0; false when a write fails.
    virtual bool WriteFromChunkStream(CHUNK_STREAM& stream, u32 size);
    virtual void SetPath(const char* path);

    STRING GetRootFolder() const;
    bool IsOpen() const { return (_flags & FLAG_OPEN) != 0; }
    u32 GetSize() const { return _size; }
    u32 GetPosition() const { return _position; }
    u32 GetMode() const { return _mode; }
    u32 GetFileRoot() const { return _fileRoot; }

private:
    bool OpenStoredPath(u32 mode, bool share);
    // One attempt series of the read: at most READ_ATTEMPTS tries, stopping at the first that
    // delivers a byte or meets the end of the file.
    bool ReadAttempts(void* buffer, u32 offset, u32 size, u32* count);

    SPIN_LOCK _lock;
    u32 _size = 0;
    u32 _position = 0;
    u32 _flags = 0;
    SYSTEM_FILE _handle = SYSTEM_FILE_NONE;
    FILE_OVERLAPPED* _overlapped = nullptr;
    STRING _path;
    u32 _mode = 0;
    u32 _fileRoot = 0;
};

// The named manager that holds the default file root of settings files and archives.
class FILES_MANAGER_ABC
{
public:
    static FILES_MANAGER_ABC* Create();
    static FILES_MANAGER_ABC* Get() { return s_instance; }

    u8 _ready = 0;
    u32 _defaultFileRoot = 0;
    u32 _reserved = 0;

private:
    static FILES_MANAGER_ABC* s_instance;
};

STRING GetKnownFolderPath(u32 fileRoot);
FILE* OpenFile(const char* path, u32 mode, i32* error, u32 flags, u32 fileRoot);
i32 CloseFile(FILE* file);
bool FileExists(const char* path, u32 fileRoot);
i32 RemoveFile(const char* path);
bool CopyFileChecked(const char* source, const char* destination);
bool DirectoryExists(const char* path, u32 fileRoot);
bool CreateDirectoryPath(const char* path, u32 fileRoot);
u32 FindFiles(const char* pattern, ARRAY<STRING>* out);
bool FindFilesInFolder(u32 fileRoot, const char* folder, ARRAY<STRING>& out);
bool GetFileStat(u32 fileRoot, const char* path, FILE_STAT& out);
// False when the path names nothing (a link to nothing included).
bool GetFileIdentity(u32 fileRoot, const char* path, FILE_IDENTITY& out);
// Renames over an existing destination: lets writers replace a file whole.
bool RenameFile(const char* from, const char* to);
} // namespace KMT

// The operating system's file calls: open, positioned read and write, stat, listings, folders.
// Paths come in the engine's form ('\' or '/' separators) and are turned into the system's form here.
#pragma once

#include <cstdint>

namespace KMT
{
// Access and creation rules of SystemOpenFile.
enum SYSTEM_FILE_ACCESS : std::uint32_t
{
    SFA_READ = 1,
    SFA_WRITE = 2,
};

enum SYSTEM_FILE_CREATION : std::uint32_t
{
    SFC_OPEN_EXISTING = 0,
    SFC_CREATE_ALWAYS = 1, // create or truncate
};

// Outcome of one positioned transfer.
enum SYSTEM_IO_RESULT : std::int32_t
{
    SIO_OK = 0,
    SIO_END_OF_FILE = 1,  // a read that started at or beyond the end
    SIO_NO_RESOURCES = 2, // the system ran short of memory or handles
    SIO_DISK_FULL = 3,    // no room left on the device
    SIO_ERROR = 4,        // any other failure
};

// What a path names, links followed.
struct SYSTEM_FILE_STAT
{
    std::uint64_t _size;
    std::uint64_t _accessTime;       // seconds since 1970
    std::uint64_t _modificationTime; // seconds since 1970
    std::uint64_t _device;           // device and inode together name one entry of the system
    std::uint64_t _inode;
    bool _isRegular;
    bool _isDirectory;
    bool _ownerWritable;
};

// An open file descriptor, or -1.
using SYSTEM_FILE = std::int64_t;
constexpr SYSTEM_FILE SYSTEM_FILE_NONE = -1;

// Opens regular files only: anything else (folder, pipe, device, socket) is refused on the open
// descriptor itself, and opening one never waits for a writer or a device.
SYSTEM_FILE SystemOpenFile(const char* path, std::uint32_t access, std::uint32_t creation);
bool SystemCloseFile(SYSTEM_FILE file);
// The file's current size in bytes, 0 when it cannot be queried.
std::uint64_t SystemGetFileSize(SYSTEM_FILE file);
// Reads up to size bytes at offset; transferred gets the bytes delivered (a short read is the end of file).
SYSTEM_IO_RESULT SystemReadAt(SYSTEM_FILE file, void* buffer, std::uint32_t size, std::uint64_t offset,
                              std::uint32_t* transferred);
// Writes all size bytes at offset unless an error stops it; transferred gets the bytes written.
SYSTEM_IO_RESULT SystemWriteAt(SYSTEM_FILE file, const void* buffer, std::uint32_t size, std::uint64_t offset,
                               std::uint32_t* transferred);
bool SystemFlushFile(SYSTEM_FILE file);

// True when the path names anything (file, folder or other entry).
bool SystemPathExists(const char* path);
bool SystemIsDirectory(const char* path);
bool SystemStat(const char* path, SYSTEM_FILE_STAT* out);
bool SystemMakeDirectory(const char* path);
bool SystemRemoveFile(const char* path);
bool SystemRenameFile(const char* from, const char* to);
// Copies over an existing destination.
bool SystemCopyFile(const char* from, const char* to);
// Replaces the file's whole content so that a crash leaves the old content or the new, never a
// torn file: a temporary file beside it (user-only), flushed to the disk, renamed over the file,
// then the folder flushed. False when any step fails (the old file is then untouched).
bool SystemReplaceFileContent(const char* path, const void* data, std::uint32_t size);

// Every entry of the pattern's folder whose name matches the pattern's last part ('*' and '?'
// wildcards; "." and ".." included as the folder listing gives them). Returns the number found.
using SYSTEM_LIST_CALLBACK = void (*)(void* context, const char* name);
std::uint32_t SystemListEntries(const char* pattern, SYSTEM_LIST_CALLBACK callback, void* context);

// Folder texts, written with '/' separators and no trailing separator; the length is returned
// (0 when unknown or when the capacity is too small).
std::uint32_t SystemGetExecutableFolder(char* out, std::uint32_t capacity);
// The per-user data folder: $XDG_DATA_HOME, else $HOME/.local/share.
std::uint32_t SystemGetUserDataFolder(char* out, std::uint32_t capacity);
} // namespace KMT

// XDG folders, renameat2 without replacement, nftw for removal and flock for the locks.
#include "platform/user_folders/user_folders.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace KMT
{
namespace
{
thread_local bool g_deleteFailed = false;

int RemoveEntry(const char* path, const struct stat*, int kind, struct FTW*)
{
    const int result = (kind == FTW_DP) ? rmdir(path) : unlink(path);
    if (result != 0)
        g_deleteFailed = true;
    return 0; // keep going: remove what can be removed
}

std::uint32_t CopyText(const std::string& text, char* out, std::uint32_t capacity)
{
    if (out == nullptr || capacity == 0 || text.empty() || text.size() >= capacity)
        return 0;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return static_cast<std::uint32_t>(text.size());
}
} // namespace

std::uint32_t SystemGetUserDataRoot(char* out, std::uint32_t capacity)
{
    if (out != nullptr && capacity != 0)
        out[0] = 0;
    const char* override = std::getenv("KMT_USER_DATA_DIR");
    if (override != nullptr && override[0] != 0)
        return CopyText(override, out, capacity);
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data != nullptr && data[0] == '/')
        return CopyText(data, out, capacity);
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == 0)
        return 0;
    return CopyText(std::string(home) + "/.local/share", out, capacity);
}

bool SystemIsFolder(const char* path)
{
    struct stat info;
    return path != nullptr && stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

bool SystemMakeFolders(const char* path)
{
    if (path == nullptr || path[0] == 0)
        return false;
    std::string partial(path);
    for (std::size_t i = 1; i <= partial.size(); ++i)
    {
        if (i == partial.size() || partial[i] == '/')
        {
            const std::string prefix = partial.substr(0, i);
            if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
                return false;
        }
    }
    return SystemIsFolder(path);
}

bool SystemMoveFolder(const char* from, const char* to)
{
    if (from == nullptr || to == nullptr)
        return false;
    // Plain rename would silently replace an empty folder at the destination.
    return renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0;
}

bool SystemDeleteTree(const char* path)
{
    struct stat info;
    if (path == nullptr || lstat(path, &info) != 0)
        return false;
    g_deleteFailed = false;
    if (nftw(path, RemoveEntry, 16, FTW_DEPTH | FTW_PHYS) != 0)
        return false;
    return !g_deleteFailed;
}

SYSTEM_LOCK_RESULT SystemTryLockFile(const char* path, std::int32_t* handle)
{
    if (path == nullptr || handle == nullptr)
        return SLR_ERROR;
    const int file = open(path, O_RDWR | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (file < 0)
        return SLR_ERROR;
    if (flock(file, LOCK_EX | LOCK_NB) != 0)
    {
        const bool held = (errno == EWOULDBLOCK);
        close(file);
        return held ? SLR_HELD_ELSEWHERE : SLR_ERROR;
    }
    *handle = file;
    return SLR_ACQUIRED;
}

void SystemUnlockFile(std::int32_t handle)
{
    if (handle >= 0)
        close(handle);
}
} // namespace KMT

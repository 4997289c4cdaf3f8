// POSIX implementation of the file calls: blocking pread/pwrite stand in for overlapped transfers.
#include "platform/files/files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

namespace KMT
{
namespace
{
// Engine paths accept both separators; the system wants '/'.
std::string ToSystemPath(const char* path)
{
    std::string out = path != nullptr ? path : "";
    for (char& c : out)
    {
        if (c == '\\')
            c = '/';
    }
    return out;
}

std::uint32_t CopyOut(const std::string& text, char* out, std::uint32_t capacity)
{
    if (out == nullptr || text.size() + 1 > capacity)
        return 0;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return static_cast<std::uint32_t>(text.size());
}

std::string WithoutTrailingSeparators(std::string text)
{
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}
} // namespace

SYSTEM_FILE SystemOpenFile(const char* path, std::uint32_t access, std::uint32_t creation)
{
    int flags = O_CLOEXEC;
    if ((access & SFA_READ) != 0 && (access & SFA_WRITE) != 0)
        flags |= O_RDWR;
    else if ((access & SFA_WRITE) != 0)
        flags |= O_WRONLY;
    else
        flags |= O_RDONLY;
    if (creation == SFC_CREATE_ALWAYS)
        flags |= O_CREAT | O_TRUNC;
    // Non-blocking only for the open itself: a pipe or a device must not hold it up before the
    // check below refuses it. Regular files ignore the flag, which is cleared again anyway.
    flags |= O_NONBLOCK;
    const std::string systemPath = ToSystemPath(path);
    int fd;
    do
    {
        fd = ::open(systemPath.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return SYSTEM_FILE_NONE;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
    {
        ::close(fd);
        return SYSTEM_FILE_NONE;
    }
    return fd;
}

bool SystemCloseFile(SYSTEM_FILE file)
{
    if (file < 0)
        return false;
    return ::close(static_cast<int>(file)) == 0;
}

std::uint64_t SystemGetFileSize(SYSTEM_FILE file)
{
    struct stat st;
    if (file < 0 || ::fstat(static_cast<int>(file), &st) != 0)
        return 0;
    return static_cast<std::uint64_t>(st.st_size);
}

static SYSTEM_IO_RESULT ErrorResult(int error)
{
    switch (error)
    {
    case ENOMEM:
    case ENOBUFS:
    case EMFILE:
    case ENFILE:
        return SIO_NO_RESOURCES;
    case ENOSPC:
    case EDQUOT:
        return SIO_DISK_FULL;
    default:
        return SIO_ERROR;
    }
}

SYSTEM_IO_RESULT SystemReadAt(SYSTEM_FILE file, void* buffer, std::uint32_t size, std::uint64_t offset,
                              std::uint32_t* transferred)
{
    std::uint32_t done = 0;
    SYSTEM_IO_RESULT result = SIO_OK;
    while (done < size)
    {
        const ssize_t n = ::pread(static_cast<int>(file), static_cast<char*>(buffer) + done, size - done,
                                  static_cast<off_t>(offset + done));
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            result = ErrorResult(errno);
            break;
        }
        if (n == 0)
        {
            if (done == 0)
                result = SIO_END_OF_FILE;
            break;
        }
        done += static_cast<std::uint32_t>(n);
    }
    if (transferred != nullptr)
        *transferred = done;
    return result;
}

SYSTEM_IO_RESULT SystemWriteAt(SYSTEM_FILE file, const void* buffer, std::uint32_t size, std::uint64_t offset,
                               std::uint32_t* transferred)
{
    std::uint32_t done = 0;
    SYSTEM_IO_RESULT result = SIO_OK;
    while (done < size)
    {
        const ssize_t n = ::pwrite(static_cast<int>(file), static_cast<const char*>(buffer) + done,
                                   size - done, static_cast<off_t>(offset + done));
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            result = ErrorResult(errno);
            break;
        }
        if (n == 0)
        {
            result = SIO_ERROR;
            break;
        }
        done += static_cast<std::uint32_t>(n);
    }
    if (transferred != nullptr)
        *transferred = done;
    return result;
}

bool SystemFlushFile(SYSTEM_FILE file)
{
    return file >= 0 && ::fdatasync(static_cast<int>(file)) == 0;
}

bool SystemPathExists(const char* path)
{
    struct stat st;
    return ::stat(WithoutTrailingSeparators(ToSystemPath(path)).c_str(), &st) == 0;
}

bool SystemIsDirectory(const char* path)
{
    struct stat st;
    return ::stat(ToSystemPath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool SystemStat(const char* path, SYSTEM_FILE_STAT* out)
{
    struct stat st;
    if (::stat(ToSystemPath(path).c_str(), &st) != 0)
        return false;
    out->_size = static_cast<std::uint64_t>(st.st_size);
    out->_accessTime = static_cast<std::uint64_t>(st.st_atime);
    out->_modificationTime = static_cast<std::uint64_t>(st.st_mtime);
    out->_device = static_cast<std::uint64_t>(st.st_dev);
    out->_inode = static_cast<std::uint64_t>(st.st_ino);
    out->_isRegular = S_ISREG(st.st_mode);
    out->_isDirectory = S_ISDIR(st.st_mode);
    out->_ownerWritable = (st.st_mode & S_IWUSR) != 0;
    return true;
}

bool SystemMakeDirectory(const char* path)
{
    const std::string systemPath = WithoutTrailingSeparators(ToSystemPath(path));
    if (::mkdir(systemPath.c_str(), 0777) == 0)
        return true;
    return errno == EEXIST && SystemIsDirectory(systemPath.c_str());
}

bool SystemRemoveFile(const char* path)
{
    return ::unlink(ToSystemPath(path).c_str()) == 0;
}

bool SystemRenameFile(const char* from, const char* to)
{
    return ::rename(ToSystemPath(from).c_str(), ToSystemPath(to).c_str()) == 0;
}

bool SystemReplaceFileContent(const char* path, const void* data, std::uint32_t size)
{
    const std::string target = ToSystemPath(path);
    const std::string temporary = target + ".tmp";
    const int file = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (file < 0)
        return false;
    std::uint32_t written = 0;
    bool ok = SystemWriteAt(file, data, size, 0, &written) == SIO_OK && written == size;
    ok = ok && ::fsync(file) == 0;
    ok = ::close(file) == 0 && ok;
    ok = ok && ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok)
    {
        ::unlink(temporary.c_str());
        return false;
    }
    // The rename itself is durable only once the folder is flushed.
    const std::size_t slash = target.find_last_of('/');
    const std::string folder =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
    const int directory = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0)
        return false;
    ok = ::fsync(directory) == 0;
    ::close(directory);
    return ok;
}

bool SystemCopyFile(const char* from, const char* to)
{
    const SYSTEM_FILE source = SystemOpenFile(from, SFA_READ, SFC_OPEN_EXISTING);
    if (source == SYSTEM_FILE_NONE)
        return false;
    const SYSTEM_FILE destination = SystemOpenFile(to, SFA_WRITE, SFC_CREATE_ALWAYS);
    if (destination == SYSTEM_FILE_NONE)
    {
        SystemCloseFile(source);
        return false;
    }
    static constexpr std::uint32_t CHUNK = 1u << 16;
    char* buffer = static_cast<char*>(std::malloc(CHUNK));
    bool ok = buffer != nullptr;
    std::uint64_t offset = 0;
    while (ok)
    {
        std::uint32_t got = 0;
        const SYSTEM_IO_RESULT read = SystemReadAt(source, buffer, CHUNK, offset, &got);
        if (read == SIO_END_OF_FILE)
            break;
        if (read != SIO_OK)
        {
            ok = false;
            break;
        }
        std::uint32_t written = 0;
        if (SystemWriteAt(destination, buffer, got, offset, &written) != SIO_OK || written != got)
            ok = false;
        offset += got;
        if (got < CHUNK)
            break;
    }
    std::free(buffer);
    SystemCloseFile(source);
    ok = SystemCloseFile(destination) && ok;
    return ok;
}

std::uint32_t SystemListEntries(const char* pattern, SYSTEM_LIST_CALLBACK callback, void* context)
{
    const std::string systemPattern = ToSystemPath(pattern);
    const std::size_t slash = systemPattern.rfind('/');
    std::string folder = slash == std::string::npos ? "." : systemPattern.substr(0, slash + 1);
    const std::string namePattern =
        slash == std::string::npos ? systemPattern : systemPattern.substr(slash + 1);
    if (namePattern.empty())
        return 0;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return 0;
    std::uint32_t count = 0;
    while (const dirent* entry = ::readdir(dir))
    {
        // No FNM_PERIOD: "*" lists "." and ".." and hidden names, as the engine's callers expect.
        if (::fnmatch(namePattern.c_str(), entry->d_name, 0) != 0)
            continue;
        ++count;
        if (callback != nullptr)
            callback(context, entry->d_name);
    }
    ::closedir(dir);
    return count;
}

std::uint32_t SystemGetExecutableFolder(char* out, std::uint32_t capacity)
{
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (n <= 0)
        return 0;
    std::string path(buffer, static_cast<std::size_t>(n));
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return 0;
    path.resize(slash == 0 ? 1 : slash);
    return CopyOut(path, out, capacity);
}

std::uint32_t SystemGetUserDataFolder(char* out, std::uint32_t capacity)
{
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg != nullptr && xdg[0] == '/')
        return CopyOut(WithoutTrailingSeparators(xdg), out, capacity);
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == 0)
        return 0;
    return CopyOut(WithoutTrailingSeparators(std::string(home) + "/.local/share"), out, capacity);
}
} // namespace KMT

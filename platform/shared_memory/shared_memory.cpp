// POSIX shm_open with O_EXCL and mode 0600, then mmap of the whole block.
#include "platform/shared_memory/shared_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace KMT
{
namespace
{
bool MapBlock(int handle, std::uint32_t size, SYSTEM_SHARED_MEMORY& out)
{
    void* view = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, handle, 0);
    if (view == MAP_FAILED)
        return false;
    out._handle = handle;
    out._view = view;
    out._size = size;
    return true;
}
} // namespace

bool SystemCreateSharedMemory(const char* name, std::uint32_t size, SYSTEM_SHARED_MEMORY& out)
{
    out = SYSTEM_SHARED_MEMORY{};
    if (name == nullptr || size == 0)
        return false;
    const int handle = shm_open(name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (handle < 0)
        return false;
    // A fresh block is zero-filled by ftruncate.
    if (ftruncate(handle, size) != 0 || !MapBlock(handle, size, out))
    {
        close(handle);
        shm_unlink(name);
        return false;
    }
    return true;
}

bool SystemOpenSharedMemory(const char* name, std::uint32_t size, SYSTEM_SHARED_MEMORY& out)
{
    out = SYSTEM_SHARED_MEMORY{};
    if (name == nullptr || size == 0)
        return false;
    const int handle = shm_open(name, O_RDWR | O_CLOEXEC, 0);
    if (handle < 0)
        return false;
    struct stat info;
    if (fstat(handle, &info) != 0 || info.st_size < static_cast<off_t>(size) || !MapBlock(handle, size, out))
    {
        close(handle);
        return false;
    }
    return true;
}

void SystemCloseSharedMemory(SYSTEM_SHARED_MEMORY& memory)
{
    if (memory._view != nullptr)
        munmap(memory._view, memory._size);
    if (memory._handle >= 0)
        close(memory._handle);
    memory = SYSTEM_SHARED_MEMORY{};
}

bool SystemRemoveSharedMemory(const char* name)
{
    return name != nullptr && shm_unlink(name) == 0;
}
} // namespace KMT

// AF_UNIX stream sockets.
#include "platform/local_socket/local_socket.h"

#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace KMT
{
std::uint32_t SystemGetSocketFolder(char* out, std::uint32_t capacity)
{
    const char* folder = std::getenv("XDG_RUNTIME_DIR");
    if (folder == nullptr || folder[0] == 0)
        folder = "/tmp";
    const std::size_t length = std::strlen(folder);
    if (out == nullptr || length >= capacity)
        return 0;
    std::memcpy(out, folder, length + 1);
    return static_cast<std::uint32_t>(length);
}

std::int32_t SystemConnectLocalSocket(const char* path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path == nullptr || std::strlen(path) >= sizeof(address.sun_path))
        return -1;
    std::strcpy(address.sun_path, path);
    const int handle = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (handle < 0)
        return -1;
    if (connect(handle, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
    {
        close(handle);
        return -1;
    }
    return handle;
}

void SystemCloseLocalSocket(std::int32_t socket)
{
    if (socket >= 0)
        close(socket);
}
} // namespace KMT

// getlogin for the session user (with $USER when there is no controlling terminal) and
// cpuid leaves 0x80000002..4 for the brand.
#include "platform/system_info/system_info.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace KMT
{
namespace
{
std::uint32_t CopyText(const char* text, char* out, std::uint32_t capacity)
{
    if (out == nullptr || capacity == 0)
        return 0;
    out[0] = 0;
    if (text == nullptr)
        return 0;
    const std::size_t length = std::strlen(text);
    if (length >= capacity)
        return 0;
    std::memcpy(out, text, length + 1);
    return static_cast<std::uint32_t>(length);
}
} // namespace

std::uint32_t SystemGetSessionUserName(char* out, std::uint32_t capacity)
{
    const char* name = getlogin();
    if (name == nullptr || name[0] == 0)
        name = std::getenv("USER");
    return CopyText(name, out, capacity);
}

std::uint32_t SystemGetCpuBrand(char* out, std::uint32_t capacity)
{
    char brand[49] = {};
#if defined(__x86_64__) || defined(__i386__)
    unsigned int regs[4] = {};
    if (__get_cpuid(0x80000000u, &regs[0], &regs[1], &regs[2], &regs[3]) == 0 || regs[0] <= 0x80000003u)
        return CopyText(nullptr, out, capacity);
    for (unsigned int leaf = 0; leaf < 3; ++leaf)
    {
        __get_cpuid(0x80000002u + leaf, &regs[0], &regs[1], &regs[2], &regs[3]);
        std::memcpy(brand + leaf * 16, regs, 16);
    }
#endif
    return CopyText(brand, out, capacity);
}

bool SystemReadRegistryValue(std::uint32_t, const char*, const char*, char*, std::uint32_t, std::uint32_t*)
{
    return false;
}
} // namespace KMT

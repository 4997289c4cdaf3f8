// The test API's last instance, the game scope in use and the allocation count.
#include "input_test_support.h"

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KMT_COUNTS_ALLOCATIONS 1
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*,
                                                                            std::size_t),
                                                         void (*freeHook)(const volatile void*));
#endif

namespace KMT
{
TEST_API* TEST_API::s_last = nullptr;
GAME_SCOPE* GAME_SCOPE::s_current = nullptr;

namespace
{
thread_local bool t_counting = false;
thread_local u64 t_allocations = 0;

#ifdef KMT_COUNTS_ALLOCATIONS
void OnMalloc(const volatile void*, std::size_t)
{
    if (t_counting)
        ++t_allocations;
}

void OnFree(const volatile void*) {}

bool InstallHooks()
{
    return __sanitizer_install_malloc_and_free_hooks(&OnMalloc, &OnFree) != 0;
}
#else
bool InstallHooks()
{
    return false;
}
#endif
} // namespace

bool ALLOCATION_COUNT::Available()
{
    static const bool installed = InstallHooks();
    return installed;
}

void ALLOCATION_COUNT::Start()
{
    Available();
    t_allocations = 0;
    t_counting = true;
}

u64 ALLOCATION_COUNT::Stop()
{
    t_counting = false;
    return t_allocations;
}
} // namespace KMT

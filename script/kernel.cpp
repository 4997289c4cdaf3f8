// KERNEL singleton and QuitProcess.
#include "script/kernel.h"

#include <cstdio>
#include <cstdlib>

namespace KMT
{
KERNEL* KERNEL::s_instance = nullptr;

namespace
{
QUIT_PROCESS_HANDLER s_quitHandler = nullptr;
}

KERNEL* KERNEL::GetSingleton()
{
    if (s_instance == nullptr)
        s_instance = new KERNEL();
    return s_instance;
}

void KERNEL::Destroy()
{
    delete s_instance;
    s_instance = nullptr;
}

void SetQuitProcessHandler(QUIT_PROCESS_HANDLER handler)
{
    s_quitHandler = handler;
}

void QuitProcess()
{
    if (s_quitHandler != nullptr)
        s_quitHandler();
    std::fflush(nullptr);
    std::_Exit(0);
}
} // namespace KMT

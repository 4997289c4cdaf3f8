// KERNEL singleton and QuitProcess.
#include "script/kernel.h"

#include "script/script_hooks.h"
#include "kernel/settings.h"

#include <cstdio>
#include <cstdlib>

namespace KMT
{
KERNEL* KERNEL::s_instance = nullptr;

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

void KERNEL::ReadTitleIdSetting()
{
    const STRING titleId = ReadTitleId();
    if (!titleId.IsEmpty())
        _titleId = titleId;
}

void KERNEL::ReadDemoModeSetting()
{
    if (GetSettingFlag("DemoMode", false))
        _demoMode = 1;
}

void QuitProcess()
{
    if (const auto beforeQuit = GetScriptHooks()._beforeQuit)
        beforeQuit();
    std::fflush(nullptr);
    std::_Exit(0);
}
} // namespace KMT

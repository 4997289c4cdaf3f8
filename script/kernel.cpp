// KERNEL's record: the singleton through class 1000's descriptor, construction (job manager,
// silent sound manager), destruction, settings read at start-up; QuitProcess.
#include "script/kernel.h"

#include "script/script_hooks.h"
#include "object_model/class_registry.h"
#include "object_model/com_class_descriptor.h"
#include "kernel/job.h"
#include "kernel/settings.h"

#include <cstdio>
#include <cstdlib>

namespace KMT
{
u8 g_showCursor = 1;
u8 g_neverHideCursor = 0;
i32 g_cursorKind = 0;
float g_boundFramesPerSecond = 0.0f;

namespace
{
COM_SINGLETON_CLASS_DESCRIPTOR* KernelClass()
{
    MODULE_ABC* registry = MODULE_ABC::Get();
    COM_CLASS_DESCRIPTOR* descriptor =
        registry != nullptr ? registry->GetClassDescriptor(KERNEL::CLASS_ID) : nullptr;
    if (descriptor == nullptr || !descriptor->IsSingletonClass())
        return nullptr;
    return static_cast<COM_SINGLETON_CLASS_DESCRIPTOR*>(descriptor);
}
} // namespace

KERNEL* KERNEL::GetSingleton()
{
    COM_SINGLETON_CLASS_DESCRIPTOR* descriptor = KernelClass();
    return descriptor != nullptr ? static_cast<KERNEL*>(descriptor->GetSingleton()) : nullptr;
}

KERNEL* KERNEL::Peek()
{
    const COM_SINGLETON_CLASS_DESCRIPTOR* descriptor = KernelClass();
    return descriptor != nullptr ? static_cast<KERNEL*>(descriptor->PeekSingleton()) : nullptr;
}

void KERNEL::Destroy()
{
    if (COM_SINGLETON_CLASS_DESCRIPTOR* descriptor = KernelClass())
        descriptor->DestroySingleton();
}

KERNEL::KERNEL()
{
    // Creating the manager enters it in the named-manager registry and starts its workers.
    JOB_MANAGER::CreateInstance();
    if (const auto createSilentSoundManager = GetScriptHooks()._createSilentSoundManager)
        createSilentSoundManager();
}

KERNEL::~KERNEL()
{
    JOB_MANAGER::DestroyInstance();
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

bool KERNEL::HasPlugin(const STRING& key) const
{
    for (const KERNEL_PLUGIN& plugin : _plugins)
        if (plugin._key.Equals(key))
            return true;
    return false;
}

void KERNEL::AddPlugin(const STRING& key, void* pluginInterface)
{
    _plugins.PushBack(KERNEL_PLUGIN{key, pluginInterface});
}

void QuitProcess()
{
    if (const auto beforeQuit = GetScriptHooks()._beforeQuit)
        beforeQuit();
    std::fflush(nullptr);
    std::_Exit(0);
}
} // namespace KMT

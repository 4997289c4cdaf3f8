// KERNEL's services over the object services, the loading stack, the platform's libraries and
// processes.
#include "script/kernel_classes/kernel_services.h"

#include "script/kernel.h"
#include "script/kernel_classes/kernel_dynamic_library.h"
#include "script/kernel_classes/kernel_plugin.h"
#include "object_model/class_registry.h"
#include "object_model/com_database.h"
#include "object_model/com_service.h"
#include "object_model/instance_loading.h"
#include "core/array.h"
#include "core/manager_registry.h"
#include "kernel/io/bigfile.h"
#include "kernel/io/language_codes.h"
#include "platform/process/start_program.h"

namespace KMT
{
namespace
{
// Languages of an archive's mask: bits 0 to 24.
constexpr u32 ARCHIVE_LANGUAGE_BITS = 25;
// SpawnBinary does nothing while a module of this bank is registered.
constexpr i32 SPAWN_BLOCKING_BANK = 3000;
constexpr const char* URL_OPENER = "xdg-open";

bool GetMainArchiveLanguageMask(u32& mask)
{
    const COM_SERVICE* service = COM_SERVICE::Get();
    const COM_DATABASE* main = service != nullptr ? service->GetMainDatabase() : nullptr;
    const BIGFILE* index = main != nullptr ? main->GetIndex() : nullptr;
    mask = index != nullptr ? index->GetLanguageMask() : 0;
    return index != nullptr;
}
} // namespace

i32 GetMainArchiveLanguageCount()
{
    u32 mask = 0;
    GetMainArchiveLanguageMask(mask);
    i32 count = 0;
    for (u32 bit = 0; bit < ARCHIVE_LANGUAGE_BITS; ++bit)
        count += static_cast<i32>((mask >> bit) & 1u);
    return count;
}

STRING GetMainArchiveLanguage(i32 index)
{
    u32 mask = 0;
    if (!GetMainArchiveLanguageMask(mask) || index < 0)
        return STRING();
    i32 seen = 0;
    for (u32 bit = 0; bit < ARCHIVE_LANGUAGE_BITS; ++bit)
    {
        if (((mask >> bit) & 1u) == 0)
            continue;
        if (seen++ == index)
            return GetLanguageCode(static_cast<i32>(bit));
    }
    return STRING();
}

bool IsLoadingStackBusy()
{
    LOADING_STACK* stack = LOADING_STACK::Peek();
    return stack != nullptr && stack->HasWorkNow();
}

STRING GetPluginKey(const STRING& name)
{
    i32 start = 0;
    for (i32 i = 0; i < name.GetLength(); ++i)
        if (name[i] == '/' || name[i] == '\\')
            start = i + 1;
    STRING key = name.Mid(start, name.GetLength() - start);
    key.ReplaceAll(STRING(DYNAMIC_LIBRARY::EXTENSION), STRING());
    return key;
}

bool LoadKernelPlugin(KERNEL& kernel, STRING name)
{
    name.ReplaceAll(STRING("\\"), STRING("/"));
    const STRING key = GetPluginKey(name);
    if (kernel.HasPlugin(key))
        return false;
    DYNAMIC_LIBRARY library;
    if (!library.Load(name))
        return false;
    const auto getInterface =
        reinterpret_cast<KERNEL_PLUGIN_INTERFACE* (*)()>(library.FindSymbol(PLUGIN_ENTRY_POINT));
    KERNEL_PLUGIN_INTERFACE* plugin = getInterface != nullptr ? getInterface() : nullptr;
    if (plugin == nullptr)
        return false;
    plugin->Attach(&g_managerRegistry);
    plugin->Start();
    kernel.AddPlugin(key, plugin);
    return true;
}

bool StringStartsWith(const STRING& text, const STRING& prefix)
{
    if (text.IsEmpty() || prefix.IsEmpty() || prefix.GetLength() > text.GetLength())
        return false;
    return text.Mid(0, prefix.GetLength()).Equals(prefix);
}

void SpawnBinaryAndQuit(const STRING& command)
{
    if (MODULE_ABC* registry = MODULE_ABC::Get())
        for (const COM_CLASS_MODULE* module : registry->GetModules())
            if (module->GetBaseId() == SPAWN_BLOCKING_BANK)
                return;
    ARRAY<STRING> words;
    i32 start = 0;
    for (i32 i = 0; i <= command.GetLength(); ++i)
    {
        if (i == command.GetLength() || command[i] == ' ')
        {
            if (i > start)
                words.PushBack(command.Mid(start, i - start));
            start = i + 1;
        }
    }
    ARRAY<const char*> arguments;
    for (const STRING& word : words)
        arguments.PushBack(word.GetData());
    arguments.PushBack(nullptr);
    SystemStartDetached(arguments.GetData());
    QuitProcess();
}

void OpenUrlWithOpener(const STRING& url)
{
    const char* arguments[] = {URL_OPENER, url.GetData(), nullptr};
    SystemStartDetached(arguments);
}
} // namespace KMT

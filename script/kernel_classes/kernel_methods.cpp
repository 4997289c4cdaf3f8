// KERNEL's declaration: the "DEFAULT" constants, its constructor and destructor natives, and the
// method table. Each method is one typed function of the kernel record; its script function reads
// the declared parameters from the top of the call (with or without the class in front) and
// pushes the result, and a native-form method also gets a native taking its arguments as an
// array of pointers and writing its result.
#include "script/kernel.h"

#include "script/big_file_database.h"
#include "script/kernel_classes/kernel_class_bank.h"
#include "script/kernel_classes/kernel_services.h"
#include "script/script_call.h"
#include "script/script_hooks.h"
#include "object_model/class_declaration.h"
#include "object_model/class_registry.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/com_declarations.h"
#include "object_model/com_service.h"
#include "kernel/engine_time.h"
#include "kernel/io/file.h"
#include "kernel/io/language_codes.h"
#include "kernel/settings.h"

#include <lua5.1/lua.hpp>

#include <new>
#include <tuple>
#include <utility>

namespace KMT
{
namespace
{
// The binding's mark some declarations carry beside their level.
constexpr u32 METHOD_FLAG_MARKED = 0x2;
// IsFileExists looks under the working folder.
constexpr u32 WORKING_FOLDER_ROOT = 7;

// The methods in declaration order.
enum KERNEL_METHOD : i32
{
    KM_PARSE_COMMAND_FILE,
    KM_QUIT,
    KM_ADD_IDX,
    KM_PARSE_COMMAND,
    KM_DUMP_MEM_INFO,
    KM_SET_DEFAULT_RENDER_API,
    KM_ENABLE_FORCE_LOAD_MSG,
    KM_ENABLE_GET_OBJECT_MSG,
    KM_GET_DELTA_TIME,
    KM_GET_CURSOR_POS,
    KM_SET_CURSOR_POS,
    KM_SHOW_CURSOR,
    KM_GET_DATABANK_FORMAT,
    KM_GET_NBR_LANGUAGES,
    KM_GET_LANGUAGE,
    KM_GET_NBR_SUPPORTED_LANGUAGES,
    KM_GET_SUPPORTED_LANGUAGE,
    KM_IS_CURSOR_SHOWED,
    KM_ARE_DATA_LOADING,
    KM_GET_DEMO_LANGUAGE,
    KM_GET_DEMO_MODE,
    KM_GET_DEMO_INACTIVITY_TIMEOUT,
    KM_GET_DEMO_GAMEPLAY_TIMEOUT,
    KM_QUIT_DEMO,
    KM_SET_BOUND_FPS,
    KM_GET_BOUND_FPS,
    KM_IS_US_MODE,
    KM_REBOOT,
    KM_SPAWN_BINARY,
    KM_SET_JAPAN_BUILD,
    KM_GET_JAPAN_BUILD,
    KM_RELOAD_ADDITIONAL_DATABASE,
    KM_SET_MENU_LANG_SET,
    KM_GET_MENU_LANG_SET,
    KM_SET_RATING_LEVEL,
    KM_GET_RATING_LEVEL,
    KM_GET_TITLE_ID,
    KM_GET_SERVICE_ID,
    KM_GET_NEED_INVERT_CROSS_AND_CIRCLE,
    KM_IS_FILE_EXISTS,
    KM_GET_INI_KEY_AS_STRING,
    KM_GET_INI_KEY_AS_INT,
    KM_IS_INI_KEY_EXISTS,
    KM_LIST_USED_BIGFILES,
    KM_RELOAD_ALL_ADDITIONAL_DATABASE,
    KM_SET_TIME_SCALE,
    KM_DUMP_COM_INSTANCES,
    KM_DUMP_MEMORY,
    KM_ENABLE_LIVE_STREAMING,
    KM_LOAD_PLUGIN,
    KM_PRINT_IN_FILE,
    KM_STRING_START_WITH,
    KM_SET_CURSOR_MODE,
    KM_GET_CURSOR_MODE,
    KM_SET_PANNING_RULE,
    KM_OPEN_URL,
    KM_ACTIVATE_STEAM_OVERLAY_TO_STORE,
    KM_SET_STEAM_RICH_PRESENCE,
    KM_COUNT,
};

// The index of the class's first own method (after the generic entries every root class has).
i32 s_firstMethod = -1;

i32 MethodIndex(KERNEL_METHOD method)
{
    return s_firstMethod < 0 ? -1 : s_firstMethod + method;
}

// ---------------------------------------------------------------------------------------------
// Behaviour. The kernel is null when class 1000 is missing or not a singleton; the arguments are
// then the empty string, 0 and false.

void Quit(KERNEL*)
{
    KERNEL::GetSingleton();
    QuitProcess();
}

void AddIdx(KERNEL*, STRING path)
{
    AddBigFileDatabase(path);
}

void SetDefaultRenderApi(KERNEL* kernel, i32 api)
{
    if (kernel != nullptr)
        kernel->_defaultRenderApi = api;
}

float GetDeltaTime(KERNEL*)
{
    TIME* time = TIME::Get();
    return time != nullptr ? time->GetGameTimer()._stepMilliseconds : 0.0f;
}

void ShowCursor(KERNEL*, bool shown)
{
    if (g_neverHideCursor == 0)
        g_showCursor = shown ? 1 : 0;
}

i32 GetNbrLanguages(KERNEL*)
{
    return GetMainArchiveLanguageCount();
}

STRING GetLanguage(KERNEL*, i32 index)
{
    return GetMainArchiveLanguage(index);
}

i32 GetNbrSupportedLanguages(KERNEL*)
{
    return static_cast<i32>(LANGUAGE_CODE_COUNT);
}

STRING GetSupportedLanguage(KERNEL*, i32 index)
{
    return GetLanguageCode(index);
}

bool IsCursorShowed(KERNEL*)
{
    return g_showCursor != 0;
}

bool AreDataLoading(KERNEL*)
{
    return IsLoadingStackBusy();
}

i32 GetDemoLanguage(KERNEL* kernel)
{
    return kernel != nullptr ? kernel->_demoLanguage : 0;
}

bool GetDemoMode(KERNEL* kernel)
{
    return kernel != nullptr && kernel->_demoMode != 0;
}

float GetDemoInactivityTimeout(KERNEL* kernel)
{
    return kernel != nullptr ? kernel->_demoInactivityTimeout : 0.0f;
}

float GetDemoGameplayTimeout(KERNEL* kernel)
{
    return kernel != nullptr ? kernel->_demoGameplayTimeout : 0.0f;
}

void SetBoundFps(KERNEL*, float rate)
{
    g_boundFramesPerSecond = rate;
}

float GetBoundFps(KERNEL*)
{
    return g_boundFramesPerSecond;
}

bool IsUsMode(KERNEL*)
{
    return true;
}

void Reboot(KERNEL*)
{
    KERNEL::GetSingleton();
}

void SpawnBinary(KERNEL*, STRING command)
{
    SpawnBinaryAndQuit(command);
}

void SetJapanBuild(KERNEL* kernel, bool on)
{
    if (kernel != nullptr)
        kernel->_japanBuild = on ? 1 : 0;
}

bool GetJapanBuild(KERNEL* kernel)
{
    return kernel != nullptr && kernel->_japanBuild != 0;
}

void ReloadAdditionalDatabase(KERNEL*)
{
    if (COM_SERVICE* service = COM_SERVICE::Get())
        service->ReloadArchives(false);
}

void ReloadAllAdditionalDatabase(KERNEL*)
{
    if (COM_SERVICE* service = COM_SERVICE::Get())
        service->ReloadArchives(true);
}

i32 GetMenuLangSet(KERNEL*)
{
    return -1;
}

void SetRatingLevel(KERNEL* kernel, i32 level)
{
    if (kernel != nullptr)
        kernel->_ratingLevel = level;
}

i32 GetRatingLevel(KERNEL* kernel)
{
    return kernel != nullptr ? kernel->_ratingLevel : -1;
}

STRING GetTitleId(KERNEL* kernel)
{
    return kernel != nullptr ? kernel->_titleId : STRING();
}

STRING GetServiceId(KERNEL* kernel)
{
    return kernel != nullptr ? kernel->_serviceId : STRING();
}

bool GetNeedInvertCrossAndCircle(KERNEL*)
{
    return false;
}

bool IsFileExists(KERNEL*, STRING path)
{
    return FileExists(path.GetData(), WORKING_FOLDER_ROOT);
}

STRING GetIniKeyAsString(KERNEL*, STRING section, STRING key, STRING fallback)
{
    STRING text;
    return GetSettingTextByName(text, section.GetData(), key.GetData()) ? text : fallback;
}

i32 GetIniKeyAsInt(KERNEL*, STRING section, STRING key, i32 fallback)
{
    i32 value = fallback;
    return GetSettingIntByName(value, section.GetData(), key.GetData()) ? value : fallback;
}

bool IsIniKeyExists(KERNEL*, STRING, STRING)
{
    return true;
}

STRING ListUsedBigfiles(KERNEL*)
{
    STRING names;
    if (COM_SERVICE* service = COM_SERVICE::Get())
        service->AppendDatabaseNames(names);
    return names;
}

void SetTimeScale(KERNEL*, float scale)
{
    if (TIME* time = TIME::Get())
        time->SetTimeScaleNow(scale);
}

bool LoadPlugin(KERNEL* kernel, STRING name)
{
    return kernel != nullptr && LoadKernelPlugin(*kernel, name);
}

bool StringStartWith(KERNEL*, STRING text, STRING prefix)
{
    return StringStartsWith(text, prefix);
}

void SetCursorMode(KERNEL*, i32 mode)
{
    g_cursorKind = mode;
}

i32 GetCursorMode(KERNEL*)
{
    return g_cursorKind;
}

void SetPanningRule(KERNEL*, i32 rule)
{
    if (const auto setPanningRule = GetScriptHooks()._setPanningRule)
        setPanningRule(rule);
}

void OpenUrl(KERNEL*, STRING url)
{
    OpenUrlWithOpener(url);
}

// ---------------------------------------------------------------------------------------------
// Script functions and natives over the typed functions.

template <typename F> struct METHOD_TRAITS;
template <typename R, typename... A> struct METHOD_TRAITS<R (*)(KERNEL*, A...)>
{
    using RESULT = R;
    using ARGUMENTS = std::tuple<A...>;
};

void ReadArgument(SCRIPT_METHOD_FRAME& frame, i32 k, STRING& out)
{
    out = frame.ReadString(k);
}
void ReadArgument(SCRIPT_METHOD_FRAME& frame, i32 k, i32& out)
{
    out = frame.ReadInt(k);
}
void ReadArgument(SCRIPT_METHOD_FRAME& frame, i32 k, float& out)
{
    out = frame.ReadFloat(k);
}
void ReadArgument(SCRIPT_METHOD_FRAME& frame, i32 k, bool& out)
{
    out = frame.ReadBool(k);
}

int PushResult(SCRIPT_METHOD_FRAME& frame, const STRING& value)
{
    return frame.PushString(value);
}
int PushResult(SCRIPT_METHOD_FRAME& frame, i32 value)
{
    return frame.PushInt(value);
}
int PushResult(SCRIPT_METHOD_FRAME& frame, float value)
{
    return frame.PushFloat(value);
}
int PushResult(SCRIPT_METHOD_FRAME& frame, bool value)
{
    return frame.PushBool(value);
}

template <KERNEL_METHOD M, auto FUNCTION> int ScriptMethod(lua_State* state)
{
    using TRAITS = METHOD_TRAITS<decltype(FUNCTION)>;
    SCRIPT_METHOD_FRAME frame(state, KERNEL::CLASS_ID, MethodIndex(M));
    KERNEL* kernel = frame.HasSelf() ? KERNEL::GetSingleton() : nullptr;
    typename TRAITS::ARGUMENTS arguments{};
    if (kernel != nullptr)
        [&]<std::size_t... K>(std::index_sequence<K...>)
        {
            (ReadArgument(frame, static_cast<i32>(K), std::get<K>(arguments)), ...);
        }
    (std::make_index_sequence<std::tuple_size_v<typename TRAITS::ARGUMENTS>>{});
    const auto call = [&](auto&... values) { return FUNCTION(kernel, values...); };
    if constexpr (std::is_void_v<typename TRAITS::RESULT>)
    {
        std::apply(call, arguments);
        return 0;
    }
    else
        return PushResult(frame, std::apply(call, arguments));
}

// (kernel, arguments: one pointer per parameter, result: where the result goes or null).
template <auto FUNCTION> i64 NativeMethod(void* self, void* arguments, void* result)
{
    using TRAITS = METHOD_TRAITS<decltype(FUNCTION)>;
    using ARGUMENTS = typename TRAITS::ARGUMENTS;
    void* const* pointers = static_cast<void* const*>(arguments);
    KERNEL* kernel = static_cast<KERNEL*>(self);
    const auto call = [&]<std::size_t... K>(std::index_sequence<K...>)
    {
        return FUNCTION(kernel, *static_cast<std::tuple_element_t<K, ARGUMENTS>*>(pointers[K])...);
    };
    constexpr auto sequence = std::make_index_sequence<std::tuple_size_v<ARGUMENTS>>{};
    if constexpr (std::is_void_v<typename TRAITS::RESULT>)
        call(sequence);
    else if (result != nullptr)
        *static_cast<typename TRAITS::RESULT*>(result) = call(sequence);
    else
        call(sequence);
    return 0;
}

// The engine's empty entries: a native that does nothing, a script function with no value.
i64 EmptyNative(void*, void*, void*)
{
    return 0;
}

int EmptyScript(lua_State*)
{
    return 0;
}

i64 ConstructKernel(void* memory, void*, void*)
{
    new (memory) KERNEL();
    return 0;
}

i64 DestroyKernel(void* object, void*, void*)
{
    static_cast<KERNEL*>(object)->~KERNEL();
    return 0;
}

constexpr i32 KS = CLASS_STRING;
constexpr i32 KI = CLASS_INT;
constexpr i32 KF = CLASS_FLOAT;
constexpr i32 KB = CLASS_BOOL;
constexpr i32 KNONE = CLASS_RESERVED;
constexpr u32 MARKED = METHOD_FLAG_MARKED;

template <KERNEL_METHOD M, auto FUNCTION>
constexpr COM_METHOD_ROW Native(const char* name, i16 level, std::initializer_list<i32> parameters,
                                i32 result, u32 flags = 0)
{
    COM_METHOD_ROW row{
        name,   level, ScriptMethod<M, FUNCTION>, NativeMethod<FUNCTION>, {KNONE, KNONE, KNONE, KNONE},
        result, flags};
    i32 k = 0;
    for (const i32 parameter : parameters)
        row._parameters[k++] = parameter;
    return row;
}

template <KERNEL_METHOD M, auto FUNCTION>
constexpr COM_METHOD_ROW Script(const char* name, i16 level, std::initializer_list<i32> parameters,
                                i32 result, u32 flags = 0)
{
    COM_METHOD_ROW row = Native<M, FUNCTION>(name, level, parameters, result, flags);
    row._native = nullptr;
    return row;
}

COM_METHOD_ROW Empty(const char* name, i16 level, std::initializer_list<i32> parameters, i32 result,
                     bool native, u32 flags = 0)
{
    COM_METHOD_ROW row{
        name,   level, EmptyScript, native ? EmptyNative : nullptr, {KNONE, KNONE, KNONE, KNONE},
        result, flags};
    i32 k = 0;
    for (const i32 parameter : parameters)
        row._parameters[k++] = parameter;
    return row;
}

void AddKernelMethods(COM_CLASS_DESCRIPTOR* descriptor)
{
    COM_METHOD_ROW quit = Script<KM_QUIT, Quit>("Quit", 4, {}, KNONE);
    quit._native = EmptyNative;
    const COM_METHOD_ROW methods[] = {
        Empty("ParseCommandFile", 2, {KS}, KNONE, true),
        quit,
        Native<KM_ADD_IDX, AddIdx>("AddIdx", 2, {KS}, KNONE),
        Empty("ParseCommand", 2, {KS}, KB, true, MARKED),
        Empty("DumpMemInfo", 4, {KS}, KNONE, false),
        Native<KM_SET_DEFAULT_RENDER_API, SetDefaultRenderApi>("SetDefaultRenderAPI", 2, {KI}, KNONE),
        Empty("EnableForceLoadMsg", 2, {KB}, KNONE, true),
        Empty("EnableGetObjectMsg", 2, {KB}, KNONE, true),
        Native<KM_GET_DELTA_TIME, GetDeltaTime>("GetDeltaTime", 2, {}, KF),
        Empty("GetCursorPos", 2, {KI, KI}, KNONE, true),
        Empty("SetCursorPos", 2, {KI, KI}, KNONE, true),
        Script<KM_SHOW_CURSOR, ShowCursor>("ShowCursor", 4, {KB}, KNONE),
        Empty("GetDatabankFormat", 2, {}, KS, true),
        Native<KM_GET_NBR_LANGUAGES, GetNbrLanguages>("GetNbrLanguages", 2, {}, KI),
        Native<KM_GET_LANGUAGE, GetLanguage>("GetLanguage", 2, {KI}, KS),
        Native<KM_GET_NBR_SUPPORTED_LANGUAGES, GetNbrSupportedLanguages>("GetNbrSupportedLanguages", 2, {},
                                                                         KI),
        Native<KM_GET_SUPPORTED_LANGUAGE, GetSupportedLanguage>("GetSupportedLanguage", 2, {KI}, KS),
        Native<KM_IS_CURSOR_SHOWED, IsCursorShowed>("IsCursorShowed", 2, {}, KB),
        Native<KM_ARE_DATA_LOADING, AreDataLoading>("AreDataLoading", 2, {}, KB),
        Native<KM_GET_DEMO_LANGUAGE, GetDemoLanguage>("GetDemoLanguage", 2, {}, KI),
        Script<KM_GET_DEMO_MODE, GetDemoMode>("GetDemoMode", 4, {}, KB),
        Native<KM_GET_DEMO_INACTIVITY_TIMEOUT, GetDemoInactivityTimeout>("GetDemoInactivityTimeout", 2, {},
                                                                         KF),
        Native<KM_GET_DEMO_GAMEPLAY_TIMEOUT, GetDemoGameplayTimeout>("GetDemoGameplayTimeout", 2, {}, KF),
        Empty("QuitDemo", 2, {KI}, KNONE, true),
        Native<KM_SET_BOUND_FPS, SetBoundFps>("SetBoundFPS", 2, {KF}, KNONE),
        Native<KM_GET_BOUND_FPS, GetBoundFps>("GetBoundFPS", 2, {}, KF),
        Native<KM_IS_US_MODE, IsUsMode>("IsUSMode", 2, {}, KB, MARKED),
        Script<KM_REBOOT, Reboot>("Reboot", 2, {}, KNONE),
        Script<KM_SPAWN_BINARY, SpawnBinary>("SpawnBinary", 2, {KS}, KNONE),
        Script<KM_SET_JAPAN_BUILD, SetJapanBuild>("SetJapanBuild", 4, {KB}, KNONE),
        Script<KM_GET_JAPAN_BUILD, GetJapanBuild>("GetJapanBuild", 4, {}, KB),
        Script<KM_RELOAD_ADDITIONAL_DATABASE, ReloadAdditionalDatabase>("ReloadAdditionalDatabase", 3, {},
                                                                        KNONE),
        Empty("SetMenuLangSet", 4, {KI}, KNONE, false, MARKED),
        Script<KM_GET_MENU_LANG_SET, GetMenuLangSet>("GetMenuLangSet", 4, {}, KI, MARKED),
        Script<KM_SET_RATING_LEVEL, SetRatingLevel>("SetRatingLevel", 4, {KI}, KNONE),
        Script<KM_GET_RATING_LEVEL, GetRatingLevel>("GetRatingLevel", 4, {}, KI),
        Script<KM_GET_TITLE_ID, GetTitleId>("GetTitleID", 4, {}, KS),
        Script<KM_GET_SERVICE_ID, GetServiceId>("GetServiceID", 4, {}, KS),
        Script<KM_GET_NEED_INVERT_CROSS_AND_CIRCLE, GetNeedInvertCrossAndCircle>(
            "GetNeedInvertCrossAndCircle", 4, {}, KB),
        Script<KM_IS_FILE_EXISTS, IsFileExists>("IsFileExists", 4, {KS}, KB),
        Script<KM_GET_INI_KEY_AS_STRING, GetIniKeyAsString>("GetIniKeyAsString", 4, {KS, KS, KS}, KS),
        Script<KM_GET_INI_KEY_AS_INT, GetIniKeyAsInt>("GetIniKeyAsInt", 4, {KS, KS, KI}, KI),
        Script<KM_IS_INI_KEY_EXISTS, IsIniKeyExists>("IsIniKeyExists", 4, {KS, KS}, KB, MARKED),
        Script<KM_LIST_USED_BIGFILES, ListUsedBigfiles>("ListUsedBigfiles", 3, {}, KS),
        Script<KM_RELOAD_ALL_ADDITIONAL_DATABASE, ReloadAllAdditionalDatabase>("ReloadAllAdditionalDatabase",
                                                                               3, {}, KNONE),
        Script<KM_SET_TIME_SCALE, SetTimeScale>("SetTimeScale", 4, {KF}, KNONE),
        Empty("DumpComInstances", 4, {KS}, KNONE, false),
        Empty("DumpMemory", 4, {KS}, KNONE, false),
        Empty("EnableLiveStreaming", 4, {KB}, KNONE, false),
        Script<KM_LOAD_PLUGIN, LoadPlugin>("LoadPlugin", 2, {KS}, KB),
        Empty("PrintInFile", 2, {KS, KS}, KNONE, false),
        Script<KM_STRING_START_WITH, StringStartWith>("StringStartWith", 4, {KS, KS}, KB),
        Script<KM_SET_CURSOR_MODE, SetCursorMode>("SetCursorMode", 4, {KI}, KNONE),
        Script<KM_GET_CURSOR_MODE, GetCursorMode>("GetCursorMode", 4, {}, KI),
        Script<KM_SET_PANNING_RULE, SetPanningRule>("SetPanningRule", 4, {KI}, KNONE),
        Script<KM_OPEN_URL, OpenUrl>("OpenURL", 4, {KS}, KNONE),
        // No store overlay or rich presence on this system.
        Empty("ActivateSteamOverlayToStore", 4, {KI}, KNONE, false),
        Empty("SetSteamRichPresence", 4, {KS, KS}, KNONE, false),
    };
    static_assert(sizeof(methods) / sizeof(methods[0]) == KM_COUNT);
    AddMethodRows(descriptor, methods);
}
} // namespace

void KERNEL::Declare(COM_CLASS_DESCRIPTOR* descriptor)
{
    descriptor->AddConstant("MAX_PRIORITY", MAX_PRIORITY);
    descriptor->AddConstant("NORMAL_PRIORITY", NORMAL_PRIORITY);
    descriptor->AddConstant("MIN_PRIORITY", MIN_PRIORITY);
    descriptor->SetMethodNative(METHOD_CONSTRUCTOR, ConstructKernel);
    descriptor->SetMethodNative(METHOD_DESTRUCTOR, DestroyKernel);
    s_firstMethod = static_cast<i32>(descriptor->GetMethodCount());
    AddKernelMethods(descriptor);
    if (MODULE_ABC* registry = MODULE_ABC::Get())
    {
        void* instance = descriptor->IsSingletonClass()
                             ? static_cast<COM_SINGLETON_CLASS_DESCRIPTOR*>(descriptor)->PeekSingleton()
                             : nullptr;
        registry->RegisterService(CLASS_ID, STRING("KERNEL"), descriptor, instance);
    }
}
} // namespace KMT

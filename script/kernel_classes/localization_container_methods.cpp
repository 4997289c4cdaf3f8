// LOCALIZATION_CONTAINER's declaration: its natives, the script methods on texts and sounds by
// language, and its chunk readers.
#include "script/kernel_classes/localization_container.h"

#include "script/kernel_classes/sound_data.h"
#include "script/script_call.h"

#include "object_model/class_declaration.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/com_declarations.h"

#include "core/string.h"

#include <lua5.1/lua.hpp>

namespace KMT
{
namespace
{
constexpr i32 LOCALIZATION_TEXT_CLASS = CLASS_STRING;
constexpr i32 LOCALIZATION_NO_CLASS = CLASS_RESERVED;
constexpr i32 LOCALIZATION_SOUND_CLASS = SOUND_DATA::CLASS_ID;
// Set on the methods that take or give sound objects.
constexpr u32 LOCALIZATION_SOUND_METHOD_FLAG = 0x2;
constexpr u32 LOCALIZATION_ADDED_TEXT_FLAGS = 1;

i64 ConstructLocalizationInMemory(void*, void*, void*)
{
    return 0;
}

// The frame of a method by its name, and the container it is called on (loaded when needed).
struct LOCALIZATION_FRAME
{
    LOCALIZATION_FRAME(lua_State* state, const char* method)
        : _frame(state, LOCALIZATION_CONTAINER::CLASS_ID, MethodIndex(method))
    {
        if (_frame.HasSelf())
            _self = ComCast<LOCALIZATION_CONTAINER>(_frame.GetObject());
    }

    static i32 MethodIndex(const char* name)
    {
        const COM_CLASS_DESCRIPTOR* descriptor = FindClass(LOCALIZATION_CONTAINER::CLASS_ID);
        return descriptor != nullptr ? descriptor->FindMethod(name) : -1;
    }

    // The language of argument 0.
    LOCALIZED_LANGUAGE* Language(bool emptyMeansInterface)
    {
        if (_self == nullptr)
            return nullptr;
        return _self->FindLanguageEntry(ScriptLanguageIndex(_frame.ReadString(0), emptyMeansInterface));
    }

    SCRIPT_METHOD_FRAME _frame;
    LOCALIZATION_CONTAINER* _self = nullptr;
};

int LocalizationInitWithAllLanguagesMethod(lua_State* state)
{
    LOCALIZATION_FRAME call(state, "InitWithAllLanguages");
    if (call._self != nullptr)
        call._self->AddAllLanguages();
    return 0;
}

int LocalizationAddStringAnsiMethod(lua_State* state)
{
    LOCALIZATION_FRAME call(state, "AddStringAnsi");
    if (call._self != nullptr)
        call._self->AddTextToAll(call._frame.ReadString(0), LOCALIZATION_ADDED_TEXT_FLAGS);
    return 0;
}

int LocalizationGetStringAnsiMethod(lua_State* state)
{
    LOCALIZATION_FRAME call(state, "GetStringAnsi");
    WSTRING text;
    if (const LOCALIZED_LANGUAGE* language = call.Language(true); language != nullptr)
        language->GetText(call._frame.ReadString(1), text);
    return call._frame.PushString(text.ToString());
}

int LocalizationSetStringAnsiMethod(lua_State* state)
{
    LOCALIZATION_FRAME call(state, "SetStringAnsi");
    if (LOCALIZED_LANGUAGE* language = call.Language(true); language != nullptr)
        language->SetText(call._frame.ReadString(1), call._frame.ReadString(2).ToWide());
    return 0;
}

int LocalizationAddSoundDataMethod(lua_State* state)
{
    LOCALIZATION_FRAME call(state, "AddSoundData");
    if (call._self != nullptr)
        call._self->AddSoundToAll(call._frame.ReadString(0));
    return 0;
}

int PushLocalizedSound(LOCALIZATION_FRAME& call)
{
    COM_HANDLE sound;
    if (const LOCALIZED_LANGUAGE* language = call.Language(false); language != nullptr)
        language->GetSound(call._frame.ReadString(1), sound);
    return call._frame.PushHandle(sound);
}

int LocalizationGetSoundDataMethod(lua_State* state)
{
    LOCALIZATION_FRAME call(state, "GetSoundData");
    return PushLocalizedSound(call);
}

int LocalizationGetFlowDialogMethod(lua_State* state)
{
    LOCALIZATION_FRAME call(state, "GetFlowDialog");
    return PushLocalizedSound(call);
}

int LocalizationSetSoundDataMethod(lua_State* state)
{
    LOCALIZATION_FRAME call(state, "SetSoundData");
    LOCALIZED_LANGUAGE* language = call.Language(false);
    COM_HANDLE sound;
    if (language != nullptr && call._frame.ReadHandle(2, sound))
        language->SetSound(call._frame.ReadString(1), sound);
    return 0;
}

int LocalizationGetStringUtf8Method(lua_State* state)
{
    LOCALIZATION_FRAME call(state, "GetStringUTF8");
    if (call._self == nullptr)
    {
        lua_pushnil(state);
        return 1;
    }
    WSTRING text;
    if (const LOCALIZED_LANGUAGE* language = call.Language(true); language != nullptr)
        language->GetText(call._frame.ReadString(1), text);
    const UTF8_STRING bytes = text.ToUtf8();
    lua_pushlstring(state, bytes.GetData(), static_cast<size_t>(bytes.GetLength()));
    return 1;
}

int LocalizationSetStringUtf8Method(lua_State* state)
{
    LOCALIZATION_FRAME call(state, "SetStringUTF8");
    if (LOCALIZED_LANGUAGE* language = call.Language(true); language != nullptr)
    {
        const STRING bytes = call._frame.ReadString(2);
        language->SetText(call._frame.ReadString(1),
                          UTF8_STRING(bytes.GetData(), bytes.GetLength()).ToWide());
    }
    return 0;
}
} // namespace

void LOCALIZATION_CONTAINER::Declare(COM_CLASS_DESCRIPTOR* descriptor)
{
    descriptor->SetMethodNative(METHOD_CONSTRUCTOR, ConstructObject<LOCALIZATION_CONTAINER>);
    descriptor->SetMethodNative(METHOD_DESTRUCTOR, DestroyCommunicator);
    descriptor->SetMethodNative(METHOD_CONSTRUCTOR_IN_MEMORY, ConstructLocalizationInMemory);
    descriptor->SetDeclaredFlag(1);
    const COM_METHOD_ROW methods[] = {
        {"InitWithAllLanguages",
         2,
         LocalizationInitWithAllLanguagesMethod,
         nullptr,
         {},
         LOCALIZATION_NO_CLASS},
        {"AddStringAnsi",
         2,
         LocalizationAddStringAnsiMethod,
         nullptr,
         {LOCALIZATION_TEXT_CLASS},
         LOCALIZATION_NO_CLASS},
        {"GetStringAnsi",
         2,
         LocalizationGetStringAnsiMethod,
         nullptr,
         {LOCALIZATION_TEXT_CLASS, LOCALIZATION_TEXT_CLASS},
         LOCALIZATION_TEXT_CLASS},
        {"SetStringAnsi",
         2,
         LocalizationSetStringAnsiMethod,
         nullptr,
         {LOCALIZATION_TEXT_CLASS, LOCALIZATION_TEXT_CLASS, LOCALIZATION_TEXT_CLASS},
         LOCALIZATION_NO_CLASS},
        {"AddSoundData",
         2,
         LocalizationAddSoundDataMethod,
         nullptr,
         {LOCALIZATION_TEXT_CLASS},
         LOCALIZATION_NO_CLASS,
         LOCALIZATION_SOUND_METHOD_FLAG},
        {"GetSoundData",
         2,
         LocalizationGetSoundDataMethod,
         nullptr,
         {LOCALIZATION_TEXT_CLASS, LOCALIZATION_TEXT_CLASS},
         LOCALIZATION_SOUND_CLASS,
         LOCALIZATION_SOUND_METHOD_FLAG},
        {"SetSoundData",
         2,
         LocalizationSetSoundDataMethod,
         nullptr,
         {LOCALIZATION_TEXT_CLASS, LOCALIZATION_TEXT_CLASS, LOCALIZATION_SOUND_CLASS},
         LOCALIZATION_NO_CLASS,
         LOCALIZATION_SOUND_METHOD_FLAG},
        {"GetFlowDialog",
         2,
         LocalizationGetFlowDialogMethod,
         nullptr,
         {LOCALIZATION_TEXT_CLASS, LOCALIZATION_TEXT_CLASS},
         LOCALIZATION_SOUND_CLASS,
         LOCALIZATION_SOUND_METHOD_FLAG},
        {"GetStringUTF8",
         2,
         LocalizationGetStringUtf8Method,
         nullptr,
         {LOCALIZATION_TEXT_CLASS, LOCALIZATION_TEXT_CLASS},
         LOCALIZATION_TEXT_CLASS},
        {"SetStringUTF8",
         2,
         LocalizationSetStringUtf8Method,
         nullptr,
         {LOCALIZATION_TEXT_CLASS, LOCALIZATION_TEXT_CLASS, LOCALIZATION_TEXT_CLASS},
         LOCALIZATION_NO_CLASS},
    };
    AddMethodRows(descriptor, methods);
    descriptor->AddChunkReader(CHUNK_TAG, CHUNK_VERSION_WITH_BYTE, ReadChunkWithByte);
    descriptor->AddChunkReader(CHUNK_TAG, CHUNK_VERSION, ReadChunk);
}
} // namespace KMT

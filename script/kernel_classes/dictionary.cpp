// DICTIONARY: its object, script methods, text dump and the empty "DICT" chunk.
#include "script/kernel_classes/dictionary.h"

#include "script/script_call.h"

#include "object_model/class_declaration.h"
#include "object_model/com_class_descriptor.h"
#include "kernel/io/file.h"
#include "kernel/io/file_stream.h"

#include <lua5.1/lua.hpp>

namespace KMT
{
namespace
{
// The script methods in declaration order; a method's index is the first one's plus its place.
enum DICTIONARY_METHOD : i32
{
    DM_CLEAR,
    DM_OUTPUT,
    DM_FLUSH_TO_FILE,
    DM_SET_BOOL,
    DM_GET_BOOL,
    DM_SET_INT,
    DM_GET_INT,
    DM_SET_FLOAT,
    DM_GET_FLOAT,
    DM_SET_STRING,
    DM_GET_STRING,
    DM_SET_STRING_UTF8,
    DM_GET_STRING_UTF8,
};

i32 g_firstDictionaryMethod = -1;

// The frame of one method and its instance; null when the call gives no live DICTIONARY.
struct DICTIONARY_CALL
{
    DICTIONARY_CALL(lua_State* state, DICTIONARY_METHOD method)
        : _frame(state, DICTIONARY::CLASS_ID,
                 g_firstDictionaryMethod < 0 ? -1 : g_firstDictionaryMethod + method)
    {
        _self = _frame.HasSelf() ? ComCast<DICTIONARY>(_frame.GetObject()) : nullptr;
    }

    SCRIPT_METHOD_FRAME _frame;
    DICTIONARY* _self = nullptr;
};

const VARIANT* FindValue(DICTIONARY& dictionary, const STRING& key, VARIANT_KIND kind)
{
    VARIANT_DICTIONARY::ITERATOR it = dictionary.GetValues().Find(key);
    return !it.IsEnd() && it->_value.GetKind() == kind ? &it->_value : nullptr;
}

int ClearMethod(lua_State* state)
{
    DICTIONARY_CALL call(state, DM_CLEAR);
    if (call._self != nullptr)
        call._self->GetValues().Clear();
    return 0;
}

int OutputMethod(lua_State* state)
{
    DICTIONARY_CALL call(state, DM_OUTPUT);
    if (call._self == nullptr)
        return 0;
    // Walks the entries and shows nothing: the dump to a file is FlushToFile.
    VARIANT_DICTIONARY& values = call._self->GetValues();
    for (VARIANT_DICTIONARY::ITERATOR it = values.Begin(); !it.IsEnd(); ++it)
    {
    }
    return 0;
}

int FlushToFileMethod(lua_State* state)
{
    DICTIONARY_CALL call(state, DM_FLUSH_TO_FILE);
    if (call._self != nullptr)
        call._self->WriteTextFile(call._frame.ReadString(0));
    return 0;
}

int SetBoolMethod(lua_State* state)
{
    DICTIONARY_CALL call(state, DM_SET_BOOL);
    if (call._self != nullptr)
        call._self->GetValues().SetBool(call._frame.ReadString(0), call._frame.ReadBool(1));
    return 0;
}

int GetBoolMethod(lua_State* state)
{
    DICTIONARY_CALL call(state, DM_GET_BOOL);
    if (call._self == nullptr)
        return 0;
    const STRING key = call._frame.ReadString(0);
    const bool fallback = call._frame.ReadBool(1);
    const VARIANT* value = FindValue(*call._self, key, VK_BOOL);
    return call._frame.PushBool(value != nullptr ? value->GetBool() : fallback);
}

int SetIntMethod(lua_State* state)
{
    DICTIONARY_CALL call(state, DM_SET_INT);
    if (call._self != nullptr)
        call._self->GetValues().SetInt(call._frame.ReadString(0), call._frame.ReadInt(1));
    return 0;
}

int GetIntMethod(lua_State* state)
{
    DICTIONARY_CALL call(state, DM_GET_INT);
    if (call._self == nullptr)
        return 0;
    const STRING key = call._frame.ReadString(0);
    const i32 fallback = call._frame.ReadInt(1);
    const VARIANT* value = FindValue(*call._self, key, VK_INT);
    return call._frame.PushInt(value != nullptr ? value->GetInt() : fallback);
}

int SetFloatMethod(lua_State* state)
{
    DICTIONARY_CALL call(state, DM_SET_FLOAT);
    if (call._self != nullptr)
        call._self->GetValues().SetFloat(call._frame.ReadString(0), call._frame.ReadFloat(1));
    return 0;
}

int GetFloatMethod(lua_State* state)
{
    DICTIONARY_CALL call(state, DM_GET_FLOAT);
    if (call._self == nullptr)
        return 0;
    const STRING key = call._frame.ReadString(0);
    const float fallback = call._frame.ReadFloat(1);
    const VARIANT* value = FindValue(*call._self, key, VK_FLOAT);
    return call._frame.PushFloat(value != nullptr ? value->GetFloat() : fallback);
}

int SetStringMethod(lua_State* state)
{
    DICTIONARY_CALL call(state, DM_SET_STRING);
    if (call._self != nullptr)
        call._self->GetValues().SetString(call._frame.ReadString(0), call._frame.ReadString(1));
    return 0;
}

int GetStringMethod(lua_State* state)
{
    DICTIONARY_CALL call(state, DM_GET_STRING);
    if (call._self == nullptr)
        return 0;
    const STRING key = call._frame.ReadString(0);
    const VARIANT* value = FindValue(*call._self, key, VK_STRING);
    return call._frame.PushString(value != nullptr ? value->GetText() : call._frame.ReadString(1));
}

int SetStringUtf8Method(lua_State* state)
{
    DICTIONARY_CALL call(state, DM_SET_STRING_UTF8);
    if (call._self == nullptr)
        return 0;
    const STRING text = call._frame.ReadString(1);
    const UTF8_STRING utf8(text.GetData(), text.GetLength());
    call._self->GetValues().SetWString(call._frame.ReadString(0), utf8.ToWide());
    return 0;
}

int GetStringUtf8Method(lua_State* state)
{
    DICTIONARY_CALL call(state, DM_GET_STRING_UTF8);
    if (call._self == nullptr)
        return 0;
    const STRING key = call._frame.ReadString(0);
    const VARIANT* value = FindValue(*call._self, key, VK_WSTRING);
    if (value == nullptr)
        return call._frame.PushString(call._frame.ReadString(1));
    const UTF8_STRING utf8 = value->GetWideText().ToUtf8();
    return call._frame.PushString(STRING(utf8.GetData(), utf8.GetLength()));
}

// Dictionaries live in memory only: the chunk is declared so stored objects load, and carries nothing.
bool ReadDictionaryChunk(CHUNK_STREAM&, COMMUNICATOR*)
{
    return true;
}

void WriteDictionaryChunk(STREAM&, COMMUNICATOR*, const COM_CHUNK_HANDLER*) {}

// Entry 1: the object's destructor in place; the memory is the instance record's to free.
i64 DestroyDictionary(void* object, void*, void*)
{
    if (object != nullptr)
        static_cast<DICTIONARY*>(object)->~DICTIONARY();
    return 0;
}
} // namespace

DICTIONARY::DICTIONARY(COM_INSTANCE* instance, COM_CLASS_DESCRIPTOR* cls) : COMMUNICATOR(instance, cls) {}

DICTIONARY::~DICTIONARY()
{
    _values.Clear();
}

void DICTIONARY::Declare(COM_CLASS_DESCRIPTOR* d)
{
    d->SetMethodNative(METHOD_CONSTRUCTOR, ConstructObject<DICTIONARY>);
    d->SetMethodNative(METHOD_DESTRUCTOR, DestroyDictionary);
    d->SetMethodNative(METHOD_CONSTRUCTOR_IN_MEMORY, ConstructObject<DICTIONARY>);
    g_firstDictionaryMethod = static_cast<i32>(d->GetMethodCount());
    const COM_METHOD_ROW methods[] = {
        {"Clear", 4, ClearMethod, nullptr, {}, CLASS_RESERVED},
        {"Output", 4, OutputMethod, nullptr, {}, CLASS_RESERVED},
        {"FlushToFile", 4, FlushToFileMethod, nullptr, {CLASS_STRING}, CLASS_RESERVED},
        {"SetBoolForKey", 4, SetBoolMethod, nullptr, {CLASS_STRING, CLASS_BOOL}, CLASS_RESERVED},
        {"GetBoolForKey", 4, GetBoolMethod, nullptr, {CLASS_STRING, CLASS_BOOL}, CLASS_BOOL},
        {"SetIntForKey", 4, SetIntMethod, nullptr, {CLASS_STRING, CLASS_INT}, CLASS_RESERVED},
        {"GetIntForKey", 4, GetIntMethod, nullptr, {CLASS_STRING, CLASS_INT}, CLASS_INT},
        {"SetFloatForKey", 4, SetFloatMethod, nullptr, {CLASS_STRING, CLASS_FLOAT}, CLASS_RESERVED},
        {"GetFloatForKey", 4, GetFloatMethod, nullptr, {CLASS_STRING, CLASS_FLOAT}, CLASS_FLOAT},
        {"SetStringForKey", 4, SetStringMethod, nullptr, {CLASS_STRING, CLASS_STRING}, CLASS_RESERVED},
        {"GetStringForKey", 4, GetStringMethod, nullptr, {CLASS_STRING, CLASS_STRING}, CLASS_STRING},
        {"SetStringUTF8ForKey",
         4,
         SetStringUtf8Method,
         nullptr,
         {CLASS_STRING, CLASS_STRING},
         CLASS_RESERVED},
        {"GetStringUTF8ForKey", 4, GetStringUtf8Method, nullptr, {CLASS_STRING, CLASS_STRING}, CLASS_STRING},
    };
    AddMethodRows(d, methods);
    d->AddChunkReader("DICT", 0, ReadDictionaryChunk);
    d->AddChunkWriter("DICT", 0, WriteDictionaryChunk);
}

bool DICTIONARY::FormatLine(const STRING& key, const VARIANT& value, STRING& line)
{
    const char* kind = nullptr;
    switch (value.GetKind())
    {
    case VK_BOOL:
        kind = "bool";
        break;
    case VK_INT:
        kind = "int";
        break;
    case VK_FLOAT:
        kind = "float";
        break;
    case VK_STRING:
        kind = "string";
        break;
    default:
        return false;
    }
    // Key and text appended as they are: a formatted line would be bounded by the format scratch.
    line = kind;
    line.AppendCString(" value for key '").Append(key).AppendCString("' : ");
    switch (value.GetKind())
    {
    case VK_BOOL:
        line.AppendCString(value.GetBool() ? "true" : "false");
        break;
    case VK_INT:
        line.AppendFormat("%d", value.GetInt());
        break;
    case VK_FLOAT:
        line.AppendFormat("%f", static_cast<double>(value.GetFloat()));
        break;
    default:
        line.Append(value.GetText());
        break;
    }
    return true;
}

void DICTIONARY::WriteTextFile(const STRING& path)
{
    RemoveFile(path.GetData());
    FILE_STREAM stream;
    if (!stream.Open(path.GetData(), FSM_CREATE, OPEN_FILE_WAIT, FILE_ROOT_AS_GIVEN))
        return;
    STRING line;
    for (VARIANT_DICTIONARY::ITERATOR it = _values.Begin(); !it.IsEnd(); ++it)
    {
        if (FormatLine(it->_key, it->_value, line))
            stream.WriteLine(line.GetData());
    }
    stream.Close(true);
}
} // namespace KMT

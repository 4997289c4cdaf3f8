// The runners of script text: buffers, files, one-line expressions, compiled and named chunks,
// and the test for an empty script method.
#include "script/script_call.h"

#include "script/script_chunk_format.h"
#include "script/value_array.h"
#include "script/vm_service.h"

#include "kernel/io/file.h"

#include "core/byte_buffer.h"
#include "core/mem.h"
#include "core/stream.h"

#include <lua5.1/lua.hpp>

#include <cfloat>
#include <cstdio>
#include <cstring>

namespace KMT
{
namespace
{
const char* const EVALUATION_FUNCTION = "GenericFunctionToEvaluate";

enum EVALUATION_KIND
{
    EVALUATE_BOOL,
    EVALUATE_FLOAT,
    EVALUATE_EXPRESSION,
};

struct EVALUATION
{
    EVALUATION_KIND _kind;
    bool _bool = false;
    float _float = -FLT_MAX;
    STRING* _text = nullptr;
};

int EvaluateBody(lua_State* state, void* context)
{
    EVALUATION& evaluation = *static_cast<EVALUATION*>(context);
    lua_getglobal(state, EVALUATION_FUNCTION);
    const int status = lua_pcall(state, 0, 1, 0);
    if (status == 0)
    {
        if (evaluation._kind == EVALUATE_BOOL)
            evaluation._bool = lua_type(state, -1) == LUA_TBOOLEAN && lua_toboolean(state, -1);
        else if (evaluation._kind == EVALUATE_FLOAT && lua_isnumber(state, -1))
            evaluation._float = static_cast<float>(lua_tonumber(state, -1));
        else if (evaluation._kind == EVALUATE_EXPRESSION)
            SCRIPT_CALL(state).DescribeStack(*evaluation._text, true);
    }
    else if (evaluation._kind == EVALUATE_EXPRESSION)
    {
        size_t length = 0;
        const char* message = lua_type(state, -1) == LUA_TSTRING ? lua_tolstring(state, -1, &length) : "";
        evaluation._text->Assign(message, static_cast<i32>(length));
    }
    lua_pop(state, 1);
    return 0;
}

int ClearEvaluationBody(lua_State* state, void*)
{
    lua_pushnil(state);
    lua_setglobal(state, EVALUATION_FUNCTION);
    return 0;
}

void Evaluate(SCRIPT_CALL& call, const STRING& expression, EVALUATION& evaluation)
{
    if (call.GetState() == nullptr)
        return;
    // One lock level across define, call and clear: another thread must not swap the function.
    SCRIPT_STATE_LOCK_SCOPE lock(call.GetState());
    STRING text("function GenericFunctionToEvaluate() return (");
    text.Append(expression);
    text.AppendCString(") end");
    if (call.RunBuffer(text.GetData(), text.GetLength()) == 0)
        RunProtected(call.GetState(), EvaluateBody, &evaluation, 0, 0);
    RunProtected(call.GetState(), ClearEvaluationBody, nullptr, 0, 0);
}

struct EMPTY_METHOD_QUERY
{
    const STRING* _path;
    const char* _name;
    const char* _emptyFunction;
    bool _empty = true;
};

int EmptyMethodBody(lua_State* state, void* context)
{
    EMPTY_METHOD_QUERY& query = *static_cast<EMPTY_METHOD_QUERY*>(context);
    lua_pushstring(state, query._emptyFunction);
    lua_rawget(state, LUA_GLOBALSINDEX);
    const int empty = lua_gettop(state);
    lua_pushnil(state);
    const bool container = PushGlobalPath(state, *query._path);
    if (!container)
        return 0;
    lua_gettable(state, -2);
    if (lua_type(state, -1) != LUA_TTABLE)
        return 0;
    lua_pushstring(state, query._name);
    lua_rawget(state, -2);
    if (lua_type(state, -1) == LUA_TFUNCTION && !lua_iscfunction(state, -1) &&
        !lua_rawequal(state, -1, empty))
        query._empty = false;
    return 0;
}

int WriteChunkPiece(lua_State*, const void* piece, size_t size, void* context)
{
    static_cast<BYTE_BUFFER*>(context)->Append(piece, static_cast<u32>(size));
    return 0;
}

int DumpBody(lua_State* state, void* context)
{
    lua_dump(state, WriteChunkPiece, context);
    return 0;
}
} // namespace

i32 SCRIPT_CALL::RunBuffer(const char* text, i32 length, STRING* error)
{
    if (text == nullptr || length <= 0)
        return 0;
    if (_state == nullptr)
        return LUA_ERRRUN;
    SCRIPT_STATE_LOCK_SCOPE lock(_state);
    i32 status = LoadScriptBuffer(_state, text, static_cast<size_t>(length), "Buffer");
    if (status == LUA_ERRSYNTAX)
    {
        if (error != nullptr && (lua_type(_state, -1) == LUA_TSTRING || lua_type(_state, -1) == LUA_TNUMBER))
        {
            STRING message;
            DescribeStack(message, true);
            error->Format("Lua compilation error!\n\nDetails\n      %s\n\n", message.GetData());
        }
        lua_pop(_state, 1);
        return status;
    }
    if (status != 0)
    {
        if (error != nullptr)
            *error = "Lua memory allocation error!";
        lua_pop(_state, 1);
        return status;
    }
    status = lua_pcall(_state, 0, LUA_MULTRET, 0);
    if (status != 0)
    {
        if (error != nullptr)
            DescribeStack(*error, true);
        lua_pop(_state, 1);
        // The C++ build answers -1 for an exception it swallowed: a run-time error.
        if (status < 0)
            status = LUA_ERRRUN;
    }
    return status;
}

bool SCRIPT_CALL::EvaluateBool(const STRING& expression)
{
    EVALUATION evaluation{EVALUATE_BOOL};
    Evaluate(*this, expression, evaluation);
    return evaluation._bool;
}

float SCRIPT_CALL::EvaluateFloat(const STRING& expression)
{
    EVALUATION evaluation{EVALUATE_FLOAT};
    Evaluate(*this, expression, evaluation);
    return evaluation._float;
}

void SCRIPT_CALL::EvaluateExpression(const STRING& expression, STRING& out)
{
    EVALUATION evaluation{EVALUATE_EXPRESSION};
    evaluation._text = &out;
    Evaluate(*this, expression, evaluation);
}

bool SCRIPT_CALL::IsEmptyScriptMethod(const STRING& path, const char* name)
{
    VM_SERVICE* service = VM_SERVICE::Get();
    if (_state == nullptr || name == nullptr)
        return true;
    EMPTY_METHOD_QUERY query{&path, name, service ? service->GetEmptyFunctionName().GetData() : "_EmptyFunc"};
    if (RunProtected(_state, EmptyMethodBody, &query, 0, 0) != 0)
        return true;
    return query._empty;
}

i32 RunScriptFile(SCRIPT_CALL& call, const STRING& fileName)
{
    i32 error = 0;
    FILE* file = OpenFile(fileName.GetData(), FM_READ, &error, OPEN_FILE_WAIT, FILE_ROOT_AS_GIVEN);
    if (file == nullptr)
        return SCRIPT_CALL::STATUS_FILE_NOT_OPENED;
    const u32 size = file->GetSize();
    const u32 rounded = (size + 511u) & ~511u;
    char* buffer = static_cast<char*>(MEM::Allocate(rounded + 1));
    bool read = buffer != nullptr && (size == 0 || file->ReadAt(buffer, 0, size, true));
    CloseFile(file);
    i32 status = SCRIPT_CALL::STATUS_FILE_NOT_OPENED;
    if (read)
    {
        buffer[size] = 0;
        status = call.RunBuffer(buffer, static_cast<i32>(size));
    }
    MEM::Free(buffer);
    return status;
}

void PrintScriptError(const char* text)
{
    std::fprintf(stderr, "Script Error : %s\n", text);
    std::fflush(stderr);
}

namespace
{
void ReportCompilationError(lua_State* state)
{
    if (lua_type(state, -1) != LUA_TSTRING && lua_type(state, -1) != LUA_TNUMBER)
        return;
    STRING message;
    SCRIPT_CALL(state).DescribeStack(message, true);
    STRING text("Lua Compilation Error : ");
    text.Append(message);
    PrintScriptError(text.GetData());
}

// The converter reads 32-bit lengths.
constexpr size_t MAX_CHUNK_SIZE = 0xFFFFFFFFu;

// The library's way of naming a chunk in a message: "=name" and "@file" bare, else [string "name"].
void PushChunkError(lua_State* state, const char* chunkName)
{
    const char* const problem = "truncated, corrupt or unsupported precompiled chunk";
    if (chunkName != nullptr && (chunkName[0] == '=' || chunkName[0] == '@'))
        lua_pushfstring(state, "%s: %s", chunkName + 1, problem);
    else
        lua_pushfstring(state, "[string \"%s\"]: %s", chunkName != nullptr ? chunkName : "?", problem);
}

bool CompileText(lua_State* state, const char* text, u32 length, STREAM& stream, const char* chunkName)
{
    if (state == nullptr || (text == nullptr && length != 0))
        return false;
    SCRIPT_STATE_LOCK_SCOPE lock(state);
    if (LoadScriptBuffer(state, text != nullptr ? text : "", length, chunkName) == 0)
        return DumpChunk(state, stream);
    ReportCompilationError(state);
    lua_pop(state, 1);
    return false;
}

struct NAMED_CHUNK_CALL
{
    const VALUE_ARRAY* _arguments;
    bool _allPushed = false;
};

// The loaded chunk is argument 1; an argument that cannot be made leaves the chunk unrun.
int CallNamedChunkBody(lua_State* state, void* context)
{
    NAMED_CHUNK_CALL& call = *static_cast<NAMED_CHUNK_CALL*>(context);
    const i32 count = static_cast<i32>(call._arguments->GetCount());
    if (VM_SERVICE::PushValueArray(state, *call._arguments, count) != count)
        return 0;
    call._allPushed = true;
    lua_call(state, count, LUA_MULTRET);
    return lua_gettop(state);
}
} // namespace

bool DumpChunk(lua_State* state, STREAM& stream)
{
    BYTE_BUFFER native(4096);
    if (RunProtected(state, DumpBody, &native, 1, 0) != 0)
        return false;
    // The stored form: 4-byte sizes and float numbers, in the calling thread's byte order.
    BYTE_BUFFER stored(4096);
    if (!ConvertChunk(native.GetData(), native.GetLength(), StoredChunkLayout(), stored))
        return false;
    stream.Write(stored.GetData(), stored.GetLength());
    return true;
}

int LoadScriptBuffer(lua_State* state, const char* text, size_t length, const char* chunkName)
{
    // The library's loader trusts a chunk's counts and sizes, so no chunk reaches it unread: the
    // checked converter rewrites every one, of either layout, into the library's own.
    if (length == 0 || text[0] != LUA_SIGNATURE[0])
        return luaL_loadbuffer(state, text, length, chunkName);
    BYTE_BUFFER converted(4096);
    if (length > MAX_CHUNK_SIZE || !ConvertChunk(reinterpret_cast<const u8*>(text), static_cast<u32>(length),
                                                 NativeChunkLayout(), converted))
    {
        PushChunkError(state, chunkName);
        return LUA_ERRSYNTAX;
    }
    return luaL_loadbuffer(state, reinterpret_cast<const char*>(converted.GetData()), converted.GetLength(),
                           chunkName);
}

bool CompileScriptBuffer(lua_State* state, const STRING& text, STREAM& stream, const char* chunkName)
{
    return CompileText(state, text.GetData(), static_cast<u32>(text.GetLength()), stream, chunkName);
}

bool CompileScriptObject(lua_State* state, const char* text, u32 length, STREAM& stream)
{
    return CompileText(state, text, length, stream, "@OBSOLETE");
}

bool CompileNamedChunk(lua_State* state, const char* text, i32 length, const char* chunkName,
                       const VALUE_ARRAY& arguments)
{
    if (text == nullptr)
        return true;
    if (state == nullptr || length < 0)
        return false;
    SCRIPT_STATE_LOCK_SCOPE lock(state);
    const int top = lua_gettop(state);
    const int status = LoadScriptBuffer(state, text, static_cast<size_t>(length), chunkName);
    if (status == 0)
    {
        NAMED_CHUNK_CALL call{&arguments};
        if (RunProtected(state, CallNamedChunkBody, &call, 1, -1) == 0 && call._allPushed)
            return true;
    }
    else if (status == LUA_ERRSYNTAX)
        ReportCompilationError(state);
    lua_settop(state, top);
    return false;
}
} // namespace KMT

// The runners of script text: buffers, files, one-line expressions, compiled and named chunks,
// the test for an empty script method, and the scripts' own loaders.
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

namespace
{
// Past this a file's length no longer fits a run's i32 length and its rounded buffer size.
constexpr u32 MAX_SCRIPT_FILE_SIZE = 0x7FFFFDFFu;

// Frees a MEM block on every way out, a Lua error's unwinding included.
class MEM_BLOCK_SCOPE
{
public:
    explicit MEM_BLOCK_SCOPE(char* block) : _block(block) {}
    ~MEM_BLOCK_SCOPE() { MEM::Free(_block); }
    MEM_BLOCK_SCOPE(const MEM_BLOCK_SCOPE&) = delete;
    MEM_BLOCK_SCOPE& operator=(const MEM_BLOCK_SCOPE&) = delete;

    char* Get() const { return _block; }

private:
    char* _block;
};

// The whole file in a MEM block of its size rounded up to a multiple of 512, plus a closing zero;
// null when it cannot be opened or read.
char* ReadScriptFile(const char* name, u32& size)
{
    i32 error = 0;
    FILE* file = OpenFile(name, FM_READ, &error, OPEN_FILE_WAIT, FILE_ROOT_AS_GIVEN);
    if (file == nullptr)
        return nullptr;
    size = file->GetSize();
    char* buffer = nullptr;
    if (size <= MAX_SCRIPT_FILE_SIZE)
        buffer = static_cast<char*>(MEM::Allocate(((size + 511u) & ~511u) + 1));
    const bool read = buffer != nullptr && (size == 0 || file->ReadAt(buffer, 0, size, true));
    CloseFile(file);
    if (!read)
    {
        MEM::Free(buffer);
        return nullptr;
    }
    buffer[size] = 0;
    return buffer;
}
} // namespace

i32 RunScriptFile(SCRIPT_CALL& call, const STRING& fileName)
{
    u32 size = 0;
    MEM_BLOCK_SCOPE text{ReadScriptFile(fileName.GetData(), size)};
    if (text.Get() == nullptr)
        return SCRIPT_CALL::STATUS_FILE_NOT_OPENED;
    return call.RunBuffer(text.Get(), static_cast<i32>(size));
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

namespace
{
// The base library's answer: the function, or nil and the message.
int AnswerLoaded(lua_State* state, int status)
{
    if (status == 0)
        return 1;
    lua_pushnil(state);
    lua_insert(state, -2);
    return 2;
}

int ScriptLoadString(lua_State* state)
{
    size_t length = 0;
    const char* text = luaL_checklstring(state, 1, &length);
    const char* chunkName = luaL_optstring(state, 2, text);
    return AnswerLoaded(state, LoadScriptBuffer(state, text, length, chunkName));
}

// Argument 1 is a reader function; its pieces joined, up to a nil or an empty string.
int JoinReaderPieces(lua_State* state)
{
    luaL_Buffer buffer;
    luaL_buffinit(state, &buffer);
    for (;;)
    {
        lua_pushvalue(state, 1);
        lua_call(state, 0, 1);
        if (lua_isnil(state, -1) || (lua_isstring(state, -1) && lua_objlen(state, -1) == 0))
        {
            lua_pop(state, 1);
            break;
        }
        if (!lua_isstring(state, -1))
            return luaL_error(state, "reader function must return a string");
        luaL_addvalue(&buffer);
    }
    luaL_pushresult(&buffer);
    return 1;
}

int ScriptLoad(lua_State* state)
{
    luaL_checktype(state, 1, LUA_TFUNCTION);
    const char* chunkName = luaL_optstring(state, 2, "=(load)");
    lua_pushcfunction(state, JoinReaderPieces);
    lua_pushvalue(state, 1);
    // A failing reader answers nil and its message, as a failing load does.
    if (lua_pcall(state, 1, 1, 0) != 0)
        return AnswerLoaded(state, LUA_ERRRUN);
    size_t length = 0;
    const char* text = lua_tolstring(state, -1, &length);
    return AnswerLoaded(state, LoadScriptBuffer(state, text, length, chunkName));
}

// Pushes the file's chunk or an error message; answers the load status.
int LoadScriptFileChunk(lua_State* state, const char* name)
{
    u32 size = 0;
    MEM_BLOCK_SCOPE text{ReadScriptFile(name, size)};
    if (text.Get() == nullptr)
    {
        lua_pushfstring(state, "cannot open %s", name);
        return LUA_ERRFILE;
    }
    // A first line starting with '#' is skipped as the library does, keeping its line break so
    // that line numbers stay right.
    u32 start = 0;
    if (size > 0 && text.Get()[0] == '#')
        while (start < size && text.Get()[start] != '\n')
            ++start;
    STRING chunkName("@");
    chunkName.AppendCString(name);
    return LoadScriptBuffer(state, text.Get() + start, size - start, chunkName.GetData());
}

int ScriptLoadFile(lua_State* state)
{
    return AnswerLoaded(state, LoadScriptFileChunk(state, luaL_checkstring(state, 1)));
}

int ScriptDoFile(lua_State* state)
{
    const char* name = luaL_checkstring(state, 1);
    const int top = lua_gettop(state);
    if (LoadScriptFileChunk(state, name) != 0)
        return lua_error(state);
    lua_call(state, 0, LUA_MULTRET);
    return lua_gettop(state) - top;
}
} // namespace

void InstallScriptLoaders(lua_State* state)
{
    const luaL_Reg loaders[] = {{"loadstring", ScriptLoadString},
                                {"load", ScriptLoad},
                                {"loadfile", ScriptLoadFile},
                                {"dofile", ScriptDoFile}};
    for (const luaL_Reg& loader : loaders)
    {
        lua_pushcfunction(state, loader.func);
        lua_setglobal(state, loader.name);
    }
}
} // namespace KMT

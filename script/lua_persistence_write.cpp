// Writing Lua value graphs: each value once in full, then by its reference number; a Lua function
// as its dumped prototype walked by the chunk-format cursor, and each upvalue in full, as the
// library's public interface cannot tell shared ones apart. Threads are refused.
#include "script/lua_persistence.h"

#include "script/lua_persistence_format.h"
#include "script/script_chunk_format.h"
#include "script/vm_service.h"

#include "core/byte_buffer.h"

#include <lua5.1/lua.hpp>

namespace KMT
{
namespace
{
// The format is in machine order and never swapped, unlike the engine's streams; the output grows
// by the buffer's steps rather than to each new length.
struct PERSIST_WRITER
{
    lua_State* _state;
    i32 _counter = 0;
    BYTE_BUFFER _out{4096};

    void Bytes(const void* bytes, u32 n)
    {
        if (n != 0 && _out.Append(bytes, n) == nullptr)
            luaL_error(_state, "memory allocation error: block too big");
    }
    void I32(i32 value) { Bytes(&value, 4); }
    void U8(u8 value) { Bytes(&value, 1); }
    void U64(u64 value) { Bytes(&value, 8); }
    // A record written here in full: the flag, the next reference number, the tag.
    void Begin(i32 tag)
    {
        I32(1);
        I32(++_counter);
        I32(tag);
    }
};

void WriteRecord(PERSIST_WRITER& writer, i32 depth);

// Runs the value's "__persist" field; answers true when a rebuild function was written, false
// when the value is to be written literally.
bool WriteByPersistField(PERSIST_WRITER& writer, int value, bool userdata, i32 depth)
{
    lua_State* state = writer._state;
    if (!lua_getmetatable(state, value))
    {
        if (userdata)
            luaL_error(state, "Type not literally persistable by default");
        return false;
    }
    lua_pushstring(state, "__persist");
    lua_rawget(state, -2);
    lua_remove(state, -2);
    const int type = lua_type(state, -1);
    if (type == LUA_TNIL || (type == LUA_TBOOLEAN && lua_toboolean(state, -1)))
    {
        if (type == LUA_TNIL && userdata)
            luaL_error(state, "Type not literally persistable by default");
        lua_pop(state, 1);
        return false;
    }
    if (type == LUA_TBOOLEAN)
        luaL_error(state, "Metatable forbade persistence");
    if (type != LUA_TFUNCTION)
        luaL_error(state, "__persist not nil, boolean, or function");
    lua_pushvalue(state, value);
    lua_call(state, 1, 1);
    if (lua_type(state, -1) != LUA_TFUNCTION)
        luaL_error(state, "__persist function did not return a function");
    writer.I32(1);
    WriteRecord(writer, depth + 1);
    lua_pop(state, 1);
    return true;
}

void WriteMetatable(PERSIST_WRITER& writer, int value, i32 depth)
{
    if (!lua_getmetatable(writer._state, value))
        lua_pushnil(writer._state);
    WriteRecord(writer, depth + 1);
    lua_pop(writer._state, 1);
}

void WriteTable(PERSIST_WRITER& writer, int table, i32 depth)
{
    lua_State* state = writer._state;
    if (WriteByPersistField(writer, table, false, depth))
        return;
    writer.I32(0);
    WriteMetatable(writer, table, depth);
    lua_pushnil(state);
    while (lua_next(state, table) != 0)
    {
        lua_pushvalue(state, -2);
        WriteRecord(writer, depth + 1);
        lua_pop(state, 1);
        WriteRecord(writer, depth + 1);
        lua_pop(state, 1);
    }
    // The nil record that ends the pairs.
    writer.I32(0);
    writer.I32(0);
}

void WriteUserdata(PERSIST_WRITER& writer, int value, i32 depth)
{
    if (WriteByPersistField(writer, value, true, depth))
        return;
    const size_t length = lua_objlen(writer._state, value);
    writer.I32(0);
    writer.U64(length);
    if (length > 0xFFFFFFFFu)
        luaL_error(writer._state, "memory allocation error: block too big");
    writer.Bytes(lua_touserdata(writer._state, value), static_cast<u32>(length));
    WriteMetatable(writer, value, depth);
}

void PushChunkConstant(lua_State* state, const LUA_CHUNK_CONSTANT& constant)
{
    switch (constant._type)
    {
    case 1:
        lua_pushboolean(state, constant._boolean);
        break;
    case 3:
        lua_pushnumber(state, constant._number);
        break;
    case 4:
        lua_pushlstring(state, reinterpret_cast<const char*>(constant._text), constant._length);
        break;
    default:
        lua_pushnil(state);
        break;
    }
}

// One prototype record (tag 9) from the cursor's next function block, nested blocks included.
void WritePrototype(PERSIST_WRITER& writer, LUA_CHUNK_CURSOR& cursor, i32 depth)
{
    lua_State* state = writer._state;
    if (depth > PERSIST_MAX_DEPTH)
        luaL_error(state, "value nested too deeply to persist");
    luaL_checkstack(state, 4, "persist");
    writer.Begin(PERSIST_TAG_PROTOTYPE);
    LUA_FUNCTION_HEAD head;
    const u8* code = nullptr;
    u32 codeCount = 0;
    u32 count = 0;
    if (!cursor.FunctionStart(head, code, codeCount) || !cursor.Count(count))
        luaL_error(state, "could not read a dumped function");
    writer.I32(static_cast<i32>(count));
    for (u32 i = 0; i < count; ++i)
    {
        LUA_CHUNK_CONSTANT constant;
        if (!cursor.Constant(constant))
            luaL_error(state, "could not read a dumped function");
        PushChunkConstant(state, constant);
        WriteRecord(writer, depth + 1);
        lua_pop(state, 1);
    }
    if (!cursor.Count(count))
        luaL_error(state, "could not read a dumped function");
    writer.I32(static_cast<i32>(count));
    for (u32 i = 0; i < count; ++i)
        WritePrototype(writer, cursor, depth + 1);
    if (!cursor.FunctionEnd())
        luaL_error(state, "could not read a dumped function");
    writer.I32(static_cast<i32>(codeCount));
    writer.Bytes(code, codeCount * 4);
    const u8 bytes[4] = {head._upvalueCount, head._parameterCount, head._varargFlags, head._maxStackSize};
    writer.Bytes(bytes, 4);
}

int AppendDumpPiece(lua_State*, const void* piece, size_t size, void* context)
{
    if (size > 0xFFFFFFFFu)
        return 1;
    auto* chunk = static_cast<BYTE_BUFFER*>(context);
    return size == 0 || chunk->Append(piece, static_cast<u32>(size)) != nullptr ? 0 : 1;
}

void WriteFunction(PERSIST_WRITER& writer, int function, i32 depth)
{
    lua_State* state = writer._state;
    if (lua_iscfunction(state, function))
        luaL_error(state, "Attempt to persist a C function");
    lua_Debug info;
    lua_pushvalue(state, function);
    lua_getinfo(state, ">u", &info);
    writer.U8(static_cast<u8>(info.nups));

    BYTE_BUFFER chunk(4096);
    lua_pushvalue(state, function);
    const int status = lua_dump(state, AppendDumpPiece, &chunk);
    lua_pop(state, 1);
    LUA_CHUNK_CURSOR cursor;
    if (status != 0 || !cursor.Open(chunk.GetData(), chunk.GetLength()))
        luaL_error(state, "could not dump a function");
    WritePrototype(writer, cursor, depth + 1);
    if (!cursor.AtEnd())
        luaL_error(state, "could not read a dumped function");

    // Each upvalue is written in full: the public interface cannot tell shared ones apart.
    for (int i = 1; i <= info.nups; ++i)
    {
        writer.Begin(PERSIST_TAG_UPVALUE);
        // The library reaches upvalues only through their names, which stripped chunks lack.
        if (lua_getupvalue(state, function, i) == nullptr)
            luaL_error(state, "could not read the upvalues of a function without their names");
        WriteRecord(writer, depth + 1);
        lua_pop(state, 1);
    }
    lua_getfenv(state, function);
    if (lua_rawequal(state, -1, LUA_GLOBALSINDEX))
    {
        lua_pop(state, 1);
        lua_pushnil(state);
    }
    WriteRecord(writer, depth + 1);
    lua_pop(state, 1);
}

void WriteBody(PERSIST_WRITER& writer, int value, i32 depth)
{
    lua_State* state = writer._state;
    const int type = lua_type(state, value);
    switch (type)
    {
    case LUA_TBOOLEAN:
        writer.I32(PERSIST_TAG_BOOLEAN);
        writer.I32(lua_toboolean(state, value) ? 1 : 0);
        break;
    case LUA_TLIGHTUSERDATA:
    {
        writer.I32(PERSIST_TAG_LIGHT_USERDATA);
        const void* pointer = lua_touserdata(state, value);
        writer.Bytes(&pointer, sizeof(pointer));
        break;
    }
    case LUA_TNUMBER:
    {
        writer.I32(PERSIST_TAG_NUMBER);
        const float number = static_cast<float>(lua_tonumber(state, value));
        writer.Bytes(&number, 4);
        break;
    }
    case LUA_TSTRING:
    {
        size_t length = 0;
        const char* text = lua_tolstring(state, value, &length);
        writer.I32(PERSIST_TAG_STRING);
        writer.U64(length);
        if (length > 0xFFFFFFFFu)
            luaL_error(state, "memory allocation error: block too big");
        writer.Bytes(text, static_cast<u32>(length));
        break;
    }
    case LUA_TTABLE:
        writer.I32(PERSIST_TAG_TABLE);
        WriteTable(writer, value, depth);
        break;
    case LUA_TFUNCTION:
        writer.I32(PERSIST_TAG_FUNCTION);
        WriteFunction(writer, value, depth);
        break;
    case LUA_TUSERDATA:
        writer.I32(PERSIST_TAG_USERDATA);
        WriteUserdata(writer, value, depth);
        break;
    case LUA_TTHREAD:
        if (lua_tothread(state, value) == state)
            luaL_error(state, "Can't persist currently running thread");
        luaL_error(state, "Attempt to persist a thread");
        break;
    default:
        luaL_error(state, "Type not literally persistable by default");
        break;
    }
}

// Writes the value on top of the stack, which stays there.
void WriteRecord(PERSIST_WRITER& writer, i32 depth)
{
    lua_State* state = writer._state;
    if (depth > PERSIST_MAX_DEPTH)
        luaL_error(state, "value nested too deeply to persist");
    luaL_checkstack(state, 6, "persist");
    const int value = lua_gettop(state);

    lua_pushvalue(state, value);
    lua_rawget(state, PERSIST_REFERENCES_SLOT);
    if (!lua_isnil(state, -1))
    {
        const auto reference = static_cast<i32>(reinterpret_cast<intptr_t>(lua_touserdata(state, -1)));
        lua_pop(state, 1);
        writer.I32(0);
        writer.I32(reference);
        return;
    }
    lua_pop(state, 1);
    if (lua_isnil(state, value))
    {
        writer.I32(0);
        writer.I32(0);
        return;
    }
    writer.I32(1);
    const i32 reference = ++writer._counter;
    // A NaN key raises the library's own "table index is NaN" here.
    lua_pushvalue(state, value);
    lua_pushlightuserdata(state, PersistReferenceKey(reference));
    lua_rawset(state, PERSIST_REFERENCES_SLOT);
    writer.I32(reference);

    lua_pushvalue(state, value);
    lua_gettable(state, PERSIST_PERMANENTS_SLOT);
    if (!lua_isnil(state, -1))
    {
        writer.I32(PERSIST_TAG_PERMANENT);
        WriteRecord(writer, depth + 1);
        lua_pop(state, 1);
        return;
    }
    lua_pop(state, 1);
    WriteBody(writer, value, depth);
}
} // namespace

int PersistLuaValue(lua_State* state)
{
    SCRIPT_STATE_LOCK_SCOPE lock(state);
    lua_settop(state, 2);
    luaL_checktype(state, PERSIST_PERMANENTS_SLOT, LUA_TTABLE);
    lua_newtable(state);
    lua_newtable(state);
    lua_pushstring(state, "k");
    lua_setfield(state, -2, "__mode");
    lua_setmetatable(state, PERSIST_REFERENCES_SLOT);
    lua_pushvalue(state, 2);
    PERSIST_WRITER writer{state};
    WriteRecord(writer, 0);
    lua_pushlstring(state, reinterpret_cast<const char*>(writer._out.GetData()), writer._out.GetLength());
    return 1;
}
} // namespace KMT

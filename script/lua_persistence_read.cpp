// Reading Lua value graphs back. Every length and count is checked against the bytes left and the
// nesting is bounded; a function is rebuilt by loading a chunk made from its prototype record
// through the checked binary-chunk path. Malformed data raises a Lua error.
#include "script/lua_persistence.h"

#include "script/lua_persistence_format.h"
#include "script/script_call.h"
#include "script/script_chunk_format.h"
#include "script/vm_service.h"

#include "core/byte_buffer.h"

#include <lua5.1/lua.hpp>

#include <cstring>

namespace KMT
{
namespace
{
enum class PERSIST_EXPECT : u8
{
    VALUE,
    PROTOTYPE,
    UPVALUE,
};

// Reads machine-order fields from the string, raising an error at its end.
struct PERSIST_READER
{
    lua_State* _state;
    const u8* _data;
    size_t _size;
    size_t _position = 0;

    size_t Left() const { return _size - _position; }
    const u8* Take(size_t n)
    {
        if (n > Left())
            luaL_error(_state, "malformed persisted data (it ends early)");
        const u8* bytes = _data + _position;
        _position += n;
        return bytes;
    }
    i32 I32()
    {
        i32 value;
        std::memcpy(&value, Take(4), 4);
        return value;
    }
    u8 U8() { return *Take(1); }
    u64 U64()
    {
        u64 value;
        std::memcpy(&value, Take(8), 8);
        return value;
    }
    // A count of items of at least itemSize bytes each, checked against the bytes left.
    u32 Count(u64 itemSize)
    {
        const i32 count = I32();
        if (count < 0 || static_cast<u64>(count) * itemSize > Left())
            luaL_error(_state, "malformed persisted data (a count past its end)");
        return static_cast<u32>(count);
    }
};

void Malformed(lua_State* state, const char* what)
{
    luaL_error(state, "malformed persisted data (%s)", what);
}

void ReadRecord(PERSIST_READER& reader, i32 depth, PERSIST_EXPECT expect);

bool HasMark(lua_State* state, int index, int markSlot)
{
    if (lua_type(state, index) != LUA_TTABLE || !lua_getmetatable(state, index))
        return false;
    const bool marked = lua_rawequal(state, -1, markSlot) != 0;
    lua_pop(state, 1);
    return marked;
}

void CheckKind(lua_State* state, PERSIST_EXPECT expect)
{
    const bool prototype = HasMark(state, -1, PERSIST_PROTOTYPE_MARK_SLOT);
    const bool upvalue = HasMark(state, -1, PERSIST_UPVALUE_MARK_SLOT);
    if (expect == PERSIST_EXPECT::PROTOTYPE && !prototype)
        Malformed(state, "a function without its prototype");
    if (expect == PERSIST_EXPECT::UPVALUE && !upvalue)
        Malformed(state, "a function upvalue that is not one");
    if (expect == PERSIST_EXPECT::VALUE && (prototype || upvalue))
        Malformed(state, "a prototype or upvalue where a value belongs");
}

void EnterReference(lua_State* state, i32 reference)
{
    lua_pushlightuserdata(state, PersistReferenceKey(reference));
    lua_pushvalue(state, -2);
    lua_settable(state, PERSIST_REFERENCES_SLOT);
}

// Pushes a box: a table holding one value under 1, marked by the metatable at markSlot.
void BoxTop(lua_State* state, int markSlot)
{
    lua_newtable(state);
    lua_insert(state, -2);
    lua_rawseti(state, -2, 1);
    lua_pushvalue(state, markSlot);
    lua_setmetatable(state, -2);
}

// A table or nil read as a metatable, set on the value below it.
void ReadMetatable(PERSIST_READER& reader, i32 depth)
{
    lua_State* state = reader._state;
    ReadRecord(reader, depth + 1, PERSIST_EXPECT::VALUE);
    if (lua_istable(state, -1))
        lua_setmetatable(state, -2);
    else if (lua_isnil(state, -1))
        lua_pop(state, 1);
    else
        Malformed(state, "a metatable that is not a table");
}

// The special flag's value 1: the rebuild function's record, called for the value.
bool ReadRebuilt(PERSIST_READER& reader, i32 depth)
{
    lua_State* state = reader._state;
    const i32 special = reader.I32();
    if (special == 0)
        return false;
    if (special != 1)
        Malformed(state, "a bad special flag");
    ReadRecord(reader, depth + 1, PERSIST_EXPECT::VALUE);
    if (!lua_isfunction(state, -1))
        Malformed(state, "a rebuild function that is not a function");
    lua_call(state, 0, 1);
    return true;
}

void ReadTable(PERSIST_READER& reader, i32 reference, i32 depth)
{
    lua_State* state = reader._state;
    if (ReadRebuilt(reader, depth))
        return;
    lua_newtable(state);
    EnterReference(state, reference);
    ReadMetatable(reader, depth);
    for (;;)
    {
        ReadRecord(reader, depth + 1, PERSIST_EXPECT::VALUE);
        if (lua_isnil(state, -1))
        {
            lua_pop(state, 1);
            return;
        }
        ReadRecord(reader, depth + 1, PERSIST_EXPECT::VALUE);
        lua_settable(state, -3);
    }
}

void ReadUserdata(PERSIST_READER& reader, i32 reference, i32 depth)
{
    lua_State* state = reader._state;
    if (ReadRebuilt(reader, depth))
        return;
    const u64 length = reader.U64();
    if (length > reader.Left())
        Malformed(state, "a userdata block past its end");
    void* block = lua_newuserdata(state, static_cast<size_t>(length));
    EnterReference(state, reference);
    std::memcpy(block, reader.Take(static_cast<size_t>(length)), static_cast<size_t>(length));
    ReadMetatable(reader, depth);
}

// A prototype record becomes a box holding its function block in the library's layout.
void ReadPrototype(PERSIST_READER& reader, i32 depth)
{
    lua_State* state = reader._state;
    const LUA_CHUNK_LAYOUT layout = NativeChunkLayout();
    BYTE_BUFFER constants(256);
    u32 count = reader.Count(PERSIST_MIN_RECORD_SIZE);
    AppendChunkCount(constants, layout, count);
    for (u32 i = 0; i < count; ++i)
    {
        ReadRecord(reader, depth + 1, PERSIST_EXPECT::VALUE);
        LUA_CHUNK_CONSTANT constant;
        size_t length = 0;
        switch (lua_type(state, -1))
        {
        case LUA_TNIL:
            break;
        case LUA_TBOOLEAN:
            constant._type = 1;
            constant._boolean = lua_toboolean(state, -1) != 0;
            break;
        case LUA_TNUMBER:
            constant._type = 3;
            constant._number = lua_tonumber(state, -1);
            break;
        case LUA_TSTRING:
            constant._type = 4;
            constant._text = reinterpret_cast<const u8*>(lua_tolstring(state, -1, &length));
            if (length >= PERSIST_MAX_PROTOTYPE_BYTES)
                Malformed(state, "a prototype too large");
            constant._length = static_cast<u32>(length);
            break;
        default:
            Malformed(state, "a constant that is not nil, a boolean, a number or a string");
        }
        AppendChunkConstant(constants, layout, constant);
        lua_pop(state, 1);
        if (constants.GetLength() > PERSIST_MAX_PROTOTYPE_BYTES)
            Malformed(state, "a prototype too large");
    }
    BYTE_BUFFER nested(256);
    count = reader.Count(PERSIST_MIN_RECORD_SIZE);
    AppendChunkCount(nested, layout, count);
    for (u32 i = 0; i < count; ++i)
    {
        ReadRecord(reader, depth + 1, PERSIST_EXPECT::PROTOTYPE);
        lua_rawgeti(state, -1, 1);
        size_t length = 0;
        const char* block = lua_tolstring(state, -1, &length);
        if (length > PERSIST_MAX_PROTOTYPE_BYTES - nested.GetLength())
            Malformed(state, "a prototype too large");
        nested.Append(block, static_cast<u32>(length));
        lua_pop(state, 2);
    }
    const u32 codeCount = reader.Count(4);
    const u8* code = reader.Take(static_cast<size_t>(codeCount) * 4);
    const u8* bytes = reader.Take(4);
    const LUA_FUNCTION_HEAD head{bytes[0], bytes[1], bytes[2], bytes[3]};

    BYTE_BUFFER block(4096);
    AppendFunctionStart(block, layout, head, code, codeCount);
    block.Append(constants.GetData(), constants.GetLength());
    block.Append(nested.GetData(), nested.GetLength());
    AppendFunctionEnd(block, layout, head);
    if (block.GetLength() > PERSIST_MAX_PROTOTYPE_BYTES)
        Malformed(state, "a prototype too large");
    lua_pushlstring(state, reinterpret_cast<const char*>(block.GetData()), block.GetLength());
    BoxTop(state, PERSIST_PROTOTYPE_MARK_SLOT);
}

// Loads the boxed prototype on top through the checked binary-chunk path; the closure replaces it.
void LoadPrototype(lua_State* state)
{
    lua_rawgeti(state, -1, 1);
    size_t length = 0;
    const char* block = lua_tolstring(state, -1, &length);
    BYTE_BUFFER chunk(4096);
    AppendChunkHeader(chunk, NativeChunkLayout());
    chunk.Append(block, static_cast<u32>(length));
    lua_pop(state, 2);
    if (LoadScriptBuffer(state, reinterpret_cast<const char*>(chunk.GetData()), chunk.GetLength(),
                         PERSIST_CHUNK_NAME) != 0)
        lua_error(state);
}

void ReadFunction(PERSIST_READER& reader, i32 reference, i32 depth)
{
    lua_State* state = reader._state;
    const int upvalues = reader.U8();
    ReadRecord(reader, depth + 1, PERSIST_EXPECT::PROTOTYPE);
    LoadPrototype(state);
    const int function = lua_gettop(state);
    lua_Debug info;
    lua_pushvalue(state, function);
    lua_getinfo(state, ">u", &info);
    if (info.nups != upvalues)
        Malformed(state, "an upvalue count its prototype does not have");
    EnterReference(state, reference);
    for (int i = 1; i <= upvalues; ++i)
    {
        ReadRecord(reader, depth + 1, PERSIST_EXPECT::UPVALUE);
        lua_rawgeti(state, -1, 1);
        if (lua_setupvalue(state, function, i) == nullptr)
            Malformed(state, "an upvalue its function cannot take");
        lua_pop(state, 1);
    }
    ReadRecord(reader, depth + 1, PERSIST_EXPECT::VALUE);
    if (lua_istable(state, -1))
        lua_setfenv(state, function);
    else if (lua_isnil(state, -1))
        lua_pop(state, 1);
    else
        Malformed(state, "an environment that is not a table");
}

void ReadBody(PERSIST_READER& reader, i32 tag, i32 reference, i32 depth)
{
    lua_State* state = reader._state;
    switch (tag)
    {
    case PERSIST_TAG_BOOLEAN:
    {
        const i32 value = reader.I32();
        if (value != 0 && value != 1)
            Malformed(state, "a boolean that is neither 0 nor 1");
        lua_pushboolean(state, value);
        break;
    }
    case PERSIST_TAG_LIGHT_USERDATA:
    {
        void* pointer = nullptr;
        std::memcpy(&pointer, reader.Take(sizeof(pointer)), sizeof(pointer));
        lua_pushlightuserdata(state, pointer);
        break;
    }
    case PERSIST_TAG_NUMBER:
    {
        float number;
        std::memcpy(&number, reader.Take(4), 4);
        lua_pushnumber(state, number);
        break;
    }
    case PERSIST_TAG_STRING:
    {
        const u64 length = reader.U64();
        if (length > reader.Left())
            Malformed(state, "a string past its end");
        lua_pushlstring(state, reinterpret_cast<const char*>(reader.Take(static_cast<size_t>(length))),
                        static_cast<size_t>(length));
        break;
    }
    case PERSIST_TAG_TABLE:
        ReadTable(reader, reference, depth);
        break;
    case PERSIST_TAG_FUNCTION:
        ReadFunction(reader, reference, depth);
        break;
    case PERSIST_TAG_USERDATA:
        ReadUserdata(reader, reference, depth);
        break;
    case PERSIST_TAG_THREAD:
        luaL_error(state, "Attempt to unpersist a thread");
        break;
    case PERSIST_TAG_PROTOTYPE:
        ReadPrototype(reader, depth);
        break;
    case PERSIST_TAG_UPVALUE:
        ReadRecord(reader, depth + 1, PERSIST_EXPECT::VALUE);
        BoxTop(state, PERSIST_UPVALUE_MARK_SLOT);
        break;
    case PERSIST_TAG_PERMANENT:
        ReadRecord(reader, depth + 1, PERSIST_EXPECT::VALUE);
        lua_gettable(state, PERSIST_PERMANENTS_SLOT);
        break;
    default:
        luaL_error(state, "malformed persisted data (unknown type tag %d)", static_cast<int>(tag));
        break;
    }
}

// Pushes the value of the next record.
void ReadRecord(PERSIST_READER& reader, i32 depth, PERSIST_EXPECT expect)
{
    lua_State* state = reader._state;
    if (depth > PERSIST_MAX_DEPTH)
        Malformed(state, "nested too deeply");
    luaL_checkstack(state, 8, "unpersist");
    const i32 flag = reader.I32();
    const i32 reference = reader.I32();
    if (flag == 0)
    {
        if (reference == 0)
            lua_pushnil(state);
        else
        {
            lua_pushlightuserdata(state, PersistReferenceKey(reference));
            lua_gettable(state, PERSIST_REFERENCES_SLOT);
        }
    }
    else if (flag == 1)
    {
        ReadBody(reader, reader.I32(), reference, depth);
        EnterReference(state, reference);
    }
    else
        Malformed(state, "a bad record flag");
    if (!lua_isnil(state, -1) || expect != PERSIST_EXPECT::VALUE)
        CheckKind(state, expect);
}
} // namespace

int UnpersistLuaValue(lua_State* state)
{
    SCRIPT_STATE_LOCK_SCOPE lock(state);
    if (lua_type(state, 2) != LUA_TSTRING)
        luaL_typerror(state, 2, lua_typename(state, LUA_TSTRING));
    lua_settop(state, 2);
    luaL_checktype(state, PERSIST_PERMANENTS_SLOT, LUA_TTABLE);
    lua_newtable(state); // references
    lua_newtable(state); // prototype box mark
    lua_newtable(state); // upvalue box mark
    size_t size = 0;
    const char* data = lua_tolstring(state, 2, &size);
    PERSIST_READER reader{state, reinterpret_cast<const u8*>(data), size};
    ReadRecord(reader, 0, PERSIST_EXPECT::VALUE);
    if (reader.Left() != 0)
        Malformed(state, "bytes after the value");
    return 1;
}
} // namespace KMT

// Persistence of Lua value graphs through the library's public interface: a Lua function is
// written as its dumped prototype (walked by the chunk-format cursor), and rebuilt by loading a
// chunk made from the record through the checked binary-chunk path. Threads are refused;
// upvalues come back each on its own, as the interface cannot tell shared ones apart.
#include "script/lua_persistence.h"

#include "script/script_call.h"
#include "script/script_chunk_format.h"
#include "script/vm_service.h"

#include "core/byte_buffer.h"

#include <lua5.1/lua.hpp>

#include <cstdint>
#include <cstring>

namespace KMT
{
namespace
{
enum PERSIST_TAG : i32
{
    TAG_BOOLEAN = 1,
    TAG_LIGHT_USERDATA = 2,
    TAG_NUMBER = 3,
    TAG_STRING = 4,
    TAG_TABLE = 5,
    TAG_FUNCTION = 6,
    TAG_USERDATA = 7,
    TAG_THREAD = 8,
    TAG_PROTOTYPE = 9,
    TAG_UPVALUE = 10,
    TAG_PERMANENT = 101,
};

// Writing and reading recurse once per nested value.
constexpr i32 MAX_PERSIST_DEPTH = 200;
// A rebuilt prototype may repeat earlier ones by reference; its block stays below this size.
constexpr u32 MAX_PROTOTYPE_BYTES = 16u << 20;
// The smallest record: the flag and the reference.
constexpr u64 MIN_RECORD_SIZE = 8;
constexpr const char* PERSISTED_CHUNK_NAME = "=persisted function";

// Stack slots of the two calls: the permanents, the root or data, the reference table, and while
// reading the metatables that mark prototype and upvalue boxes.
constexpr int PERMANENTS_SLOT = 1;
constexpr int REFERENCES_SLOT = 3;
constexpr int PROTOTYPE_MARK_SLOT = 4;
constexpr int UPVALUE_MARK_SLOT = 5;

void* ReferenceKey(i32 reference)
{
    return reinterpret_cast<void*>(static_cast<intptr_t>(reference));
}

// ---- Writing ----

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
    if (depth > MAX_PERSIST_DEPTH)
        luaL_error(state, "value nested too deeply to persist");
    luaL_checkstack(state, 4, "persist");
    writer.Begin(TAG_PROTOTYPE);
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
        writer.Begin(TAG_UPVALUE);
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
        writer.I32(TAG_BOOLEAN);
        writer.I32(lua_toboolean(state, value) ? 1 : 0);
        break;
    case LUA_TLIGHTUSERDATA:
    {
        writer.I32(TAG_LIGHT_USERDATA);
        const void* pointer = lua_touserdata(state, value);
        writer.Bytes(&pointer, sizeof(pointer));
        break;
    }
    case LUA_TNUMBER:
    {
        writer.I32(TAG_NUMBER);
        const float number = static_cast<float>(lua_tonumber(state, value));
        writer.Bytes(&number, 4);
        break;
    }
    case LUA_TSTRING:
    {
        size_t length = 0;
        const char* text = lua_tolstring(state, value, &length);
        writer.I32(TAG_STRING);
        writer.U64(length);
        if (length > 0xFFFFFFFFu)
            luaL_error(state, "memory allocation error: block too big");
        writer.Bytes(text, static_cast<u32>(length));
        break;
    }
    case LUA_TTABLE:
        writer.I32(TAG_TABLE);
        WriteTable(writer, value, depth);
        break;
    case LUA_TFUNCTION:
        writer.I32(TAG_FUNCTION);
        WriteFunction(writer, value, depth);
        break;
    case LUA_TUSERDATA:
        writer.I32(TAG_USERDATA);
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
    if (depth > MAX_PERSIST_DEPTH)
        luaL_error(state, "value nested too deeply to persist");
    luaL_checkstack(state, 6, "persist");
    const int value = lua_gettop(state);

    lua_pushvalue(state, value);
    lua_rawget(state, REFERENCES_SLOT);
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
    lua_pushlightuserdata(state, ReferenceKey(reference));
    lua_rawset(state, REFERENCES_SLOT);
    writer.I32(reference);

    lua_pushvalue(state, value);
    lua_gettable(state, PERMANENTS_SLOT);
    if (!lua_isnil(state, -1))
    {
        writer.I32(TAG_PERMANENT);
        WriteRecord(writer, depth + 1);
        lua_pop(state, 1);
        return;
    }
    lua_pop(state, 1);
    WriteBody(writer, value, depth);
}

// ---- Reading ----

enum class PERSIST_EXPECT : u8
{
    VALUE,
    PROTOTYPE,
    UPVALUE,
};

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
    const bool prototype = HasMark(state, -1, PROTOTYPE_MARK_SLOT);
    const bool upvalue = HasMark(state, -1, UPVALUE_MARK_SLOT);
    if (expect == PERSIST_EXPECT::PROTOTYPE && !prototype)
        Malformed(state, "a function without its prototype");
    if (expect == PERSIST_EXPECT::UPVALUE && !upvalue)
        Malformed(state, "a function upvalue that is not one");
    if (expect == PERSIST_EXPECT::VALUE && (prototype || upvalue))
        Malformed(state, "a prototype or upvalue where a value belongs");
}

void EnterReference(lua_State* state, i32 reference)
{
    lua_pushlightuserdata(state, ReferenceKey(reference));
    lua_pushvalue(state, -2);
    lua_settable(state, REFERENCES_SLOT);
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
    u32 count = reader.Count(MIN_RECORD_SIZE);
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
            if (length >= MAX_PROTOTYPE_BYTES)
                Malformed(state, "a prototype too large");
            constant._length = static_cast<u32>(length);
            break;
        default:
            Malformed(state, "a constant that is not nil, a boolean, a number or a string");
        }
        AppendChunkConstant(constants, layout, constant);
        lua_pop(state, 1);
        if (constants.GetLength() > MAX_PROTOTYPE_BYTES)
            Malformed(state, "a prototype too large");
    }
    BYTE_BUFFER nested(256);
    count = reader.Count(MIN_RECORD_SIZE);
    AppendChunkCount(nested, layout, count);
    for (u32 i = 0; i < count; ++i)
    {
        ReadRecord(reader, depth + 1, PERSIST_EXPECT::PROTOTYPE);
        lua_rawgeti(state, -1, 1);
        size_t length = 0;
        const char* block = lua_tolstring(state, -1, &length);
        if (length > MAX_PROTOTYPE_BYTES - nested.GetLength())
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
    if (block.GetLength() > MAX_PROTOTYPE_BYTES)
        Malformed(state, "a prototype too large");
    lua_pushlstring(state, reinterpret_cast<const char*>(block.GetData()), block.GetLength());
    BoxTop(state, PROTOTYPE_MARK_SLOT);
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
                         PERSISTED_CHUNK_NAME) != 0)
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
    case TAG_BOOLEAN:
    {
        const i32 value = reader.I32();
        if (value != 0 && value != 1)
            Malformed(state, "a boolean that is neither 0 nor 1");
        lua_pushboolean(state, value);
        break;
    }
    case TAG_LIGHT_USERDATA:
    {
        void* pointer = nullptr;
        std::memcpy(&pointer, reader.Take(sizeof(pointer)), sizeof(pointer));
        lua_pushlightuserdata(state, pointer);
        break;
    }
    case TAG_NUMBER:
    {
        float number;
        std::memcpy(&number, reader.Take(4), 4);
        lua_pushnumber(state, number);
        break;
    }
    case TAG_STRING:
    {
        const u64 length = reader.U64();
        if (length > reader.Left())
            Malformed(state, "a string past its end");
        lua_pushlstring(state, reinterpret_cast<const char*>(reader.Take(static_cast<size_t>(length))),
                        static_cast<size_t>(length));
        break;
    }
    case TAG_TABLE:
        ReadTable(reader, reference, depth);
        break;
    case TAG_FUNCTION:
        ReadFunction(reader, reference, depth);
        break;
    case TAG_USERDATA:
        ReadUserdata(reader, reference, depth);
        break;
    case TAG_THREAD:
        luaL_error(state, "Attempt to unpersist a thread");
        break;
    case TAG_PROTOTYPE:
        ReadPrototype(reader, depth);
        break;
    case TAG_UPVALUE:
        ReadRecord(reader, depth + 1, PERSIST_EXPECT::VALUE);
        BoxTop(state, UPVALUE_MARK_SLOT);
        break;
    case TAG_PERMANENT:
        ReadRecord(reader, depth + 1, PERSIST_EXPECT::VALUE);
        lua_gettable(state, PERMANENTS_SLOT);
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
    if (depth > MAX_PERSIST_DEPTH)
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
            lua_pushlightuserdata(state, ReferenceKey(reference));
            lua_gettable(state, REFERENCES_SLOT);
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

int Persist(lua_State* state)
{
    SCRIPT_STATE_LOCK_SCOPE lock(state);
    lua_settop(state, 2);
    luaL_checktype(state, PERMANENTS_SLOT, LUA_TTABLE);
    lua_newtable(state);
    lua_newtable(state);
    lua_pushstring(state, "k");
    lua_setfield(state, -2, "__mode");
    lua_setmetatable(state, REFERENCES_SLOT);
    lua_pushvalue(state, 2);
    PERSIST_WRITER writer{state};
    WriteRecord(writer, 0);
    lua_pushlstring(state, reinterpret_cast<const char*>(writer._out.GetData()), writer._out.GetLength());
    return 1;
}

int Unpersist(lua_State* state)
{
    SCRIPT_STATE_LOCK_SCOPE lock(state);
    if (lua_type(state, 2) != LUA_TSTRING)
        luaL_typerror(state, 2, lua_typename(state, LUA_TSTRING));
    lua_settop(state, 2);
    luaL_checktype(state, PERMANENTS_SLOT, LUA_TTABLE);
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

const luaL_Reg PERSISTENCE_FUNCTIONS[] = {{"persist", Persist}, {"unpersist", Unpersist}, {nullptr, nullptr}};
} // namespace

int PersistLuaValue(lua_State* state)
{
    return Persist(state);
}

int UnpersistLuaValue(lua_State* state)
{
    return Unpersist(state);
}

const luaL_Reg* GetLuaPersistenceFunctions()
{
    return PERSISTENCE_FUNCTIONS;
}
} // namespace KMT

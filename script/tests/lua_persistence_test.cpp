// Tests of Lua value persistence: the byte format, round trips of every persistable kind,
// references and cycles, permanents, the __persist protocol, refusals, and truncated or corrupt
// data raising errors.
#include "script/lua_persistence.h"

#include "testing/vm_scope.h"

#include <gtest/gtest.h>
#include <lua5.1/lua.hpp>

#include <cstring>
#include <string>
#include <vector>

namespace KMT
{
namespace
{
class LuaPersistenceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        luaL_register(_state, "P", GetLuaPersistenceFunctions());
        lua_pop(_state, 1);
    }

    // Runs a chunk that must succeed (its asserts included).
    void Run(const std::string& text) { TESTING::RunScript(_state, text); }

    // Calls a global function with a permanents table and one argument; answers the Lua status
    // and leaves the result or the message in _result.
    int Call(const char* function, int argument)
    {
        lua_getglobal(_state, "P");
        lua_getfield(_state, -1, function);
        lua_remove(_state, -2);
        lua_newtable(_state);
        lua_pushvalue(_state, argument);
        const int status = lua_pcall(_state, 2, 1, 0);
        _result =
            lua_isstring(_state, -1) ? std::string(lua_tostring(_state, -1), lua_objlen(_state, -1)) : "";
        lua_pop(_state, 1);
        return status;
    }

    std::string Persisted(const char* expression)
    {
        Run(std::string("value = ") + expression);
        lua_getglobal(_state, "value");
        EXPECT_EQ(Call("persist", lua_gettop(_state)), 0) << _result;
        lua_pop(_state, 1);
        return _result;
    }

    // Unpersists bytes with an empty permanents table; answers the status, the message in _result.
    int Unpersist(const std::string& bytes)
    {
        lua_pushlstring(_state, bytes.data(), bytes.size());
        const int status = Call("unpersist", lua_gettop(_state));
        lua_pop(_state, 1);
        return status;
    }

    static void Put(std::string& out, i32 value) { out.append(reinterpret_cast<const char*>(&value), 4); }

    TESTING::VM_SCOPE _vm;
    lua_State* _state = _vm.GetState();
    std::string _result;
};

TEST_F(LuaPersistenceTest, NilIsEightZeroBytesAndReadsBackAsNil)
{
    const std::string bytes = Persisted("nil");
    EXPECT_EQ(bytes, std::string(8, '\0'));
    Run("assert(P.unpersist({}, string.rep('\\0', 8)) == nil)");
}

TEST_F(LuaPersistenceTest, RecordsFollowTheByteFormat)
{
    std::string expected;
    Put(expected, 1);
    Put(expected, 1);
    Put(expected, 1);
    Put(expected, 1);
    EXPECT_EQ(Persisted("true"), expected);

    // A string used as key and value: written once, then by its reference.
    expected.clear();
    for (i32 word : {1, 1, 5, 0, 0, 0}) // table, no metatable
        Put(expected, word);
    Put(expected, 1);
    Put(expected, 2);
    Put(expected, 4);
    const u64 length = 1;
    expected.append(reinterpret_cast<const char*>(&length), 8);
    expected.push_back('k');
    for (i32 word : {0, 2, 0, 0})
        Put(expected, word);
    EXPECT_EQ(Persisted("{k = 'k'}"), expected);

    expected.clear();
    for (i32 word : {1, 1, 3})
        Put(expected, word);
    const float number = 1.5f;
    expected.append(reinterpret_cast<const char*>(&number), 4);
    EXPECT_EQ(Persisted("1.5"), expected);
}

TEST_F(LuaPersistenceTest, LightUserdataKeepsItsPointer)
{
    int anchor = 0;
    lua_pushlightuserdata(_state, &anchor);
    ASSERT_EQ(Call("persist", lua_gettop(_state)), 0) << _result;
    lua_pop(_state, 1);
    ASSERT_EQ(_result.size(), 12u + sizeof(void*));
    lua_getglobal(_state, "P");
    lua_getfield(_state, -1, "unpersist");
    lua_newtable(_state);
    lua_pushlstring(_state, _result.data(), _result.size());
    ASSERT_EQ(lua_pcall(_state, 2, 1, 0), 0);
    EXPECT_EQ(lua_touserdata(_state, -1), &anchor);
    lua_pop(_state, 2);
}

TEST_F(LuaPersistenceTest, ValuesRoundTrip)
{
    struct CASE
    {
        const char* _name;
        const char* _text;
    };
    const CASE cases[] = {
        {"scalars",
         "local v = P.unpersist({}, P.persist({}, {true, false, 0.25, -3, 'a\\0b', ''})) "
         "assert(v[1] == true and v[2] == false and v[3] == 0.25 and v[4] == -3 and v[5] == 'a\\0b' "
         "and v[6] == '')"},
        {"shared table", "local s = {1} local v = P.unpersist({}, P.persist({}, {a = s, b = s})) "
                         "assert(v.a == v.b and v.a[1] == 1)"},
        {"cycle", "local t = {} t.self = t local v = P.unpersist({}, P.persist({}, t)) assert(v.self == v)"},
        {"metatable", "local mt = {__index = function() return 5 end} local t = setmetatable({}, mt) "
                      "local v = P.unpersist({}, P.persist({}, t)) assert(v.anything == 5)"},
        {"persist true", "local t = setmetatable({x = 1}, {__persist = true, y = 2}) "
                         "local v = P.unpersist({}, P.persist({}, t)) "
                         "assert(v.x == 1 and getmetatable(v).y == 2)"},
        {"closure", "local a, b = 2, {3} local f = function(x) return x * a + b[1] end "
                    "local g = P.unpersist({}, P.persist({}, f)) assert(g(5) == 13)"},
        {"recursion", "local function fact(n) if n <= 1 then return 1 end return n * fact(n - 1) end "
                      "local g = P.unpersist({}, P.persist({}, fact)) assert(g(5) == 120)"},
        {"nested functions", "local function make(k) return function(x) return x + k end end "
                             "local m = P.unpersist({}, P.persist({}, make)) assert(m(4)(1) == 5)"},
        {"varargs", "local f = function(...) return select('#', ...) end "
                    "assert(P.unpersist({}, P.persist({}, f))(1, 2, 3) == 3)"},
        {"global environment", "gv = 9 local f = function() return gv end "
                               "assert(P.unpersist({}, P.persist({}, f))() == 9)"},
        {"own environment",
         "local f = setfenv(function() return ev end, {ev = 4}) "
         "local g = P.unpersist({}, P.persist({}, f)) assert(g() == 4 and getfenv(g).ev == 4)"},
        {"no source or lines",
         "local g = P.unpersist({}, P.persist({}, function() return 1 end)) "
         "local i = debug.getinfo(g, 'Sl') assert(i.source == '' and i.currentline == -1)"},
        {"rebuilt table", "local t = setmetatable({}, {__persist = function(x) return function() "
                          "return {rebuilt = true} end end}) "
                          "assert(P.unpersist({}, P.persist({}, t)).rebuilt)"},
        {"rebuilt userdata", "local u = newproxy(true) getmetatable(u).__persist = function() "
                             "return function() return 'made' end end "
                             "assert(P.unpersist({}, P.persist({}, {u, u}))[2] == 'made')"},
        {"literal userdata",
         "local u = newproxy(true) getmetatable(u).__persist = true getmetatable(u).tag = 3 "
         "local v = P.unpersist({}, P.persist({}, u)) "
         "assert(type(v) == 'userdata' and getmetatable(v).tag == 3)"},
        {"permanents",
         "local v = P.unpersist({k = string.len}, P.persist({[string.len] = 'k'}, {string.len})) "
         "assert(v[1] == string.len)"},
        {"globals permanent", "local v = P.unpersist({G = _G}, P.persist({[_G] = 'G'}, {_G})) "
                              "assert(v[1] == _G)"},
        {"absent permanent", "assert(P.unpersist({}, P.persist({[string.len] = 'k'}, string.len)) == nil)"},
        {"value class", "local v = NewVector(1, 2, 3) local mt = getmetatable(v) "
                        "v = P.unpersist({mt = mt}, P.persist({[mt] = 'mt'}, v)) "
                        "assert(GetSimpleTypeBuffer(v) == GetSimpleTypeBuffer(NewVector(1, 2, 3)))"},
        // The interface cannot tell a shared upvalue apart: each closure gets its own.
        {"persisted twice", "local a = 5 local f = function(x) return function() return x + a end end "
                            "local g = P.unpersist({}, P.persist({}, P.unpersist({}, P.persist({}, f)))) "
                            "assert(g(1)() == 6)"},
        {"upvalues unshared",
         "local n = 0 local t = {function() n = n + 1 return n end, function() return n end} "
         "local v = P.unpersist({}, P.persist({}, t)) v[1]() "
         "assert(v[1]() == 2 and v[2]() == 0)"},
    };
    for (const CASE& item : cases)
    {
        SCOPED_TRACE(item._name);
        Run(item._text);
    }
}

TEST_F(LuaPersistenceTest, RefusalsRaiseTheirMessages)
{
    struct CASE
    {
        const char* _text;
        const char* _message;
    };
    const CASE cases[] = {
        {"P.persist(1, 2)", "table expected"},
        {"P.unpersist({}, 5)", "string expected, got number"},
        {"P.unpersist({})", "string expected, got no value"},
        {"P.unpersist(1, '')", "table expected"},
        {"P.persist({}, newproxy())", "Type not literally persistable by default"},
        {"P.persist({}, newproxy(true))", "Type not literally persistable by default"},
        {"P.persist({}, setmetatable({}, {__persist = false}))", "Metatable forbade persistence"},
        {"P.persist({}, setmetatable({}, {__persist = 5}))", "__persist not nil, boolean, or function"},
        {"P.persist({}, setmetatable({}, {__persist = function() return 1 end}))",
         "__persist function did not return a function"},
        {"P.persist({}, setmetatable({}, {__persist = function() error('mine') end}))", "mine"},
        {"P.persist({}, string.len)", "Attempt to persist a C function"},
        {"P.persist({}, coroutine.create(function() end))", "Attempt to persist a thread"},
        {"error(select(2, coroutine.resume(coroutine.create(function() P.persist({}, coroutine.running()) "
         "end))))",
         "Can't persist currently running thread"},
        {"P.persist({}, 0/0)", "table index is NaN"},
        {"local t = {} for i = 1, 300 do t = {t} end P.persist({}, t)", "nested too deeply"},
    };
    for (const CASE& item : cases)
    {
        SCOPED_TRACE(item._text);
        STRING error;
        EXPECT_NE(
            SCRIPT_CALL(_state).RunBuffer(item._text, static_cast<i32>(std::strlen(item._text)), &error), 0);
        EXPECT_NE(std::string(error.GetData()).find(item._message), std::string::npos) << error.GetData();
    }
}

TEST_F(LuaPersistenceTest, EveryTruncationRaisesAnError)
{
    const std::string bytes =
        Persisted("{1, 'two', {3}, f = function(x) return x + 1 end, setmetatable({}, {__persist = true})}");
    Run("value = nil");
    for (size_t length = 0; length < bytes.size(); ++length)
        EXPECT_NE(Unpersist(bytes.substr(0, length)), 0) << length;
    EXPECT_EQ(Unpersist(bytes), 0) << _result;
    EXPECT_NE(Unpersist(bytes + std::string(1, '\0')), 0);
    EXPECT_NE(_result.find("bytes after the value"), std::string::npos) << _result;
}

// Every byte set to a few telling values: each load either succeeds or raises an error.
TEST_F(LuaPersistenceTest, CorruptBytesNeverCrash)
{
    const std::string bytes = Persisted("{a = function(x, y) local t = {x, y} return #t end, b = {'c', 4.5}, "
                                        "c = setmetatable({}, {__persist = true})}");
    const char values[] = {0x00, 0x01, 0x05, 0x7F, static_cast<char>(0x80), static_cast<char>(0xFF)};
    for (size_t offset = 0; offset < bytes.size(); ++offset)
        for (const char value : values)
        {
            std::string corrupt = bytes;
            corrupt[offset] = value;
            Unpersist(corrupt);
            EXPECT_EQ(lua_gettop(_state), 0) << offset;
        }
}

TEST_F(LuaPersistenceTest, ClosuresOfOnePrototypeKeepTheirOwnUpvalues)
{
    Run("local function counter(n) return function() n = n + 1 return n end end "
        "local v = P.unpersist({}, P.persist({}, {counter(10), counter(20)})) "
        "assert(v[1]() == 11 and v[2]() == 21 and v[1]() == 12)");
}

TEST_F(LuaPersistenceTest, MalformedRecordsAreNamed)
{
    struct CASE
    {
        std::vector<i32> _words;
        const char* _message;
    };
    const CASE cases[] = {
        {{2, 0}, "bad record flag"},
        {{1, 1, 4, -1, 0x7FFFFFFF}, "a string past its end"},
        {{1, 1, 7, 0, -1, 0}, "a userdata block past its end"},
        {{1, 1, 7, 2}, "a bad special flag"},
        {{1, 1, 77}, "unknown type tag 77"},
        {{1, 1, 1, 2}, "neither 0 nor 1"},
        {{1, 1, 8}, "Attempt to unpersist a thread"},
        {{1, 1, 9, 0x7FFFFFFF}, "count past its end"},
        {{1, 1, 9, 0, 0, 0}, "ends early"},
        {{1, 1, 9, 0, 0, 0, 0x02020202}, "prototype or upvalue where a value belongs"},
        {{1, 1, 6, 0}, "ends early"},
        {{1, 1, 10, 0, 0}, "prototype or upvalue where a value belongs"},
        {{1, 1, 5, 0, 1, 2, 1, 0}, "metatable that is not a table"},
        {{1, 1, 5, 1, 1, 2, 1, 0}, "rebuild function that is not a function"},
    };
    for (const CASE& item : cases)
    {
        std::string bytes;
        for (i32 word : item._words)
            Put(bytes, word);
        EXPECT_NE(Unpersist(bytes), 0);
        EXPECT_NE(_result.find(item._message), std::string::npos) << _result;
    }

    // A reference no record defined reads as nil.
    std::string undefined;
    Put(undefined, 0);
    Put(undefined, 42);
    EXPECT_EQ(Unpersist(undefined), 0);

    // Deep nesting is bounded while reading as well.
    std::string deep;
    for (i32 i = 0; i < 300; ++i)
        for (i32 word : {1, i + 1, 5, 0}) // tables, each the metatable of the one before
            Put(deep, word);
    EXPECT_NE(Unpersist(deep), 0);
    EXPECT_NE(_result.find("nested too deeply"), std::string::npos) << _result;
}

TEST_F(LuaPersistenceTest, RebuiltCodeGoesThroughTheCheckedLoader)
{
    // The last instruction (before the four single bytes and the nil environment) becomes a read
    // of an upvalue the function does not have.
    std::string bytes = Persisted("function() return 1 end");
    const i32 getUpvalue = 4 | (5 << 23);
    const size_t codeAt = bytes.size() - 8 - 4 - 4;
    std::memcpy(&bytes[codeAt], &getUpvalue, 4);
    EXPECT_NE(Unpersist(bytes), 0);
    EXPECT_NE(_result.find("persisted function"), std::string::npos) << _result;
}
} // namespace
} // namespace KMT

// Tests of running script text: buffers, expressions, compiled and named chunks, script files
// and the empty-method test, with their fixed error words.
#include "script/script_call.h"

#include "script/value_array.h"
#include "script/vm_service.h"

#include "object_model/kernel_class_bank.h"

#include "kernel/io/memory_stream.h"
#include "testing/vm_scope.h"

#include <gtest/gtest.h>
#include <lua5.1/lua.hpp>

#include <cfloat>
#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

namespace KMT
{
namespace
{
class ScriptRunnerTest : public ::testing::Test
{
protected:
    i32 Run(const char* text, STRING* error = nullptr)
    {
        SCRIPT_CALL call(_state);
        return call.RunBuffer(text, static_cast<i32>(std::strlen(text)), error);
    }

    TESTING::VM_SCOPE _vm;
    VM_SERVICE* _service = _vm.GetService();
    lua_State* _state = _vm.GetState();
};

TEST_F(ScriptRunnerTest, RunBufferStatusesAndErrorTexts)
{
    SCRIPT_CALL call(_state);
    EXPECT_EQ(call.RunBuffer(nullptr, 5), 0);
    EXPECT_EQ(call.RunBuffer("error('x')", 0), 0);

    STRING error;
    EXPECT_EQ(Run("x = = 1", &error), LUA_ERRSYNTAX);
    EXPECT_EQ(std::strncmp(error.GetData(), "Lua compilation error!\n\nDetails\n      ", 38), 0)
        << error.GetData();
    EXPECT_NE(std::strstr(error.GetData(), "[string \"Buffer\"]:1"), nullptr) << error.GetData();
    EXPECT_TRUE(error.EndsWith("\n\n"));

    EXPECT_EQ(Run("error('broken here')", &error), LUA_ERRRUN);
    EXPECT_NE(std::strstr(error.GetData(), "broken here"), nullptr) << error.GetData();
    EXPECT_EQ(lua_gettop(_state), 0);

    EXPECT_EQ(Run("return 1, 2"), 0);
    EXPECT_EQ(lua_gettop(_state), 2); // results stay
    lua_settop(_state, 0);
}

TEST_F(ScriptRunnerTest, EvaluationsFollowTheirTypes)
{
    SCRIPT_CALL call(_state);
    struct CASE
    {
        const char* _expression;
        bool _bool;
        float _float;
    };
    const CASE cases[] = {
        {"1 == 1", true, -FLT_MAX}, {"1", false, 1.0f},
        {"(1", false, -FLT_MAX},    {"2 * 3", false, 6.0f},
        {"nil", false, -FLT_MAX},   {"\"2.5\"", false, 2.5f},
        {"false", false, -FLT_MAX}, {"error('e')", false, -FLT_MAX},
    };
    for (const CASE& item : cases)
    {
        EXPECT_EQ(call.EvaluateBool(item._expression), item._bool) << item._expression;
        EXPECT_EQ(call.EvaluateFloat(item._expression), item._float) << item._expression;
        lua_getglobal(_state, "GenericFunctionToEvaluate");
        EXPECT_TRUE(lua_isnil(_state, -1)) << item._expression;
        lua_pop(_state, 1);
    }
    EXPECT_EQ(lua_gettop(_state), 0);
}

TEST_F(ScriptRunnerTest, EvaluateExpressionGivesTextOrErrorMessage)
{
    SCRIPT_CALL call(_state);
    STRING out("unchanged");
    call.EvaluateExpression("(1", out);
    EXPECT_STREQ(out.GetData(), "unchanged");
    call.EvaluateExpression("6 * 7", out);
    EXPECT_STREQ(out.GetData(), "42");
    call.EvaluateExpression("'a' .. 'b'", out);
    EXPECT_STREQ(out.GetData(), "ab");
    call.EvaluateExpression("nil", out);
    EXPECT_STREQ(out.GetData(), "nil");
    call.EvaluateExpression("error('bad value')", out);
    EXPECT_NE(std::strstr(out.GetData(), "bad value"), nullptr) << out.GetData();
}

TEST_F(ScriptRunnerTest, DescribeStackWithAndWithoutPrefix)
{
    SCRIPT_CALL call(_state);
    STRING out("x");
    call.DescribeStack(out, false);
    EXPECT_STREQ(out.GetData(), "");
    lua_pushnumber(_state, 12);
    lua_pushnil(_state);
    lua_pushstring(_state, "[P]");
    call.DescribeStack(out, false);
    EXPECT_STREQ(out.GetData(), "[P] nil\n[P] 12");
    call.DescribeStack(out, true);
    EXPECT_STREQ(out.GetData(), "[P]");
    lua_pop(_state, 1);
    lua_pushboolean(_state, 1);
    call.DescribeStack(out, false);
    EXPECT_STREQ(out.GetData(), "true\nnil\n12");
    lua_settop(_state, 0);
    lua_newtable(_state);
    call.DescribeStack(out, false);
    EXPECT_EQ(std::strncmp(out.GetData(), "table:", 6), 0) << out.GetData();
    lua_settop(_state, 0);
}

TEST_F(ScriptRunnerTest, CompileScriptBufferWritesChunkOrReportsError)
{
    MEMORY_STREAM stream;
    EXPECT_TRUE(CompileScriptBuffer(_state, "x = 1", stream, "Good"));
    ASSERT_GE(stream.GetSize(), 12u);
    EXPECT_EQ(std::memcmp(stream.GetBlock(), "\x1bLua\x51", 5), 0);
    EXPECT_EQ(lua_gettop(_state), 0);

    MEMORY_STREAM bad;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(CompileScriptBuffer(_state, "x = = 1", bad, "Bad"));
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed.rfind("Script Error : Lua Compilation Error : [string \"Bad\"]:1:", 0), 0u) << printed;
    EXPECT_EQ(printed.back(), '\n');
    EXPECT_EQ(lua_gettop(_state), 0);
}

TEST_F(ScriptRunnerTest, CompileScriptObjectWritesChunkUnderItsNameOrReportsError)
{
    const char text[] = "objectValue = 6 * 7 error('from the object')";
    MEMORY_STREAM stream;
    EXPECT_TRUE(CompileScriptObject(_state, text, sizeof(text) - 1, stream));
    ASSERT_GE(stream.GetSize(), 12u);
    EXPECT_EQ(std::memcmp(stream.GetBlock(), "\x1bLua\x51", 5), 0);
    EXPECT_EQ(lua_gettop(_state), 0);
    // The chunk runs and names itself by the object's chunk name in its errors.
    STRING error;
    SCRIPT_CALL call(_state);
    EXPECT_EQ(call.RunBuffer(reinterpret_cast<const char*>(stream.GetBlock()),
                             static_cast<i32>(stream.GetSize()), &error),
              LUA_ERRRUN);
    EXPECT_EQ(std::strncmp(error.GetData(), "OBSOLETE:1: from the object", 27), 0) << error.GetData();
    EXPECT_EQ(call.EvaluateFloat("objectValue"), 42.0f);

    // Only the given length is compiled; no text is an empty script.
    MEMORY_STREAM part;
    EXPECT_TRUE(CompileScriptObject(_state, text, 15, part));
    MEMORY_STREAM empty;
    EXPECT_TRUE(CompileScriptObject(_state, nullptr, 0, empty));
    EXPECT_GE(empty.GetSize(), 12u);
    MEMORY_STREAM refused;
    EXPECT_FALSE(CompileScriptObject(_state, nullptr, 4, refused));
    EXPECT_FALSE(CompileScriptObject(nullptr, text, 4, refused));
    EXPECT_EQ(refused.GetSize(), 0u);

    testing::internal::CaptureStderr();
    MEMORY_STREAM bad;
    EXPECT_FALSE(CompileScriptObject(_state, "x = = 1", 7, bad));
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed, "Script Error : Lua Compilation Error : OBSOLETE:1: unexpected symbol near '='\n");
    EXPECT_EQ(bad.GetSize(), 0u);
    EXPECT_EQ(lua_gettop(_state), 0);
}

TEST_F(ScriptRunnerTest, CompileNamedChunkRunsWithArgumentsOrRestoresTheStack)
{
    VALUE_ARRAY none;
    EXPECT_TRUE(CompileNamedChunk(_state, nullptr, 0, "Nothing", none));
    const char* good = "restored = 5 return 1";
    EXPECT_TRUE(CompileNamedChunk(_state, good, static_cast<i32>(std::strlen(good)),
                                  "GS_VM_SERVICE::OnRestore", none));
    EXPECT_EQ(lua_gettop(_state), 1);
    lua_settop(_state, 0);

    // The arguments arrive as the chunk's varargs; its results stay on the stack.
    VALUE_ARRAY arguments;
    arguments.PushFloat(2.5f);
    arguments.PushString("two");
    arguments.PushBool(true);
    arguments.PushNil();
    const char* withArguments =
        "local a, b, c, d = ... argumentCount = select('#', ...) return a * 2, b .. '!', c, d";
    ASSERT_TRUE(CompileNamedChunk(_state, withArguments, static_cast<i32>(std::strlen(withArguments)), "Args",
                                  arguments));
    ASSERT_EQ(lua_gettop(_state), 4);
    EXPECT_EQ(lua_tonumber(_state, 1), 5.0);
    EXPECT_STREQ(lua_tostring(_state, 2), "two!");
    EXPECT_TRUE(lua_toboolean(_state, 3));
    EXPECT_TRUE(lua_isnil(_state, 4));
    lua_settop(_state, 0);
    EXPECT_EQ(SCRIPT_CALL(_state).EvaluateFloat("argumentCount"), 4.0f);

    struct CASE
    {
        const char* _name;
        const char* _text;
        bool _reported; // a compilation error goes to the standard error stream
    };
    const CASE failures[] = {
        {"syntax", "restored = = 5", true},
        {"run-time error", "restored = 6 error('no')", false},
        {"corrupt chunk", "\x1bLua\x51\x00\x01\x04\x08\x04\x08\x00\xff\xff\xff\xff", true},
    };
    for (const CASE& item : failures)
    {
        testing::internal::CaptureStderr();
        EXPECT_FALSE(CompileNamedChunk(_state, item._text, static_cast<i32>(std::strlen(item._text)),
                                       "Restore", arguments))
            << item._name;
        const std::string printed = testing::internal::GetCapturedStderr();
        if (item._reported)
            EXPECT_EQ(printed.rfind("Script Error : Lua Compilation Error : [string \"Restore\"]:", 0), 0u)
                << item._name << ": " << printed;
        else
            EXPECT_EQ(printed, "") << item._name;
        EXPECT_EQ(lua_gettop(_state), 0) << item._name;
    }
    EXPECT_EQ(SCRIPT_CALL(_state).EvaluateFloat("restored"), 6.0f);

    // An argument that cannot be pushed leaves the chunk unrun.
    VALUE_ARRAY unpushable;
    unpushable.PushFloat(1.0f);
    unpushable.PushFloat(2.0f);
    unpushable[1]._kind = BOX_KIND_COUNT;
    const char* marker = "notRun = true";
    EXPECT_FALSE(
        CompileNamedChunk(_state, marker, static_cast<i32>(std::strlen(marker)), "Marker", unpushable));
    EXPECT_EQ(lua_gettop(_state), 0);
    EXPECT_FALSE(SCRIPT_CALL(_state).EvaluateBool("notRun == true"));
    EXPECT_FALSE(CompileNamedChunk(_state, marker, -1, "Marker", none));
    EXPECT_FALSE(CompileNamedChunk(nullptr, marker, 4, "Marker", none));
}

TEST_F(ScriptRunnerTest, RunScriptFileMissingAndPresent)
{
    SCRIPT_CALL call(_state);
    EXPECT_EQ(RunScriptFile(call, "/nonexistent/Immediate.lua"), SCRIPT_CALL::STATUS_FILE_NOT_OPENED);
    char path[] = "/tmp/kmt_script_XXXXXX";
    const int descriptor = mkstemp(path);
    ASSERT_GE(descriptor, 0);
    const char text[] = "fromFile = 9";
    ASSERT_EQ(write(descriptor, text, sizeof(text) - 1), static_cast<ssize_t>(sizeof(text) - 1));
    close(descriptor);
    EXPECT_EQ(RunScriptFile(call, path), 0);
    EXPECT_EQ(call.EvaluateFloat("fromFile"), 9.0f);
    std::remove(path);
}

TEST_F(ScriptRunnerTest, ScriptLoadersKeepTheLibrarysAnswers)
{
    char path[] = "/tmp/kmt_loader_XXXXXX";
    const int descriptor = mkstemp(path);
    ASSERT_GE(descriptor, 0);
    const char text[] = "#!/interpreter line\nlocal a = ... return (a or 0) + 40, nil + 1";
    ASSERT_EQ(write(descriptor, text, sizeof(text) - 1), static_cast<ssize_t>(sizeof(text) - 1));
    close(descriptor);
    STRING setup("loaderPath = '");
    setup.AppendCString(path);
    setup.AppendCString(
        "' pieces = {'return ', '6', ' * 7'} function reader() return table.remove(pieces, 1) end");
    ASSERT_EQ(Run(setup.GetData()), 0);

    // Each expression must hold.
    const char* const cases[] = {
        "loadstring('return 1 + 1')() == 2",
        "select(2, loadstring('x = = 1', 'named')) == '[string \"named\"]:1: unexpected symbol near \\'=\\''",
        "loadstring(string.dump(function() return 7 end))() == 7",
        "string.find(select(2, loadstring(string.sub(string.dump(function() end), 1, 20))), "
        "'precompiled chunk', 1, true) ~= nil",
        "load(reader)() == 42",
        "load(function() return nil end)() == nil",
        "select(2, load(function() return {} end)) == 'reader function must return a string'",
        "string.find(select(2, load(function() error('reader broke') end)), 'reader broke', 1, true) ~= nil",
        // The interpreter line is skipped and still counted.
        "select(2, pcall(loadfile(loaderPath), 2)) == loaderPath .. ':2: attempt to perform arithmetic on a "
        "nil "
        "value'",
        "select(2, loadfile('/nonexistent/x.lua')) == 'cannot open /nonexistent/x.lua'",
        "not pcall(loadfile)",
        "string.find(select(2, pcall(dofile, loaderPath)), ':2: attempt', 1, true) ~= nil",
        "select(2, pcall(dofile, '/nonexistent/x.lua')) == 'cannot open /nonexistent/x.lua'",
    };
    SCRIPT_CALL call(_state);
    for (const char* expression : cases)
    {
        STRING out;
        call.EvaluateExpression(expression, out);
        EXPECT_STREQ(out.GetData(), "true") << expression;
    }
    EXPECT_EQ(lua_gettop(_state), 0);
    std::remove(path);
}

TEST_F(ScriptRunnerTest, EmptyScriptMethods)
{
    ASSERT_EQ(Run("KMR.obj = {M = _EmptyFunc, N = function() end, C = print}"), 0);
    SCRIPT_CALL call(_state);
    struct CASE
    {
        const char* _path;
        const char* _name;
        bool _empty;
    };
    const CASE cases[] = {{"KMR.obj", "M", true},
                          {"KMR.obj", "N", false},
                          {"KMR.obj", "Z", true},
                          {"KMR.none", "M", true},
                          {"Nothing.obj", "M", true}};
    for (const CASE& item : cases)
        EXPECT_EQ(call.IsEmptyScriptMethod(item._path, item._name), item._empty)
            << item._path << " " << item._name;
    EXPECT_EQ(lua_gettop(_state), 0);
}
} // namespace
} // namespace KMT

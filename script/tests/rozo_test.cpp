// Tests of the template library, in Lua against fake KMScript interfaces, controller functions and
// print: templates, instances, context numbers, controller tables, user events and error lines.
#include "script/rozo/rozo.h"

#include "script/script_globals.h"

#include "object_model/class_ids.h"

#include "testing/vm_scope.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

namespace KMT
{
namespace
{
// Fake interfaces bound in KMScript under the empty entry name, a CppCall that dispatches to
// them, controller functions that stand in for the engine's, and a print that keeps its lines.
const char* const FAKES = R"lua(
lines = {}
print = function(text) lines[#lines + 1] = text end
log = {}
local function fake(name) local t = {} KMScript[name] = {[""] = t} return t end
CppCall = function(object, method, ...) return object[method](...) end

local globals = {}
local engine = fake("GAME_ENGINE_SERVICE")
engine.HasGlobalVariable = function(n) return globals[n] ~= nil end
engine.AddGlobalVariableInt = function(n, v) globals[n] = v end
engine.SetGlobalVariableInt = function(n, v) globals[n] = v end
engine.GetGlobalVariableInt = function(n) return globals[n] end
for _, m in ipairs({"DeactivateObject", "UnregisterObject", "DestroyObject", "UnregisterScriptEventOverrides"}) do
    engine[m] = function(g) log[#log + 1] = m .. " " .. g.name end
end

local variables = fake("GC_VARIABLE_CONTAINER")
variables.HasVariable = function(n, g) return g.vars ~= nil and g.vars[n] ~= nil end
variables.AddVariableString = function(n, v, g) g.vars = g.vars or {} g.vars[n] = v end
variables.GetVariableString = function(n, g) return g.vars[n] end

fake("GC_ROOT_CONTROLLER").GetRootController = function(g) return "root of " .. g.name end

-- Overrides of a game object: {label, function, context}; a cursor per object.
local context = fake("GC_SCRIPT_CONTEXT")
local function seek(g, from)
    for i = from, #(g.overrides or {}) do
        if g.overrides[i][1] == g.label then g.cursor = i return true end
    end
    g.cursor = nil
    return false
end
context.FirstScriptEventOverride = function(label, g) g.label = label return seek(g, 1) end
context.NextScriptEventOverride = function(g) return seek(g, g.cursor + 1) end
context.GetCurrentScriptEventOverrideFunction = function(g) return g.overrides[g.cursor][2] end
context.GetCurrentScriptEventOverrideObjectContext = function(g) return g.overrides[g.cursor][3] end

created = 0
local function resolve(path)
    local t = KMR
    for part in string.gmatch(path, "[^.]+") do t = t[tonumber(part) or part] end
    return t
end
CreateController = function(path, classId)
    created = created + 1
    local handle = {classId = classId}
    function handle:SetInstanceContext(c) self.context = c end
    function handle:SetRootController(r) self.root = r end
    function handle:Wave() return "wave" end
    local t = resolve(path)
    t._Instance = handle
    setmetatable(t, controllerMT)
end
DestroyController = function(path) log[#log + 1] = "destroy " .. path end
R = KMR.Rozo
)lua";

struct ROZO_CASE
{
    const char* _name;
    const char* _text;
};

const ROZO_CASE CASES[] = {
    {"defined under its chunk name",
     "assert(type(R) == 'table' and debug.getinfo(R._create_template, 'S').source == 'Rozo')"},
    {"templates",
     "local nodes = {walk = {}} local t = R._create_template('U1', 7, 'Name', nodes, {f = 'walk'}) "
     "assert(KMR.U1 == t and t._uuid == 'U1' and t._runtime_id == 7 and t._name == 'Name') "
     "assert(t.nodes == nodes and t.functions.f == 'walk' and next(t.instances) == nil) "
     "assert(R._get_template('U1') == t and R._get_template('nothing') == nil) "
     "setmetatable(t, nil) t._uuid = nil "
     "assert(R._get_template('U1') == t and t._uuid == 'U1' and t._create_instance ~= nil) "
     "t:_set_behavior({run = {}}) assert(t.nodes.run ~= nil) "
     "R._delete_template('U1') assert(KMR.U1 == nil)"},
    {"instance of a missing template",
     "assert(R._create_template_instance('none', 'c', {name = 'g'}) == nil) "
     "assert(lines[1] == 'ERROR > Rozo._create_template_instanceFailed to create instance for missing none "
     "template')"},
    {"instances",
     "local nodes = {walk = {}} R._create_template('U2', 1, 'N', nodes, nil) local g = {name = 'g'} "
     "local i = R._create_template_instance('U2', 'ctx', g) "
     "assert(i._template_uuid == 'U2' and i._context == 'ctx' and i._thisObject == g) "
     "assert(i.RootController == 'root of g' and next(i.controllers) == nil) "
     "assert(i.nodes == nodes and i.instances.ctx == i and i.functions == nil and i.unknown == nil) "
     "assert(R._get_template_instance('U2', 'ctx') == i and R._get_template_instance('U2', 'x') == nil) "
     "setmetatable(i, nil) i._template_uuid = nil "
     "assert(R._get_template_instance('U2', 'ctx') == i and i.nodes == nodes) "
     "R._delete_template_instance('U2', 'ctx') "
     "assert(i._thisObject == nil and R._get_template_instance('U2', 'ctx') == nil) "
     "R._delete_template('U2') assert(i.nodes == nil)"},
    {"context numbers", "R._create_template('U3', 1, 'N', {}, nil) local g, h = {name = 'g'}, {name = 'h'} "
                        "local i = R._create_template_instance('U3', 'c', g) local j = "
                        "R._create_template_instance('U3', 'd', h) "
                        "assert(i:_get_next_available_context('baseA', 'node1') == '1') "
                        "assert(i:_get_next_available_context('baseA', 'node1') == '1') "
                        "assert(i:_get_next_available_context('baseB', 'node2') == '1') "
                        "assert(i:_get_next_available_context('baseA', 'node3') == '2') "
                        "assert(j:_get_next_available_context('baseA', 'node1') == '3') "
                        "assert(g.vars._Rozo_gobjs_node1 == '1' and #lines == 0)"},
    {"context with no game object",
     "R._create_template('U4', 1, 'N', {}, nil) local i = R._create_template_instance('U4', 'c', {name = "
     "'g'}) "
     "i._thisObject = nil pcall(i._get_next_available_context, i, 'B', 'n') "
     "assert(lines[1] == 'ERROR > Rozo._get_next_available_contextCannot instantiate \"B\" base from U4[c] "
     "while current game object is nil')"},
    {"controller tables",
     "local nodes = {mover = {speed = 3}} R._create_template('U5', 1, 'N', nodes, nil) "
     "local i = R._create_template_instance('U5', 'c', {name = 'g'}) "
     "i:_create_controller_tables(42, {'mover', 'other'}) "
     "local t = i.controllers.mover "
     "assert(t._com_type == 42 and t._prototypeName == 'mover' and t._instance == i) "
     "assert(t._ciName == 'U5.instances.c.controllers.mover' and i.controllers.other ~= nil) "
     "local h = i:_get_or_create_controller_com_instance('mover') "
     "assert(i:_get_or_create_controller_com_instance('mover') == h and created == 1) "
     "assert(h.classId == 42 and h.context == 'c' and h.root == 'root of g') "
     "assert(getmetatable(t) == controllerMT and t.speed == 3 and t:Wave() == 'wave') "
     "i:_destroy_controller_com_instance('mover') "
     "assert(log[1] == 'destroy U5.instances.c.controllers.mover')"},
    {"user events",
     "R._create_template('U6', 1, 'N', {}, nil) local g = {name = 'g'} "
     "local i = R._create_template_instance('U6', 'c', g) local seen = {} "
     "local function on(ctx, a, b) seen[#seen + 1] = ctx .. a .. b .. #log end "
     "g.overrides = {{'U6::hit', on, 'x'}, {'U6::other', on, 'y'}, {'U6::hit', on, nil}, "
     "{'U6::hit', string.len, 'c'}, {'U6::hit', on, 'z'}} "
     "i:_raise_user_event('hit', true, 1, 2) "
     "assert(log[1] == 'DeactivateObject g' and log[2] == 'UnregisterObject g' and log[3] == 'DestroyObject "
     "g') "
     "assert(#seen == 2 and seen[1] == 'x123' and seen[2] == 'z123') "
     "i:_raise_user_event('hit', false, 3, 4) assert(#log == 3 and #seen == 4 and seen[4] == 'z343') "
     "i._thisObject = nil i:_raise_user_event('hit') "
     "assert(lines[1] == 'ERROR > Rozo._raise_user_eventCannot raise hit from a nil object')"},
    {"internal and user functions",
     "local nodes = {n = {f = function(node, inst) called = {node, inst} return 'r' end}} "
     "R._create_template('U7', 1, 'N', nodes, {f = 'n'}) "
     "local i = R._create_template_instance('U7', 'c', {name = 'g'}) "
     "assert(i:_call_internal_function('n', 'f') == 'r' and called[1] == nodes.n and called[2] == i) "
     "assert(i:_call_internal_function('n', 'g') == nil and i:_call_internal_function('m', 'f') == nil) "
     "called = nil assert(i:_call_user_function('f') == nil and called == nil and #lines == 0) "
     "i._user_functions = {f = 'n'} assert(i:_call_user_function('f') == 'r') "
     "i:_call_user_function('g') "
     "assert(lines[1] == 'ERROR > Rozo._call_user_functiong function not found on template instance U7[c]')"},
    {"event overrides",
     "R._create_template('U8', 1, 'N', {}, nil) local i = R._create_template_instance('U8', 'c', {name = "
     "'g'}) "
     "i:_register_event_override('c', 1) assert(#log == 0) "
     "i:_unregister_event_overrides() assert(log[1] == 'UnregisterScriptEventOverrides g') "
     "i._thisObject = nil i:_unregister_event_overrides() assert(#log == 1)"},
};

void PrintTo(const ROZO_CASE& item, std::ostream* out)
{
    *out << item._name;
}

class RozoTest : public ::testing::TestWithParam<ROZO_CASE>
{
};

TEST_P(RozoTest, RunsAgainstFakeInterfaces)
{
    TESTING::VM_SCOPE vm;
    lua_State* state = vm.GetState();
    ASSERT_EQ(TESTING::RunScript(state, FAKES), 0);
    TESTING::RunScript(state, GetParam()._text);
}

INSTANTIATE_TEST_SUITE_P(Cases, RozoTest, ::testing::ValuesIn(CASES),
                         [](const auto& info)
                         {
                             std::string name = info.param._name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

TEST(RozoLibraryTest, EveryPreparedStateHasItAndItsSourceIsWhole)
{
    TESTING::VM_SCOPE vm;
    EXPECT_GT(GetRozoSourceLength(), 1000u);
    EXPECT_EQ(GetRozoSource()[GetRozoSourceLength()], '\0');
    for (i32 index = 0; index < vm.GetService()->GetStateCount(); ++index)
    {
        lua_State* state = vm.GetState(index);
        lua_getglobal(state, "KMR");
        lua_getfield(state, -1, "Rozo");
        EXPECT_EQ(lua_type(state, -1), LUA_TTABLE) << index;
        lua_pop(state, 2);
    }
}
} // namespace
} // namespace KMT

namespace KMT
{
namespace
{
// With the engine's own CreateController: the controller table gets a controller instance and
// controllerMT, which answers the behaviour node's fields first.
TEST(RozoLibraryTest, ControllerTablesGetEngineControllers)
{
    TESTING::VM_SCOPE vm(TESTING::VM_SCOPE::SERVICES::OBJECT_MODEL);
    lua_State* state = vm.GetState();
    ASSERT_EQ(TESTING::RunScript(state, FAKES), 0);
    lua_pushnil(state);
    lua_setglobal(state, "CreateController");
    lua_pushnil(state);
    lua_setglobal(state, "DestroyController");
    InstallEngineGlobalFunctions(state);
    TESTING::RunScript(state,
                       "R._create_template('T', 1, 'N', {mover = {speed = 3}}, nil) "
                       "local i = R._create_template_instance('T', 'c', {name = 'g'}) "
                       "i:_create_controller_table(" +
                           std::to_string(CLASS_SCRIPT_EVENT_CONTROLLER) +
                           ", 'mover') "
                           "h = i:_get_or_create_controller_com_instance('mover') "
                           "local t = i.controllers.mover "
                           "assert(h ~= nil and t._Instance == h and getmetatable(t) == controllerMT) "
                           "assert(t.speed == 3 and i:_get_or_create_controller_com_instance('mover') == h) "
                           "i:_destroy_controller_com_instance('mover') "
                           "assert(rawget(t, '_Instance') == nil)");
}
} // namespace
} // namespace KMT

-- Rozo: the template library. Templates are sets of behaviour nodes kept in KMR under their uuid;
-- a template instance binds one to a game object in one context and owns the controller tables
-- its behaviour runs through. Run last when a state is prepared; the engine is reached through
-- CppCall, CreateController and DestroyController and the interfaces bound in KMScript.
local KMR = KMR
local KMScript = KMScript
local getinfo = debug and debug.getinfo

local INSTANCES = "instances"
local NODES = "nodes"
local THIS_OBJECT = "_thisObject"
local ROOT_CONTROLLER = "RootController"
local FUNCTIONS = "functions"
local PROTOTYPE_NAME = "_prototypeName"
local CONTROLLERS = "controllers"
local CI_NAME = "_ciName"

local VARIABLE_CONTAINER = "GC_VARIABLE_CONTAINER"
local ENGINE_SERVICE = "GAME_ENGINE_SERVICE"
local SCRIPT_CONTEXT = "GC_SCRIPT_CONTEXT"
local ROOT_CONTROLLER_INTERFACE = "GC_ROOT_CONTROLLER"

local Rozo = {}
local TemplatePrototype = {}
local InstancePrototype = {}

-- Calls a method of a script interface bound in KMScript under the empty entry name; interfaces
-- are looked up at each call, as they are bound and unbound while the game runs.
local function Call(interfaceName, method, ...)
    local entries = KMScript[interfaceName]
    return CppCall(entries and entries[""], method, ...)
end

-- "ERROR > Rozo." and the reporting function's name, then the parts, joined without separators.
local function Report(functionName, ...)
    local parts = { "ERROR > Rozo.", functionName }
    for i = 1, select("#", ...) do
        parts[#parts + 1] = tostring((select(i, ...)))
    end
    print(table.concat(parts))
end

local function IsLuaFunction(value)
    if type(value) ~= "function" then
        return false
    end
    return getinfo == nil or getinfo(value, "S").what ~= "C"
end

local templateMT = {
    __index = function(template, key)
        local value = TemplatePrototype[key]
        if value ~= nil then
            return value
        end
        return rawget(template, key)
    end,
}

local instanceMT = {
    __index = function(instance, key)
        if key == INSTANCES or key == NODES or key == FUNCTIONS then
            local template = Rozo._get_template(rawget(instance, "_template_uuid"))
            return template and template[key]
        end
        local value = InstancePrototype[key]
        if value ~= nil then
            return value
        end
        return rawget(instance, key)
    end,
}

-- Templates ------------------------------------------------------------------------------------

function Rozo._create_template(uuid, runtimeId, name, nodes, functions)
    local template = {
        _uuid = uuid,
        _runtime_id = runtimeId,
        _name = name,
        [NODES] = nodes,
        [FUNCTIONS] = functions,
        [INSTANCES] = {},
    }
    setmetatable(template, templateMT)
    KMR[uuid] = template
    return template
end

-- A template restored from a save comes back without its metatable: it gets it again.
function Rozo._get_template(uuid)
    if uuid == nil then
        return nil
    end
    local template = KMR[uuid]
    if type(template) ~= "table" then
        return nil
    end
    if getmetatable(template) ~= templateMT then
        setmetatable(template, templateMT)
        template._uuid = uuid
    end
    return template
end

function Rozo._delete_template(uuid)
    KMR[uuid] = nil
end

function Rozo._create_template_instance(uuid, context, gameObject)
    local template = Rozo._get_template(uuid)
    if template == nil then
        Report("_create_template_instance", "Failed to create instance for missing ", uuid, " template")
        return nil
    end
    return template:_create_instance(context, gameObject)
end

function Rozo._get_template_instance(uuid, context)
    local template = Rozo._get_template(uuid)
    return template and template:_get_instance(context)
end

function Rozo._delete_template_instance(uuid, context)
    local template = Rozo._get_template(uuid)
    if template ~= nil then
        template:_delete_instance(context)
    end
end

local function InstancesOf(template)
    local instances = rawget(template, INSTANCES)
    if instances == nil then
        instances = {}
        template[INSTANCES] = instances
    end
    return instances
end

function TemplatePrototype:_create_instance(context, gameObject)
    local instance = {
        _template_uuid = self._uuid,
        _context = context,
        [THIS_OBJECT] = gameObject,
        [CONTROLLERS] = {},
        [ROOT_CONTROLLER] = Call(ROOT_CONTROLLER_INTERFACE, "GetRootController", gameObject),
    }
    setmetatable(instance, instanceMT)
    InstancesOf(self)[context] = instance
    return instance
end

function TemplatePrototype:_get_instance(context)
    local instance = InstancesOf(self)[context]
    if type(instance) == "table" and getmetatable(instance) ~= instanceMT then
        setmetatable(instance, instanceMT)
        instance._template_uuid = self._uuid
    end
    return instance
end

function TemplatePrototype:_set_behavior(nodes)
    self[NODES] = nodes
end

function TemplatePrototype:_delete_instance(context)
    local instances = InstancesOf(self)
    local instance = instances[context]
    if type(instance) == "table" then
        instance[THIS_OBJECT] = nil
    end
    instances[context] = nil
end

-- Template instances ---------------------------------------------------------------------------

-- One counter per base uuid; each game object keeps, per node uuid, the number it got first.
function InstancePrototype:_get_next_available_context(baseUuid, nodeUuid)
    local gameObject = rawget(self, THIS_OBJECT)
    if gameObject == nil then
        Report("_get_next_available_context", "Cannot instantiate ", '"', baseUuid, '"', " base from ",
            self._template_uuid, "[", self._context, "] while current game object is nil")
    end
    local variable = "_Rozo_gobjs_" .. nodeUuid
    if not Call(VARIABLE_CONTAINER, "HasVariable", variable, gameObject) then
        local counter = "_Rozo_goCpt_" .. baseUuid
        if not Call(ENGINE_SERVICE, "HasGlobalVariable", counter) then
            Call(ENGINE_SERVICE, "AddGlobalVariableInt", counter, 1)
        else
            Call(ENGINE_SERVICE, "SetGlobalVariableInt", counter,
                Call(ENGINE_SERVICE, "GetGlobalVariableInt", counter) + 1)
        end
        local answer = tostring(Call(ENGINE_SERVICE, "GetGlobalVariableInt", counter))
        Call(VARIABLE_CONTAINER, "AddVariableString", variable, answer, gameObject)
        return answer
    end
    return Call(VARIABLE_CONTAINER, "GetVariableString", variable, gameObject)
end

function InstancePrototype:_create_controller_table(classId, name)
    rawget(self, CONTROLLERS)[name] = {
        _com_type = classId,
        [PROTOTYPE_NAME] = name,
        _instance = self,
        [CI_NAME] = table.concat({ tostring(self._template_uuid), INSTANCES, tostring(self._context),
            CONTROLLERS, tostring(name) }, "."),
    }
end

function InstancePrototype:_create_controller_tables(classId, names)
    for _, name in ipairs(names) do
        self:_create_controller_table(classId, name)
    end
end

function InstancePrototype:_get_or_create_controller_com_instance(name)
    local controllerTable = rawget(self, CONTROLLERS)[name]
    local handle = rawget(controllerTable, "_Instance")
    if handle == nil then
        CreateController(rawget(controllerTable, CI_NAME), rawget(controllerTable, "_com_type"))
        handle = rawget(controllerTable, "_Instance")
        if handle ~= nil then
            handle:SetInstanceContext(self._context)
            handle:SetRootController(rawget(self, ROOT_CONTROLLER))
        end
    end
    return handle
end

function InstancePrototype:_destroy_controller_com_instance(name)
    local controllerTable = rawget(self, CONTROLLERS)[name]
    if controllerTable ~= nil then
        DestroyController(rawget(controllerTable, CI_NAME))
    end
end

-- The overrides are collected before the game object may be destroyed, so they still run after.
function InstancePrototype:_raise_user_event(eventName, destroy, ...)
    destroy = destroy or false
    local gameObject = rawget(self, THIS_OBJECT)
    if gameObject == nil then
        Report("_raise_user_event", "Cannot raise ", eventName, " from a nil object")
        return
    end
    local label = tostring(self._template_uuid) .. "::" .. tostring(eventName)
    local overrides = {}
    local found = Call(SCRIPT_CONTEXT, "FirstScriptEventOverride", label, gameObject)
    while found do
        local override = {}
        override.call = Call(SCRIPT_CONTEXT, "GetCurrentScriptEventOverrideFunction", gameObject)
        override.context = Call(SCRIPT_CONTEXT, "GetCurrentScriptEventOverrideObjectContext", gameObject)
        overrides[#overrides + 1] = override
        found = Call(SCRIPT_CONTEXT, "NextScriptEventOverride", gameObject)
    end
    if destroy then
        Call(ENGINE_SERVICE, "DeactivateObject", gameObject)
        Call(ENGINE_SERVICE, "UnregisterObject", gameObject)
        Call(ENGINE_SERVICE, "DestroyObject", gameObject)
    end
    for _, override in ipairs(overrides) do
        if override.context ~= nil and IsLuaFunction(override.call) then
            override.call(override.context, ...)
        end
    end
end

function InstancePrototype:_call_internal_function(nodeName, functionName)
    local nodes = self[NODES]
    local node = type(nodes) == "table" and nodes[nodeName] or nil
    if type(node) == "table" and type(node[functionName]) == "function" then
        return node[functionName](node, self)
    end
end

-- User functions are looked up in the instance's "_user_functions" field, which scripts set; the
-- template's own "functions" are not consulted.
function InstancePrototype:_call_user_function(functionName, ...)
    local userFunctions = self._user_functions
    if userFunctions == nil then
        return
    end
    local nodeName = userFunctions[functionName]
    if nodeName == nil then
        Report("_call_user_function", functionName, " function not found on template instance ",
            self._template_uuid, "[", self._context, "]")
        return
    end
    return self:_call_internal_function(nodeName, functionName)
end

function InstancePrototype:_register_event_override(context, ...)
end

function InstancePrototype:_unregister_event_overrides()
    local gameObject = rawget(self, THIS_OBJECT)
    if gameObject ~= nil then
        Call(ENGINE_SERVICE, "UnregisterScriptEventOverrides", gameObject)
    end
end

KMR.Rozo = Rozo

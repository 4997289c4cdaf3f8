// VARIABLE_CONTROLLER: the watch of one variable, its events, its saved last value and its
// script declaration.
#include "GameEngine/Sources/Variables/variable_controller.h"

#include "GameEngine/Sources/Variables/variable_store.h"

#include "script/script_call.h"

#include "object_model/class_declaration.h"
#include "object_model/class_registry.h"
#include "object_model/com_declarations.h"

#include "kernel/io/property_tree.h"

#include <lua5.1/lua.hpp>

#include <cstddef>

namespace KMT
{
namespace
{
// The script's "Start" hands this; a restore hands its saved node instead.
u8 g_freshStartContext = 0;

i32 ControllerMethodIndex(const char* name)
{
    MODULE_ABC* registry = MODULE_ABC::Get();
    const COM_CLASS_DESCRIPTOR* descriptor =
        registry ? registry->GetClassDescriptor(CLASS_VARIABLE_CONTROLLER) : nullptr;
    return descriptor != nullptr ? descriptor->FindMethod(name) : -1;
}

int ControllerStartMethod(lua_State* state)
{
    SCRIPT_METHOD_FRAME frame(state, CLASS_VARIABLE_CONTROLLER, ControllerMethodIndex("Start"));
    if (VARIABLE_CONTROLLER* self =
            frame.HasSelf() ? ComCast<VARIABLE_CONTROLLER>(frame.GetObject()) : nullptr)
        self->Start(VARIABLE_CONTROLLER::FreshStartContext(), true);
    return 0;
}

int ControllerStopMethod(lua_State* state)
{
    SCRIPT_METHOD_FRAME frame(state, CLASS_VARIABLE_CONTROLLER, ControllerMethodIndex("Stop"));
    if (VARIABLE_CONTROLLER* self =
            frame.HasSelf() ? ComCast<VARIABLE_CONTROLLER>(frame.GetObject()) : nullptr)
        self->Finish();
    return 0;
}

// The fields' offsets as the class declaration gives them (the object is not standard layout,
// which the compiler supports for offsetof all the same).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
constexpr i32 CONTAINER_OFFSET = static_cast<i32>(offsetof(VARIABLE_CONTROLLER, _container));
constexpr i32 NAME_OFFSET = static_cast<i32>(offsetof(VARIABLE_CONTROLLER, _variableName));
constexpr i32 DYNAMIC_OFFSET = static_cast<i32>(offsetof(VARIABLE_CONTROLLER, _dynamic));
#pragma GCC diagnostic pop
} // namespace

VARIABLE_CONTROLLER::VARIABLE_CONTROLLER(COM_INSTANCE* instance, COM_CLASS_DESCRIPTOR* cls)
    : SCRIPT_EVENT_CONTROLLER(instance, cls)
{
}

VARIABLE_CONTROLLER::~VARIABLE_CONTROLLER()
{
    _lastValue.Clear();
    _binding.Unbind();
    _path.Clear();
    _container.Release();
}

void* VARIABLE_CONTROLLER::FreshStartContext()
{
    return &g_freshStartContext;
}

void VARIABLE_CONTROLLER::PostNamed(const char* event)
{
    if (const COM_CLASS_DESCRIPTOR* descriptor = GetClass(); descriptor != nullptr)
        PostEvent(descriptor->FindMethod(event), 0);
}

void VARIABLE_CONTROLLER::ResolveAgain()
{
    // Resolves through the binding's own store when that store reported a change.
    _binding.GetVariable();
}

bool VARIABLE_CONTROLLER::Refresh(VARIABLE_VALUE& value)
{
    if (!_container.IsEmpty())
    {
        COMMUNICATOR* container = _container.GetObject();
        // The controller never makes the container's store.
        if (VARIABLE_STORE* store = container ? container->PeekVariableContainer() : nullptr;
            store != nullptr)
            _binding.BindByPath(store, &_path);
        value.ReadFromBinding(_binding);
    }
    ResolveAgain();
    return _binding.GetBoundVariable() != nullptr;
}

void VARIABLE_CONTROLLER::StartHook(void* context)
{
    _path.Parse(_variableName);
    if (context != nullptr && context != FreshStartContext())
        return;
    if (Refresh(_lastValue))
    {
        PostNamed("OnValid");
        return;
    }
    PostNamed("OnInvalid");
    if (!_dynamic)
        Kill(false);
}

void VARIABLE_CONTROLLER::Update(float)
{
    VARIABLE_VALUE current;
    ResolveAgain();
    if (const VARIABLE_ENTRY* entry = _binding.GetBoundVariable(); entry != nullptr)
        current.Assign(*entry);
    if (_dynamic)
    {
        const bool wasValid = _lastValue.GetType() != VT_NONE;
        const bool isValid = current.GetType() != VT_NONE || Refresh(current);
        if (wasValid != isValid)
            PostNamed(isValid ? "OnValid" : "OnInvalid");
    }
    if (!current.Equals(_lastValue))
    {
        _lastValue.Copy(current);
        if (_lastValue.GetType() != VT_NONE)
            PostNamed("OnChanged");
    }
    current.Clear();
}

void VARIABLE_CONTROLLER::FinishHook()
{
    _binding.Unbind();
    PostNamed("OnStop");
}

bool VARIABLE_CONTROLLER::SaveState(const PROPERTY_NODE& node)
{
    if (!SCRIPT_EVENT_CONTROLLER::SaveState(node))
        return false;
    _lastValue.SaveToTree(node);
    return true;
}

bool VARIABLE_CONTROLLER::RestoreFromContent(PROPERTY_NODE* node)
{
    if (node != nullptr)
        _lastValue.LoadFromTree(*node);
    return true;
}

void DeclareVariableControllerClass(COM_CLASS_DESCRIPTOR* d)
{
    DeclareObjectNatives<VARIABLE_CONTROLLER>(d);
    MODULE_ABC* registry = MODULE_ABC::Get();
    d->AddComInstancePropertyEx("VariableContainer", CONTAINER_OFFSET, 0,
                                registry != nullptr ? registry->GetClassDescriptor(CLASS_COMMUNICATOR)
                                                    : nullptr);
    d->AddStringProperty("VariableName", "Main", NAME_OFFSET, 0);
    d->AddBoolProperty("DynamicVarible", "Main", DYNAMIC_OFFSET, 0);
    constexpr u32 EVENT = COM_METHOD_DESCRIPTOR::FLAG_EVENT | COM_METHOD_DESCRIPTOR::FLAG_EVENT_NO_RESULT;
    const COM_METHOD_ROW methods[] = {
        {"Start", 2, ControllerStartMethod, nullptr, {}, CLASS_RESERVED},
        {"Stop", 2, ControllerStopMethod, nullptr, {}, CLASS_RESERVED},
        {"OnChanged", 2, nullptr, nullptr, {}, CLASS_RESERVED, EVENT},
        {"OnValid", 2, nullptr, nullptr, {}, CLASS_RESERVED, EVENT},
        {"OnInvalid", 2, nullptr, nullptr, {}, CLASS_RESERVED, EVENT},
        {"OnStop", 2, nullptr, nullptr, {}, CLASS_RESERVED, EVENT},
    };
    AddMethodRows(d, methods);
}
} // namespace KMT

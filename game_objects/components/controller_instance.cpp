// The controller base: start and stop, restart from a save, the saved form and the counts on
// the root controller.
#include "game_objects/components/controller_instance.h"

#include "game_objects/components/root_controller_instance.h"
#include "game_objects/game_object.h"
#include "game_objects/types/object_model_components.h"

#include "script/game_class_descriptor.h"
#include "script/value_array.h"
#include "script/script_event_controller.h"

#include "object_model/class_declaration.h"

namespace KMT
{
namespace
{
CONTROLLER_INSTANCE* ControllerInstanceOf(void* component)
{
    GAME_COMPONENT_INSTANCE* data =
        component != nullptr ? static_cast<GAME_COMPONENT_ABC*>(component)->GetInstanceData() : nullptr;
    return data != nullptr ? data->AsControllerInstance() : nullptr;
}

// No results: the argument list is left empty.
bool StartControl(void* component, VALUE_ARRAY& arguments)
{
    arguments.Clear();
    CONTROLLER_INSTANCE* instance = ControllerInstanceOf(component);
    return instance != nullptr && instance->StartController(PROPERTY_NODE());
}

bool StopControl(void* component, VALUE_ARRAY& arguments)
{
    arguments.Clear();
    CONTROLLER_INSTANCE* instance = ControllerInstanceOf(component);
    if (instance == nullptr)
        return false;
    return !instance->IsRunning() || instance->StopController();
}
} // namespace

CONTROLLER_INSTANCE::CONTROLLER_INSTANCE(GAME_COMPONENT_ABC* owner, TASK_OWNER* controller,
                                         GCP_SCRIPT_EVENT* finishEvent)
    : _owner(owner), _controller(controller), _finishEvent(finishEvent)
{
}

CONTROLLER_INSTANCE::~CONTROLLER_INSTANCE()
{
    delete _controller;
}

bool CONTROLLER_INSTANCE::StartController(PROPERTY_NODE restore)
{
    if (_controller == nullptr)
        return false;
    if (_controller->IsRunning())
        return true;
    if (!PrepareStart(restore))
        return false;
    PROPERTY_NODE state = restore.IsValid() ? restore.FindObject("Controller") : PROPERTY_NODE();
    if (!_controller->StartTask(&state))
        return false;
    AddRunningController();
    return true;
}

bool CONTROLLER_INSTANCE::StopController()
{
    if (_controller == nullptr)
        return false;
    RemoveRunningController();
    const bool stopped = _controller->StopTask();
    OnStopped();
    return stopped;
}

void CONTROLLER_INSTANCE::OnWorkDone()
{
    if (_finishEvent != nullptr && _owner != nullptr)
        _owner->RaiseEventNoArgs(*_finishEvent);
    // A controller that ends its own work stops like any other, so its counts fall.
    if (IsRunning())
        StopController();
}

void CONTROLLER_INSTANCE::OnActivate(PROPERTY_NODE restore)
{
    bool started = false;
    if (restore.IsValid() && restore.ReadBool("Started", started) && started)
        StartController(restore);
}

void CONTROLLER_INSTANCE::OnDeactivate()
{
    if (IsRunning())
        StopController();
}

bool CONTROLLER_INSTANCE::StoreInstanceState(PROPERTY_NODE node)
{
    node.AddBool("Started", IsRunning());
    PROPERTY_NODE state = node.AddObject("Controller");
    return _controller == nullptr || _controller->StoreState(state);
}

void CONTROLLER_INSTANCE::CountOnRootController(i32 delta)
{
    GAME_OBJECT* object = _owner != nullptr ? _owner->GetOwner() : nullptr;
    GAME_COMPONENT_ABC* root =
        object != nullptr ? object->GetComponentExact(GC_ROOT_CONTROLLER::GetType()) : nullptr;
    if (root == nullptr || root->GetInstanceData() == nullptr)
        return;
    const COM_HANDLE& handle =
        static_cast<ROOT_CONTROLLER_INSTANCE*>(root->GetInstanceData())->GetRootController();
    SCRIPT_EVENT_CONTROLLER* controller =
        handle.IsEmpty() ? nullptr : ComCast<SCRIPT_EVENT_CONTROLLER>(handle.GetObject());
    if (controller != nullptr)
        controller->CountRunningController(delta);
}

void BindControllerMethods(GAME_CLASS_DESCRIPTOR& controllerBase)
{
    if (GAME_SCRIPT_METHOD* start = controllerBase.FindScriptMethod(ElfHash("Start")))
        start->SetImplementation(StartControl);
    if (GAME_SCRIPT_METHOD* stop = controllerBase.FindScriptMethod(ElfHash("Stop")))
        stop->SetImplementation(StopControl);
}
} // namespace KMT

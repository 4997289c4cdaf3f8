// The delay controller: its per-frame count, saved form, start hooks and script methods.
#include "game_objects/components/delay_task.h"

#include "game_objects/types/object_model_controllers.h"

#include "script/game_class_descriptor.h"
#include "script/value_array.h"

#include "kernel/engine_time.h"
#include "kernel/io/data_node.h"

#include <new>

namespace KMT
{
namespace
{
constexpr float SECONDS_PER_MILLISECOND = 0.001f;

// The frame's step in seconds by the task's clock setting.
float DelayStep(const DELAY_TASK& task)
{
    const TIME* time = TIME::Get();
    if (time == nullptr)
        return 0.0f;
    if (task._useSystemTime)
        return static_cast<float>(time->GetRawStep()) * SECONDS_PER_MILLISECOND;
    if (task._excludeTimeScale)
        return static_cast<float>(time->GetStep()) * SECONDS_PER_MILLISECOND;
    const float factor = time->GetSpeed() * time->GetTimeScale();
    return static_cast<float>(static_cast<double>(factor) * time->GetStep()) * SECONDS_PER_MILLISECOND;
}

DELAY_TASK* DelayTaskOf(void* object)
{
    auto* component = static_cast<GAME_COMPONENT_ABC*>(object);
    if (component == nullptr || component->GetDescriptor() != GC_DELAY_CONTROLLER::GetType())
        return nullptr;
    GAME_COMPONENT_INSTANCE* data = component->GetInstanceData();
    CONTROLLER_INSTANCE* controller = data != nullptr ? data->AsControllerInstance() : nullptr;
    return controller != nullptr ? static_cast<DELAY_TASK*>(controller->GetController()) : nullptr;
}

// No results: the argument list is left empty.
bool PauseDelay(void* component, VALUE_ARRAY& arguments)
{
    arguments.Clear();
    DELAY_TASK* task = DelayTaskOf(component);
    if (task != nullptr)
        task->_paused = true;
    return task != nullptr;
}

// Bound to a method of its own, so that a paused delay can go on.
bool ResumeDelay(void* component, VALUE_ARRAY& arguments)
{
    arguments.Clear();
    DELAY_TASK* task = DelayTaskOf(component);
    if (task != nullptr)
        task->_paused = false;
    return task != nullptr;
}
} // namespace

bool DELAY_TASK::OnStart(void* argument)
{
    const PROPERTY_NODE* restore = static_cast<const PROPERTY_NODE*>(argument);
    if (restore == nullptr || !restore->IsValid())
    {
        _counter = 0.0f;
        return true;
    }
    restore->ReadFloat("Counter", _counter);
    restore->ReadFloat("Delay", _delay);
    restore->ReadBool("UseSystemTime", _useSystemTime);
    restore->ReadBool("ExcludeTimeScale", _excludeTimeScale);
    restore->ReadBool("AlterOnDifficulty", _alterOnDifficulty);
    return true;
}

void DELAY_TASK::Execute()
{
    if (_paused)
        return;
    _counter += DelayStep(*this);
    if (_counter < _delay)
        return;
    _finishListeners.NotifyEach0();
    // A listener may have stopped the task already.
    if (IsRunning())
        StopTask();
}

bool DELAY_TASK::StoreState(PROPERTY_NODE node)
{
    node.AddFloat("Counter", _counter);
    node.AddFloat("Delay", _delay);
    node.AddBool("UseSystemTime", _useSystemTime);
    node.AddBool("ExcludeTimeScale", _excludeTimeScale);
    node.AddBool("AlterOnDifficulty", _alterOnDifficulty);
    return true;
}

DELAY_CONTROLLER_INSTANCE::DELAY_CONTROLLER_INSTANCE(GC_DELAY_CONTROLLER* owner)
    : CONTROLLER_INSTANCE(owner, new (std::nothrow) DELAY_TASK(),
                          owner != nullptr ? &owner->_onFinish : nullptr),
      _component(owner)
{
}

bool DELAY_CONTROLLER_INSTANCE::PrepareStart(PROPERTY_NODE)
{
    DELAY_TASK* task = GetTask();
    if (task == nullptr)
        return false;
    if (_component != nullptr)
    {
        task->_delay = _component->_delay._value;
        task->_useSystemTime = _component->_useSystemTime._value;
        task->_excludeTimeScale = _component->_excludeTimeScale._value;
        task->_alterOnDifficulty = _component->_alterOnDifficulty._value;
    }
    task->GetFinishListeners().AddListener(&GetFinishListener());
    return true;
}

void DELAY_CONTROLLER_INSTANCE::OnStopped()
{
    if (DELAY_TASK* task = GetTask())
        task->GetFinishListeners().RemoveListener(&GetFinishListener());
}

void BindDelayControllerMethods(GAME_CLASS_DESCRIPTOR& delayController)
{
    if (GAME_SCRIPT_METHOD* pause = delayController.FindScriptMethod(ElfHash("Pause")))
        pause->SetImplementation(PauseDelay);
    if (GAME_SCRIPT_METHOD* resume = delayController.FindScriptMethod(ElfHash("Resume")))
        resume->SetImplementation(ResumeDelay);
}
} // namespace KMT

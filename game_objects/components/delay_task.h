// DELAY_TASK: the delay controller's per-frame count in game, scaled or real time; its instance
// data copies the component's settings in at each start and raises "OnFinish" at the end.
#pragma once

#include "game_objects/components/controller_instance.h"
#include "game_objects/game_component_task.h"

#include "core/listener_list.h"
#include "core/types.h"

namespace KMT
{
class GAME_CLASS_DESCRIPTOR;
class GC_DELAY_CONTROLLER;

class DELAY_TASK : public TASK_OWNER
{
public:
    // The argument is the PROPERTY_NODE to restore from (invalid: a fresh start from 0).
    bool OnStart(void* argument) override;
    bool OnStop() override { return true; }
    // Counts one frame unless paused; at the delay, tells the finish listeners and stops.
    void Execute() override;
    bool StoreState(PROPERTY_NODE node) override;

    LISTENER_LIST& GetFinishListeners() { return _finishListeners; }

    float _delay = 0.0f;
    bool _useSystemTime = false;
    bool _excludeTimeScale = false;
    bool _alterOnDifficulty = false;
    bool _paused = false;
    float _counter = 0.0f;

private:
    LISTENER_LIST _finishListeners;
};

class DELAY_CONTROLLER_INSTANCE : public CONTROLLER_INSTANCE
{
public:
    explicit DELAY_CONTROLLER_INSTANCE(GC_DELAY_CONTROLLER* owner);

    bool PrepareStart(PROPERTY_NODE restore) override;
    void OnStopped() override;

    // Null only when the task could not be made.
    DELAY_TASK* GetTask() const { return static_cast<DELAY_TASK*>(GetController()); }

private:
    GC_DELAY_CONTROLLER* _component;
};

// The bodies of "Pause" and "Resume".
void BindDelayControllerMethods(GAME_CLASS_DESCRIPTOR& delayController);
} // namespace KMT

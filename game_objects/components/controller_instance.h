// CONTROLLER_INSTANCE: what the controller components share: a controller object (a TASK_OWNER)
// started and stopped by scripts and by the life cycle, its saved form ("Started", "Controller"),
// and the running counts on the object's root controller and its parents.
#pragma once

#include "game_objects/game_component.h"
#include "game_objects/game_component_task.h"

#include "core/listener_list.h"

namespace KMT
{
class GAME_CLASS_DESCRIPTOR;

class CONTROLLER_INSTANCE : public GAME_COMPONENT_INSTANCE
{
public:
    // Takes the controller object; the finish event is the slot raised when its work is done.
    CONTROLLER_INSTANCE(GAME_COMPONENT_ABC* owner, TASK_OWNER* controller, GCP_SCRIPT_EVENT* finishEvent);
    // Deletes the controller object.
    ~CONTROLLER_INSTANCE() override;

    void OnActivate(PROPERTY_NODE restore) override;
    void OnDeactivate() override;
    bool StoreInstanceState(PROPERTY_NODE node) override;
    CONTROLLER_INSTANCE* AsControllerInstance() override { return this; }

    // Per-type hooks around a start and after a stop.
    virtual bool PrepareStart(PROPERTY_NODE) { return true; }
    virtual void OnStopped() {}

    // True when already running; else the controller object starts from the node's
    // "Controller" child and, once it runs, counts on the root controller.
    bool StartController(PROPERTY_NODE restore);
    // Uncounts, stops the task (its answer) and tells the type.
    bool StopController();
    bool IsRunning() const { return _controller != nullptr && _controller->IsRunning(); }

    GAME_COMPONENT_ABC* GetOwner() const { return _owner; }
    TASK_OWNER* GetController() const { return _controller; }
    // Told (slot 5) by the controller object when its work is done.
    LISTENER& GetFinishListener() { return _finishListener; }

private:
    class FINISH_LISTENER : public LISTENER
    {
    public:
        explicit FINISH_LISTENER(CONTROLLER_INSTANCE& instance) : _instance(instance) {}
        void Notify1(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}
        void Notify2(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}
        void Notify3(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}
        void Notify4(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}
        void Notify5(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override { _instance.OnWorkDone(); }

    private:
        CONTROLLER_INSTANCE& _instance;
    };

    void OnWorkDone();
    void AddRunningController() { CountOnRootController(1); }
    void RemoveRunningController() { CountOnRootController(-1); }
    void CountOnRootController(i32 delta);

    GAME_COMPONENT_ABC* _owner;
    TASK_OWNER* _controller;
    GCP_SCRIPT_EVENT* _finishEvent;
    FINISH_LISTENER _finishListener{*this};
};

// The bodies of the controller base's "Start" and "Stop" script methods.
void BindControllerMethods(GAME_CLASS_DESCRIPTOR& controllerBase);
} // namespace KMT

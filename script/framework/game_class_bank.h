// The game's class bank (ids 4000 to 4999) and GAME_CONTROLLER, the base of the game's script
// controllers. The bank holds what has been registered so far; subsystems add their classes
// between Create and Finalise.
#pragma once

#include "script/script_event_controller.h"

#include "object_model/class_registry.h"

namespace KMT
{
class GAME_CONTROLLER : public SCRIPT_EVENT_CONTROLLER
{
public:
    static constexpr i32 CLASS_ID = CLASS_GAME_CONTROLLER;

    using SCRIPT_EVENT_CONTROLLER::SCRIPT_EVENT_CONTROLLER;

    // Stops a running controller: its finish hook runs and it leaves the active list.
    void Stop() { Finish(); }
};

class GAME_CLASS_MODULE : public COM_CLASS_MODULE
{
public:
    static constexpr i32 BASE_ID = 4000;
    static constexpr i32 SLOT_COUNT = 1000;

    // The bank on the process's registry with GAME_CONTROLLER registered; later calls return it.
    static GAME_CLASS_MODULE* Create();
    static GAME_CLASS_MODULE* Get();
    // Inheritance and name indexing for the classes registered since Create; once.
    void Finalise();
    bool IsFinalised() const { return _finalised; }

private:
    GAME_CLASS_MODULE();

    COM_CLASS_DESCRIPTOR* _slots[SLOT_COUNT];
    bool _finalised = false;
};
} // namespace KMT

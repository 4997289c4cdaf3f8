// VARIABLE_CONTROLLER: a script controller that watches one variable of another communicator and
// posts "OnValid", "OnInvalid", "OnChanged" and "OnStop".
#pragma once

#include "GameEngine/Sources/Variables/variable_binding.h"
#include "GameEngine/Sources/Variables/variable_path.h"
#include "GameEngine/Sources/Variables/variable_value.h"

#include "script/script_event_controller.h"

#include "object_model/com_handle.h"

#include "core/string.h"
#include "core/types.h"

namespace KMT
{
class VARIABLE_CONTROLLER : public SCRIPT_EVENT_CONTROLLER
{
public:
    static constexpr i32 CLASS_ID = CLASS_VARIABLE_CONTROLLER;

    VARIABLE_CONTROLLER(COM_INSTANCE* instance, COM_CLASS_DESCRIPTOR* cls);
    ~VARIABLE_CONTROLLER() override;

    bool SavesStateAsContent() const override { return true; }
    bool SaveState(const PROPERTY_NODE& node) override;
    bool RestoreFromContent(PROPERTY_NODE* node) override;
    void Update(float frameTime) override;
    // A start with the script's empty context checks the variable and posts; any other context is
    // a restore, which only parses the path.
    void StartHook(void* context) override;
    void FinishHook() override;

    // Binds and reads the watched variable into value; false when none is bound.
    bool Refresh(VARIABLE_VALUE& value);

    // The context the script method "Start" passes.
    static void* FreshStartContext();

    const VARIABLE_VALUE& GetLastValue() const { return _lastValue; }

    // Declared to scripts as "VariableContainer", "VariableName" and "DynamicVarible".
    COM_HANDLE _container;
    STRING _variableName;
    u8 _dynamic = 1;

private:
    void PostNamed(const char* event);
    void ResolveAgain();

    VARIABLE_PATH _path;
    VARIABLE_BINDING _binding;
    VARIABLE_VALUE _lastValue;
};

void DeclareVariableControllerClass(COM_CLASS_DESCRIPTOR* descriptor);
} // namespace KMT

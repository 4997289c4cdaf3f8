// The instance data of GC_ROOT_CONTROLLER: the handle of the object's root controller
// communicator, on which the object's controller components count while they run.
#pragma once

#include "game_objects/game_component.h"

#include "object_model/com_handle.h"

namespace KMT
{
class ROOT_CONTROLLER_INSTANCE : public GAME_COMPONENT_INSTANCE
{
public:
    explicit ROOT_CONTROLLER_INSTANCE(GAME_COMPONENT_ABC* owner) : _owner(owner) {}

    GAME_COMPONENT_ABC* GetOwner() const { return _owner; }
    // Empty until the object's root controller is created or restored.
    const COM_HANDLE& GetRootController() const { return _rootController; }
    void SetRootController(const COM_HANDLE& handle) { _rootController = handle; }

private:
    GAME_COMPONENT_ABC* _owner;
    COM_HANDLE _rootController;
};
} // namespace KMT

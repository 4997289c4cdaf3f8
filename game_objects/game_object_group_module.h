// Bank 19000 of the class registry: the game-object group classes. Registering it also registers
// the object model's game types, as its last step.
#pragma once

#include "object_model/class_declaration.h"
#include "object_model/class_registry.h"

#include "core/types.h"

namespace KMT
{
class GAME_OBJECT_GROUP_MODULE : public COM_CLASS_MODULE
{
public:
    static constexpr i32 BASE_ID = 19000;
    // The bank's slots: the groups', then the factory-request controllers' to come.
    static constexpr i32 SLOT_COUNT = 9;

    // The process's bank 19000, created once on the main thread after bank 0; later calls return
    // the same module.
    static GAME_OBJECT_GROUP_MODULE* Create();
    static GAME_OBJECT_GROUP_MODULE* Get();

    // Fills the bank on the registry in the table's order and finalises it.
    explicit GAME_OBJECT_GROUP_MODULE(MODULE_ABC* registry = nullptr);

private:
    COM_CLASS_DESCRIPTOR* _slots[SLOT_COUNT];
};

// The bank's rows in registration order.
const COM_CLASS_ROW* GetGameObjectGroupClassRows(u32& count);

// Bank 19000, then RegisterObjectModelTypes, once.
void GameObjectGroupModule();
} // namespace KMT

// Bank 19000's row table and its registration.
#include "game_objects/game_object_group_module.h"

#include "game_objects/game_object_group.h"
#include "game_objects/game_object_group_collection.h"
#include "game_objects/types/object_model_types.h"

namespace KMT
{
namespace
{
GAME_OBJECT_GROUP_MODULE* s_gameObjectGroupModule = nullptr;

constexpr i16 GROUP_ACCESS_LEVEL = 2;

const COM_CLASS_ROW GAME_OBJECT_GROUP_CLASS_ROWS[] = {
    {CLASS_GAME_OBJECT_GROUP, "GAME_OBJECT_GROUP", FORM_INSTANTIABLE, CLASS_COMMUNICATOR,
     sizeof(GAME_OBJECT_GROUP), GAME_OBJECT_GROUP::Declare, 0, 0, 0, GROUP_ACCESS_LEVEL},
    {CLASS_GAME_OBJECT_GROUP_COLLECTION, "GAME_OBJECT_GROUP_COLLECTION", FORM_INSTANTIABLE,
     CLASS_COMMUNICATOR, sizeof(GAME_OBJECT_GROUP_COLLECTION), GAME_OBJECT_GROUP_COLLECTION::Declare, 0, 0, 0,
     GROUP_ACCESS_LEVEL},
};
} // namespace

const COM_CLASS_ROW* GetGameObjectGroupClassRows(u32& count)
{
    count = sizeof(GAME_OBJECT_GROUP_CLASS_ROWS) / sizeof(GAME_OBJECT_GROUP_CLASS_ROWS[0]);
    return GAME_OBJECT_GROUP_CLASS_ROWS;
}

GAME_OBJECT_GROUP_MODULE* GAME_OBJECT_GROUP_MODULE::Create()
{
    if (s_gameObjectGroupModule == nullptr)
        s_gameObjectGroupModule = new GAME_OBJECT_GROUP_MODULE();
    return s_gameObjectGroupModule;
}

GAME_OBJECT_GROUP_MODULE* GAME_OBJECT_GROUP_MODULE::Get()
{
    return s_gameObjectGroupModule;
}

GAME_OBJECT_GROUP_MODULE::GAME_OBJECT_GROUP_MODULE(MODULE_ABC* registry) : COM_CLASS_MODULE(BASE_ID, registry)
{
    AttachBank(_slots, SLOT_COUNT);
    RegisterClassRows(_registry, GAME_OBJECT_GROUP_CLASS_ROWS);
    FinaliseClasses();
}

void GameObjectGroupModule()
{
    if (GAME_OBJECT_GROUP_MODULE::Get() != nullptr)
        return;
    GAME_OBJECT_GROUP_MODULE::Create();
    RegisterObjectModelTypes();
}
} // namespace KMT

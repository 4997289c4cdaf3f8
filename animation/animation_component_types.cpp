// Registration of the animation-system component type.
#include "animation/animation_component_types.h"

#include "game_objects/game_engine.h"
#include "game_objects/types/type_registration.h"

namespace KMT
{
void RegisterAnimationSystemType()
{
    GAME_ENGINE::Create();
    RegisterStandInType("GC_ANIMATION_SYSTEM");
}
} // namespace KMT

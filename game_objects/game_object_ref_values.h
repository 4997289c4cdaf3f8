// The operations through which a kind-9 variable holds a GAME_OBJECT_REF; start-up installs
// them before any variable of that kind exists.
#pragma once

#include "GameEngine/Sources/Variables/game_object_value.h"

namespace KMT
{
const GAME_OBJECT_VALUE_OPERATIONS& GetGameObjectRefValueOperations();
} // namespace KMT

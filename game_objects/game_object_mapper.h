// GAME_OBJECT_MAPPER: the scriptable face of game objects; its type id tags the game-object
// arguments of script methods.
#pragma once

#include "core/types.h"

namespace KMT
{
class GAME_OBJECT_MAPPER
{
public:
    // The ELF hash of the type's name, computed once.
    static u32 GetTypeId();
};
} // namespace KMT

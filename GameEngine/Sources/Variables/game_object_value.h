// The value of a kind-9 variable. The game-object world sits above this layer, so the value block
// is made and read through an operations table the world installs (its GAME_OBJECT_REF); until
// then a block is the bare identity {Id, ContextId}.
#pragma once

#include "core/types.h"

namespace KMT
{
// {0, 0} names no object.
struct GAME_OBJECT_VALUE_ID
{
    i64 _id = 0;
    i64 _contextId = 0;

    bool operator==(const GAME_OBJECT_VALUE_ID& other) const
    {
        return _id == other._id && _contextId == other._contextId;
    }
};

struct GAME_OBJECT_VALUE_OPERATIONS
{
    u32 _size = 0;
    u32 _alignment = 0;
    // An empty, unresolved reference in raw storage of _size bytes.
    void (*_construct)(void* block) = nullptr;
    void (*_destroy)(void* block) = nullptr;
    GAME_OBJECT_VALUE_ID (*_getIdentity)(const void* block) = nullptr;
    // Takes the identity and drops the old target (resolved again on next use).
    void (*_setIdentity)(void* block, const GAME_OBJECT_VALUE_ID& id) = nullptr;
    // Identity and resolved target of the source.
    void (*_assign)(void* block, const void* source) = nullptr;
};

// The table every block is made with: a block made under one table must be read and destroyed
// under the same, so a new table is refused (false) while any block lives.
bool SetGameObjectValueOperations(const GAME_OBJECT_VALUE_OPERATIONS& operations);
const GAME_OBJECT_VALUE_OPERATIONS& GetGameObjectValueOperations();
// The table of the bare identity.
const GAME_OBJECT_VALUE_OPERATIONS& GetBareGameObjectValueOperations();
u32 GetLiveGameObjectValueCount();

// A MEM block holding an empty reference; null when memory runs out.
void* CreateGameObjectValue();
// Null is allowed.
void DestroyGameObjectValue(void* block);
GAME_OBJECT_VALUE_ID GetGameObjectValueId(const void* block);
void SetGameObjectValueId(void* block, const GAME_OBJECT_VALUE_ID& id);
void AssignGameObjectValue(void* block, const void* source);
} // namespace KMT

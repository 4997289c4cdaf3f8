// Kind-9 variable values as GAME_OBJECT_REFs.
#include "game_objects/game_object_ref_values.h"

#include "game_objects/game_object_ref.h"

#include <new>

namespace KMT
{
namespace
{
void ConstructRefValue(void* block)
{
    new (block) GAME_OBJECT_REF();
}

void DestroyRefValue(void* block)
{
    static_cast<GAME_OBJECT_REF*>(block)->~GAME_OBJECT_REF();
}

GAME_OBJECT_VALUE_ID GetRefValueIdentity(const void* block)
{
    const GAME_OBJECT_REF* reference = static_cast<const GAME_OBJECT_REF*>(block);
    return {reference->GetId(), reference->GetContextId()};
}

void SetRefValueIdentity(void* block, const GAME_OBJECT_VALUE_ID& id)
{
    static_cast<GAME_OBJECT_REF*>(block)->SetIdentity(id._id, id._contextId);
}

void AssignRefValue(void* block, const void* source)
{
    static_cast<GAME_OBJECT_REF*>(block)->Assign(*static_cast<const GAME_OBJECT_REF*>(source));
}

const GAME_OBJECT_VALUE_OPERATIONS REF_VALUE_OPERATIONS = {
    sizeof(GAME_OBJECT_REF), alignof(GAME_OBJECT_REF), ConstructRefValue, DestroyRefValue,
    GetRefValueIdentity,     SetRefValueIdentity,      AssignRefValue,
};
} // namespace

const GAME_OBJECT_VALUE_OPERATIONS& GetGameObjectRefValueOperations()
{
    return REF_VALUE_OPERATIONS;
}
} // namespace KMT

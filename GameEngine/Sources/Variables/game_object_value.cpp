// Kind-9 value blocks over the installed operations table.
#include "GameEngine/Sources/Variables/game_object_value.h"

#include "core/mem.h"

#include <atomic>
#include <new>

namespace KMT
{
namespace
{
void ConstructBareId(void* block)
{
    new (block) GAME_OBJECT_VALUE_ID();
}

void DestroyBareId(void*) {}

GAME_OBJECT_VALUE_ID GetBareId(const void* block)
{
    return *static_cast<const GAME_OBJECT_VALUE_ID*>(block);
}

void SetBareId(void* block, const GAME_OBJECT_VALUE_ID& id)
{
    *static_cast<GAME_OBJECT_VALUE_ID*>(block) = id;
}

void AssignBareId(void* block, const void* source)
{
    *static_cast<GAME_OBJECT_VALUE_ID*>(block) = *static_cast<const GAME_OBJECT_VALUE_ID*>(source);
}

const GAME_OBJECT_VALUE_OPERATIONS BARE_OPERATIONS = {
    sizeof(GAME_OBJECT_VALUE_ID),
    alignof(GAME_OBJECT_VALUE_ID),
    ConstructBareId,
    DestroyBareId,
    GetBareId,
    SetBareId,
    AssignBareId,
};

GAME_OBJECT_VALUE_OPERATIONS g_gameObjectValueOperations = BARE_OPERATIONS;
std::atomic<u32> g_liveGameObjectValues{0};

bool IsComplete(const GAME_OBJECT_VALUE_OPERATIONS& operations)
{
    return operations._size != 0 && operations._construct && operations._destroy && operations._getIdentity &&
           operations._setIdentity && operations._assign;
}
} // namespace

bool SetGameObjectValueOperations(const GAME_OBJECT_VALUE_OPERATIONS& operations)
{
    if (!IsComplete(operations) || g_liveGameObjectValues.load(std::memory_order_acquire) != 0)
        return false;
    g_gameObjectValueOperations = operations;
    return true;
}

const GAME_OBJECT_VALUE_OPERATIONS& GetGameObjectValueOperations()
{
    return g_gameObjectValueOperations;
}

const GAME_OBJECT_VALUE_OPERATIONS& GetBareGameObjectValueOperations()
{
    return BARE_OPERATIONS;
}

u32 GetLiveGameObjectValueCount()
{
    return g_liveGameObjectValues.load(std::memory_order_acquire);
}

void* CreateGameObjectValue()
{
    const GAME_OBJECT_VALUE_OPERATIONS& operations = g_gameObjectValueOperations;
    const u32 alignment = operations._alignment > 16 ? operations._alignment : 16;
    void* block = MEM::AllocateAligned(alignment, operations._size);
    if (block == nullptr)
        return nullptr;
    operations._construct(block);
    g_liveGameObjectValues.fetch_add(1, std::memory_order_acq_rel);
    return block;
}

void DestroyGameObjectValue(void* block)
{
    if (block == nullptr)
        return;
    g_gameObjectValueOperations._destroy(block);
    MEM::FreeAligned(block);
    g_liveGameObjectValues.fetch_sub(1, std::memory_order_acq_rel);
}

GAME_OBJECT_VALUE_ID GetGameObjectValueId(const void* block)
{
    return block != nullptr ? g_gameObjectValueOperations._getIdentity(block) : GAME_OBJECT_VALUE_ID();
}

void SetGameObjectValueId(void* block, const GAME_OBJECT_VALUE_ID& id)
{
    if (block != nullptr)
        g_gameObjectValueOperations._setIdentity(block, id);
}

void AssignGameObjectValue(void* block, const void* source)
{
    if (block != nullptr && source != nullptr && block != source)
        g_gameObjectValueOperations._assign(block, source);
}
} // namespace KMT

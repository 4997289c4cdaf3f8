// Making game objects from templates and stored data: copying a template tree into a context,
// pointing the copies' references at the copies, and making components (cloned, read from stored
// descriptions, or added because a type requires them).
#pragma once

#include "game_objects/game_object_ref.h"
#include "game_objects/types/game_type_descriptors.h"

#include "kernel/io/data_node.h"

#include "object_model/com_handle.h"

#include "core/array.h"
#include "core/types.h"

namespace KMT
{
class GAME_COMPONENT_ABC;
class GAME_OBJECT;
class GC_DESCRIPTOR;

// Identity to value, for one batch: each lookup costs the same whatever the batch's size, so
// matching and rewriting a batch's identities is linear in its size (open addressing).
template <typename VALUE> class IDENTITY_TABLE
{
public:
    void Clear()
    {
        for (SLOT& slot : _slots)
            slot._used = false;
        _count = 0;
    }
    void Reserve(u32 count)
    {
        u32 capacity = MIN_CAPACITY;
        while (capacity < count * 2)
            capacity *= 2;
        if (capacity > _slots.GetCount())
            Grow(capacity);
    }
    // A second entry for the same identity replaces the first.
    void Add(const GAME_OBJECT_IDENTITY& key, const VALUE& value)
    {
        if ((_count + 1) * 2 > _slots.GetCount())
            Grow(_slots.GetCount() < MIN_CAPACITY ? MIN_CAPACITY : _slots.GetCount() * 2);
        const u32 mask = _slots.GetCount() - 1;
        for (u32 index = HashOf(key) & mask;; index = (index + 1) & mask)
        {
            SLOT& slot = _slots[index];
            if (!slot._used)
            {
                slot._key = key;
                slot._value = value;
                slot._used = true;
                ++_count;
                return;
            }
            if (slot._key == key)
            {
                slot._value = value;
                return;
            }
        }
    }
    // Null when the identity has no entry.
    const VALUE* Find(const GAME_OBJECT_IDENTITY& key) const
    {
        if (_count == 0)
            return nullptr;
        const u32 mask = _slots.GetCount() - 1;
        for (u32 index = HashOf(key) & mask;; index = (index + 1) & mask)
        {
            const SLOT& slot = _slots[index];
            if (!slot._used)
                return nullptr;
            if (slot._key == key)
                return &slot._value;
        }
    }
    u32 GetCount() const { return _count; }
    bool IsEmpty() const { return _count == 0; }

private:
    static constexpr u32 MIN_CAPACITY = 16;
    struct SLOT
    {
        GAME_OBJECT_IDENTITY _key;
        VALUE _value{};
        bool _used = false;
    };
    static u32 HashOf(const GAME_OBJECT_IDENTITY& identity)
    {
        u64 h = static_cast<u64>(identity._id) * 0x9E3779B97F4A7C15ull;
        h ^= static_cast<u64>(identity._contextId) + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2);
        h ^= h >> 29;
        return static_cast<u32>(h ^ (h >> 32));
    }
    void Grow(u32 capacity)
    {
        ARRAY<SLOT> old;
        old.Swap(_slots);
        _slots.Resize(capacity);
        _count = 0;
        for (const SLOT& slot : old)
            if (slot._used)
                Add(slot._key, slot._value);
    }

    ARRAY<SLOT> _slots;
    u32 _count = 0;
};

// Old identity to new identity.
using IDENTITY_REMAP = IDENTITY_TABLE<GAME_OBJECT_IDENTITY>;

// Rewrites every identity that the map names, in the attributes of each component's own type
// (not its ancestors'), the elements of its object arrays and the properties held in property
// arrays or embedded in it, each through its own property type.
void RemapComponentReferences(GAME_COMPONENT_ABC& component, const IDENTITY_REMAP& map);
void RemapObjectReferences(GAME_OBJECT& object, const IDENTITY_REMAP& map);

// One instantiation run: the template-to-instance pairs and the roots made.
struct INSTANTIATION_CONTEXT
{
    struct PAIR
    {
        GAME_OBJECT* _template = nullptr;
        GAME_OBJECT* _instance = nullptr;
    };
    ARRAY<PAIR> _map;
    ARRAY<GAME_OBJECT*> _roots;
};

GAME_OBJECT* NewObject(bool dynamic, bool saveDefinition);

// Copies each template tree into the context named (its hash the instances' ContextId); the new
// roots get no parent and the owner identity as owner, then references inside the copies are
// pointed at the copies.
void InstantiateTemplates(INSTANTIATION_CONTEXT& context, const ARRAY<GAME_OBJECT*>& templates,
                          const char* contextName, const GAME_OBJECT_IDENTITY& owner, bool saveDefinition,
                          ARRAY<GAME_OBJECT*>* created);
// Depth first: the template, then each child's tree; children that do not resolve are skipped.
GAME_OBJECT* InstantiateTree(INSTANTIATION_CONTEXT& context, GAME_OBJECT* templateObject,
                             const char* contextName, i64 contextHash, const GAME_OBJECT_IDENTITY& parent,
                             bool dynamic, bool saveDefinition, const COM_ID& origin,
                             ARRAY<GAME_OBJECT*>* created);
void RemapReferences(INSTANTIATION_CONTEXT& context);

// The ContextId of a context name: its ELF hash widened as an unsigned 32-bit value; 0 for none.
i64 ContextHashOf(const char* contextName);
i64 ContextHashOf(DATA_NODE_REF text);

// Components.
// The component's type chain, its own type first (at most MAX_TYPE_DEPTH types).
u32 ComponentTypeChain(const GAME_COMPONENT_ABC& component, const GC_DESCRIPTOR* (&chain)[MAX_TYPE_DEPTH]);
void CloneComponents(GAME_OBJECT& object, const GAME_OBJECT& templateObject);
void CopyComponent(GAME_COMPONENT_ABC& component, const GAME_COMPONENT_ABC& source);
// Each stored description ("IdHash", "Guid", "Attributes", "Properties"): an unregistered type
// is skipped; a component of exactly that type reads it, else a new one is made. Then the
// components the types require.
void AddComponentsFromData(GAME_OBJECT& object, DATA_NODE_REF descriptions);
void ReadComponent(GAME_COMPONENT_ABC& component, DATA_NODE_REF description);
void AddDependencyComponents(GAME_OBJECT& object);
// The bits of the current milliseconds as a double, taken again while a component of the object
// already has them.
u64 FreshComponentGuid(const GAME_OBJECT& object);
u64 TimeGuid();
} // namespace KMT

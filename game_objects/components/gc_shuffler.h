// GC_SHUFFLER: deals a list of distinct integers in a random order, reshuffling after each
// complete pass; the order, position and generator state travel with saves.
#pragma once

#include "game_objects/types/type_registration.h"

#include "core/array.h"
#include "core/types.h"

namespace KMT
{
class GC_SHUFFLER;

// The shuffler's runtime state (its instance data).
class SHUFFLER_LISTENER : public GAME_COMPONENT_INSTANCE
{
public:
    explicit SHUFFLER_LISTENER(GC_SHUFFLER* owner) : _owner(owner) {}

    void OnRegisterMain(PROPERTY_NODE restore) override;
    void OnActivate(PROPERTY_NODE restore) override;
    void OnUnregisterMain() override;
    bool StoreInstanceState(PROPERTY_NODE node) override;

    // -1 for an empty list; a complete pass starts a new shuffled one.
    i32 Next();
    void Add(i32 value) { _values.PushBack(value); }
    void Remove(i32 value) { _values.RemoveValue(value); }
    void Clear();
    // Position back to the start, then every position m >= 1 exchanged with a lower one.
    void Shuffle();

    const ARRAY<i32>& GetValues() const { return _values; }
    u32 GetIndex() const { return _index; }
    u32 GetSeed() const { return _seed; }

private:
    void Fill();

    GC_SHUFFLER* _owner;
    ARRAY<i32> _values;
    u32 _index = 0;
    u32 _seed = 0;
};

class GC_SHUFFLER : public GC_TYPE<GC_SHUFFLER>
{
public:
    static constexpr const char* TYPE_NAME = "GC_SHUFFLER";
    using INSTANCE_DATA = SHUFFLER_LISTENER;
    static void DeclareMembers();

    GC_SHUFFLER();

    SHUFFLER_LISTENER* GetShuffler() const { return static_cast<SHUFFLER_LISTENER*>(GetInstanceData()); }

    GCA_INT32_VALUE _size;
    GCA_INT32_VALUE _minimum;
    GCA_INT32_VALUE _maximum;
};
} // namespace KMT

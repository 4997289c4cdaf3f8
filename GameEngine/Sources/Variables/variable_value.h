// VARIABLE_VALUE: a tagged holder keeping its own copy of one variable value, as held copies
// (last seen values, graph parameters) need.
#pragma once

#include "GameEngine/Sources/Variables/variable_type.h"

#include "core/types.h"

namespace KMT
{
class PROPERTY_NODE;
class VARIABLE_BINDING;
class VARIABLE_ENTRY;

class VARIABLE_VALUE
{
public:
    VARIABLE_VALUE() = default;
    VARIABLE_VALUE(const VARIABLE_VALUE& other) { Copy(other); }
    VARIABLE_VALUE& operator=(const VARIABLE_VALUE& other)
    {
        Copy(other);
        return *this;
    }
    ~VARIABLE_VALUE() { Clear(); }

    // Frees the block of the current type; the holder is left empty (VT_NONE).
    void Clear();
    // Nothing when unchanged (the value stays); else cleared, then the new type's empty value
    // (vectors zeroed, an empty string, handle or reference). A type above VT_NONE is VT_NONE.
    void SetType(u32 type);
    // The entry's type and value (VT_NONE: an empty holder).
    void Assign(const VARIABLE_ENTRY& entry);
    // Kind 9: drops the held reference's target and takes the identity of a reference made by
    // the installed operations.
    void AssignGameObject(const void* reference);
    void Copy(const VARIABLE_VALUE& other);
    // The binding's variable (resolved again when the store said so); nothing while unbound.
    void ReadFromBinding(VARIABLE_BINDING& binding);
    // Same type and value; vectors of four compare x, y and z; NaN never equals; two empty
    // holders are equal.
    bool Equals(const VARIABLE_VALUE& other) const;

    // "LastValue" {"Type", "Value"} under the node; the value for kinds 0 to 8 only.
    bool SaveToTree(const PROPERTY_NODE& node) const;
    // False without "LastValue"; an absent "Value" gives the type's empty value.
    bool LoadFromTree(const PROPERTY_NODE& node);

    u32 GetType() const { return static_cast<u32>(_type); }
    // As a variable's value pointer designates it: the field, the block, or for VT_COMMUNICATOR
    // the object itself; null when empty.
    void* GetValue() const;
    // VT_COMMUNICATOR only: the held object.
    void SetCommunicator(void* object);

private:
    i32 _type = VT_NONE;
    union
    {
        u8 _bytes[8];
        void* _block;
    } _field = {};
};
} // namespace KMT

// Steps shared by the attribute holders' files: document keys, records the property node has no
// typed call for, the variable fallback and same-type copies.
#pragma once

#include "game_objects/types/attribute_variables.h"
#include "game_objects/types/gca_value.h"

#include "GameEngine/Sources/Variables/variable_entry.h"

#include <cstring>

namespace KMT::HOLDER_SUPPORT
{
constexpr float DEGREES_PER_RADIAN = 57.29578f;
constexpr float RADIANS_PER_DEGREE = 0.01745329f;

inline bool HasChild(DATA_NODE_REF node, const char* name)
{
    return !node.GetChild(name).IsNull();
}

inline bool AddDoubleRecord(PROPERTY_NODE node, const char* name, double value)
{
    if (!node.IsValid())
        return false;
    u8* record = node.GetTree()->AddChild(PK_DOUBLE, name, 16, node.GetRecord());
    if (record == nullptr)
        return false;
    std::memcpy(record + 8, &value, sizeof(value));
    return true;
}

inline bool ReadDoubleRecord(PROPERTY_NODE node, const char* name, double& out)
{
    if (!node.IsValid())
        return false;
    const u8* record = node.GetTree()->FindChild(name, node.GetRecord());
    if (record == nullptr || PROPERTY_TREE::GetKind(record) != PK_DOUBLE)
        return false;
    std::memcpy(&out, record + 8, sizeof(out));
    return true;
}

inline bool ReadStringRecord(PROPERTY_NODE node, const char* name, STRING& out)
{
    const char* text = nullptr;
    u32 length = 0;
    if (!node.ReadString(name, text, length))
        return false;
    out = STRING();
    out.AppendBuffer(text, static_cast<i32>(length));
    return true;
}

// The designated variable's value bytes when it has the type; null otherwise.
inline const void* DesignatedValue(DATA_NODE_REF node, u8 type)
{
    const VARIABLE_ENTRY* entry = FindDesignatedVariable(node, type);
    return entry ? entry->GetValue() : nullptr;
}

// Same attribute type: the caller may view the other holder as its own class.
template <typename HOLDER> inline const HOLDER* SameType(const HOLDER& self, const GCA_VALUE& other)
{
    return other.GetTypeId() == self.GetTypeId() && &other != &self ? static_cast<const HOLDER*>(&other)
                                                                    : nullptr;
}
} // namespace KMT::HOLDER_SUPPORT

// Finds the variable that an attribute's editor data designates.
#include "game_objects/types/attribute_variables.h"

#include "game_objects/types/gca_value.h"

#include "GameEngine/Sources/Variables/variable_entry.h"
#include "GameEngine/Sources/Variables/variable_path.h"
#include "GameEngine/Sources/Variables/variable_store.h"

#include <atomic>

namespace KMT
{
namespace
{
std::atomic<ATTRIBUTE_VARIABLE_STORE_LOOKUP> g_variableStoreLookup{nullptr};
} // namespace

void InstallAttributeVariableLookup(ATTRIBUTE_VARIABLE_STORE_LOOKUP lookup)
{
    g_variableStoreLookup.store(lookup, std::memory_order_release);
}

VARIABLE_ENTRY* FindDesignatedVariable(DATA_NODE_REF node, u8 expectedType)
{
    const ATTRIBUTE_VARIABLE_STORE_LOOKUP lookup = g_variableStoreLookup.load(std::memory_order_acquire);
    const DATA_NODE_REF pathNode = node.GetChild("VariableId");
    if (lookup == nullptr || pathNode.IsNull())
        return nullptr;
    const STRING pathText = pathNode.GetString();
    if (pathText.IsEmpty())
        return nullptr;
    VARIABLE_STORE* store = lookup(node.GetChild("VariableObjectId").GetInt64(),
                                   ReadDocumentContextId(node.GetChild("VariableObjectContext")));
    if (store == nullptr)
        return nullptr;
    VARIABLE_PATH path;
    path.Parse(pathText);
    VARIABLE_ENTRY* entry = path.Resolve(*store);
    if (entry == nullptr || entry->GetType() != expectedType || entry->GetValue() == nullptr)
        return nullptr;
    return entry;
}
} // namespace KMT

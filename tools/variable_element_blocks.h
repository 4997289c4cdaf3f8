// The stored type blocks of the variable element types (what follows an element's parameter
// block in a graph stream), little-endian as stored, and elements that carry them.
#pragma once

#include "tools/graph_stream_writer.h"

#include "core/types.h"

#include <string>
#include <vector>

namespace KMT
{
// Values in the blocks' stored forms; a vector-3 has three lanes.
std::vector<u8> StoredBlockBool(bool value);
std::vector<u8> StoredBlockInt(i32 value);
std::vector<u8> StoredBlockFloat(float value);
std::vector<u8> StoredBlockVector2(float x, float y);
std::vector<u8> StoredBlockVector3(float x, float y, float z);

// Graph-variable getters (but the vector-3 one, whose block is the bare word) and setters.
std::vector<u8> StoredVariableBlock(u32 aliasCrc, u32 variableCrc, bool dynamicVar);
std::vector<u8> StoredHasVariableBlock(u32 aliasCrc, u32 variableCrc);
// Only version 0 carries the fields.
std::vector<u8> StoredBlendVariableBlock(u32 version, u32 aliasCrc, u32 variableCrc, bool dynamicVar,
                                         float blendDuration);
// Local-variable getters (with their default) and setters (no default).
std::vector<u8> StoredLocalVariableBlock(const std::string& name, const std::vector<u8>& defaultValue = {});
std::vector<u8> StoredRegisterLocalVariableBlock(u32 aliasCrc, const std::string& name,
                                                 const std::vector<u8>& defaultValue,
                                                 const std::string& registeredName);

// A graph-variable getter or setter on the named alias's variable, its parameters and block
// agreeing.
STORED_GRAPH_ELEMENT StoredVariableElement(const std::string& typeName, const std::string& alias,
                                           const std::string& variable, bool dynamicVar);
// A local-variable getter (defaultValue given) or setter (none).
STORED_GRAPH_ELEMENT StoredLocalVariableElement(const std::string& typeName, const std::string& variable,
                                                const std::vector<u8>& defaultValue = {});
} // namespace KMT

// Writes the variable element types' stored type blocks.
#include "tools/variable_element_blocks.h"

#include <cstring>

namespace KMT
{
namespace
{
void AppendWord(std::vector<u8>& bytes, u32 value)
{
    for (u32 i = 0; i < 4; ++i)
        bytes.push_back(static_cast<u8>(value >> (8 * i)));
}

void AppendFloat(std::vector<u8>& bytes, float value)
{
    u32 bits = 0;
    std::memcpy(&bits, &value, 4);
    AppendWord(bytes, bits);
}

void AppendText(std::vector<u8>& bytes, const std::string& text)
{
    AppendWord(bytes, static_cast<u32>(text.size()));
    bytes.insert(bytes.end(), text.begin(), text.end());
}

void AppendBytes(std::vector<u8>& bytes, const std::vector<u8>& more)
{
    bytes.insert(bytes.end(), more.begin(), more.end());
}

constexpr u32 IGNORED_WORD = 0;
} // namespace

std::vector<u8> StoredBlockBool(bool value)
{
    return {static_cast<u8>(value ? 1 : 0)};
}

std::vector<u8> StoredBlockInt(i32 value)
{
    std::vector<u8> bytes;
    AppendWord(bytes, static_cast<u32>(value));
    return bytes;
}

std::vector<u8> StoredBlockFloat(float value)
{
    std::vector<u8> bytes;
    AppendFloat(bytes, value);
    return bytes;
}

std::vector<u8> StoredBlockVector2(float x, float y)
{
    std::vector<u8> bytes;
    AppendFloat(bytes, x);
    AppendFloat(bytes, y);
    return bytes;
}

std::vector<u8> StoredBlockVector3(float x, float y, float z)
{
    std::vector<u8> bytes = StoredBlockVector2(x, y);
    AppendFloat(bytes, z);
    return bytes;
}

std::vector<u8> StoredVariableBlock(u32 aliasCrc, u32 variableCrc, bool dynamicVar)
{
    std::vector<u8> bytes = StoredHasVariableBlock(aliasCrc, variableCrc);
    bytes.push_back(dynamicVar ? 1 : 0);
    return bytes;
}

std::vector<u8> StoredHasVariableBlock(u32 aliasCrc, u32 variableCrc)
{
    std::vector<u8> bytes;
    AppendWord(bytes, IGNORED_WORD);
    AppendWord(bytes, aliasCrc);
    AppendWord(bytes, variableCrc);
    return bytes;
}

std::vector<u8> StoredBlendVariableBlock(u32 version, u32 aliasCrc, u32 variableCrc, bool dynamicVar,
                                         float blendDuration)
{
    std::vector<u8> bytes;
    AppendWord(bytes, version);
    if (version != 0)
        return bytes;
    AppendWord(bytes, aliasCrc);
    AppendWord(bytes, variableCrc);
    bytes.push_back(dynamicVar ? 1 : 0);
    AppendFloat(bytes, blendDuration);
    return bytes;
}

std::vector<u8> StoredLocalVariableBlock(const std::string& name, const std::vector<u8>& defaultValue)
{
    std::vector<u8> bytes;
    AppendWord(bytes, IGNORED_WORD);
    AppendText(bytes, name);
    AppendBytes(bytes, defaultValue);
    return bytes;
}

std::vector<u8> StoredRegisterLocalVariableBlock(u32 aliasCrc, const std::string& name,
                                                 const std::vector<u8>& defaultValue,
                                                 const std::string& registeredName)
{
    std::vector<u8> bytes;
    AppendWord(bytes, IGNORED_WORD);
    AppendWord(bytes, aliasCrc);
    AppendText(bytes, name);
    AppendBytes(bytes, defaultValue);
    AppendText(bytes, registeredName);
    return bytes;
}

STORED_GRAPH_ELEMENT StoredVariableElement(const std::string& typeName, const std::string& alias,
                                           const std::string& variable, bool dynamicVar)
{
    constexpr u32 NO_CRC = 0xFFFFFFFFu;
    STORED_GRAPH_ELEMENT element = StoredGraphElement(typeName);
    const u32 aliasCrc = StoredGraphCrc32(alias);
    element._parameters = {StoredGraphCrc("AliasCRC", aliasCrc), StoredGraphString("VariableName", variable),
                           StoredGraphBool("DynamicVar", dynamicVar)};
    if (typeName != "VCE_GET_VARIABLE_VECTOR_3")
        element._extraData = StoredVariableBlock(aliasCrc, NO_CRC, dynamicVar);
    return element;
}

STORED_GRAPH_ELEMENT StoredLocalVariableElement(const std::string& typeName, const std::string& variable,
                                                const std::vector<u8>& defaultValue)
{
    STORED_GRAPH_ELEMENT element = StoredGraphElement(typeName);
    element._parameters = {StoredGraphString("VariableName", variable)};
    element._extraData = StoredLocalVariableBlock(variable, defaultValue);
    return element;
}
} // namespace KMT

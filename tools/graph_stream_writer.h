// Graph streams for tests and sample data: the stored form of a graph definition (versions 0 to
// 3, and any other version number as written) with its elements' parameter blocks (the chunk
// block of a store) and links, in little-endian order as stored.
#pragma once

#include "tools/stored_variables.h"

#include "core/types.h"

#include <string>
#include <vector>

namespace KMT
{
// One stored parameter value by its name.
STORED_VALUE_RECORD StoredGraphBool(const std::string& name, bool value);
STORED_VALUE_RECORD StoredGraphInt(const std::string& name, i32 value);
STORED_VALUE_RECORD StoredGraphCrc(const std::string& name, u32 value);
STORED_VALUE_RECORD StoredGraphFloat(const std::string& name, float value);
STORED_VALUE_RECORD StoredGraphString(const std::string& name, const std::string& value);
STORED_VALUE_RECORD StoredGraphVector2(const std::string& name, float x, float y);
// Three floats: the stored form has no fourth lane.
STORED_VALUE_RECORD StoredGraphVector4(const std::string& name, float x, float y, float z);

struct STORED_GRAPH_LINK
{
    std::string _input;
    // Written as the linked byte; anything but 1 carries no source.
    u8 _linked = 1;
    u32 _source = 0;
    std::string _output;
};

struct STORED_GRAPH_ELEMENT
{
    u32 _typeCrc = 0;
    // Versions 2 and 3 only.
    u32 _tag = 0xFFFFFFFFu;
    // 4 is the version that carries values; with another only the version word is written.
    u32 _parameterVersion = 4;
    std::vector<STORED_LOCAL_DECLARATION> _locals;
    std::vector<STORED_VALUE_RECORD> _parameters;
    // The type's own block: the default form is one ignored word.
    std::vector<u8> _extraData = {0, 0, 0, 0};
    std::vector<STORED_GRAPH_LINK> _links;
};

struct STORED_GRAPH
{
    u32 _version = 3;
    // Aliases in version 3; discarded names in versions 1 and 2.
    std::vector<std::string> _names;
    u32 _flags = 1;
    std::vector<STORED_GRAPH_ELEMENT> _elements;
};

// CRC-32 of a name, as graphs store type and parameter names.
u32 StoredGraphCrc32(const std::string& name);
STORED_GRAPH_ELEMENT StoredGraphElement(const std::string& typeName);
std::vector<u8> BuildGraphStream(const STORED_GRAPH& graph);
} // namespace KMT

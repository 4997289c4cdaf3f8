// Graph streams for tests and sample data: the stored form of a graph definition (versions 0 to
// 3, and any other version number as written) with its elements' parameter blocks and links,
// written by hand in little-endian order as stored.
#pragma once

#include "core/types.h"

#include <string>
#include <vector>

namespace KMT
{
// One stored parameter value: the name's CRC-32, the value type and the value's chunk form.
struct STORED_GRAPH_VALUE
{
    u32 _nameCrc = 0;
    u32 _type = 0;
    std::vector<u8> _bytes;
};

STORED_GRAPH_VALUE StoredGraphBool(const std::string& name, bool value);
STORED_GRAPH_VALUE StoredGraphInt(const std::string& name, i32 value);
STORED_GRAPH_VALUE StoredGraphCrc(const std::string& name, u32 value);
STORED_GRAPH_VALUE StoredGraphFloat(const std::string& name, float value);
STORED_GRAPH_VALUE StoredGraphString(const std::string& name, const std::string& value);
STORED_GRAPH_VALUE StoredGraphVector2(const std::string& name, float x, float y);
// Three floats: the stored form has no fourth lane.
STORED_GRAPH_VALUE StoredGraphVector4(const std::string& name, float x, float y, float z);

struct STORED_GRAPH_LOCAL
{
    u32 _type = 0;
    std::string _name;
};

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
    // 4 is the version that carries values; any other ends the block after it.
    u32 _parameterVersion = 4;
    std::vector<STORED_GRAPH_LOCAL> _locals;
    bool _writeLocals = false;
    std::vector<STORED_GRAPH_VALUE> _parameters;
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

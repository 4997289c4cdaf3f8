// Writes graph streams as the stored form lays them out.
#include "tools/graph_stream_writer.h"

#include "tools/stored_communicators.h"

#include "core/hash.h"

namespace KMT
{
namespace
{
// Value types as stored.
constexpr u32 STORED_BOOL = 0;
constexpr u32 STORED_INT = 1;
constexpr u32 STORED_VECTOR_2 = 2;
constexpr u32 STORED_CRC = 3;
constexpr u32 STORED_FLOAT = 4;
constexpr u32 STORED_STRING = 5;
constexpr u32 STORED_VECTOR_4 = 7;
constexpr u32 PARAMETER_BLOCK_VERSION = 4;

STORED_VALUE_RECORD MakeGraphValue(const std::string& name, u32 type)
{
    STORED_VALUE_RECORD record;
    record._nameCrc = StoredGraphCrc32(name);
    record._value._type = type;
    return record;
}
} // namespace

u32 StoredGraphCrc32(const std::string& name)
{
    return Crc32(name.data(), static_cast<u32>(name.size()));
}

STORED_VALUE_RECORD StoredGraphBool(const std::string& name, bool value)
{
    STORED_VALUE_RECORD record = MakeGraphValue(name, STORED_BOOL);
    record._value._bool = value;
    return record;
}

STORED_VALUE_RECORD StoredGraphInt(const std::string& name, i32 value)
{
    STORED_VALUE_RECORD record = MakeGraphValue(name, STORED_INT);
    record._value._word = static_cast<u32>(value);
    return record;
}

STORED_VALUE_RECORD StoredGraphCrc(const std::string& name, u32 value)
{
    STORED_VALUE_RECORD record = MakeGraphValue(name, STORED_CRC);
    record._value._word = value;
    return record;
}

STORED_VALUE_RECORD StoredGraphFloat(const std::string& name, float value)
{
    STORED_VALUE_RECORD record = MakeGraphValue(name, STORED_FLOAT);
    record._value._floats[0] = value;
    return record;
}

STORED_VALUE_RECORD StoredGraphString(const std::string& name, const std::string& value)
{
    STORED_VALUE_RECORD record = MakeGraphValue(name, STORED_STRING);
    record._value._text = value;
    return record;
}

STORED_VALUE_RECORD StoredGraphVector2(const std::string& name, float x, float y)
{
    STORED_VALUE_RECORD record = MakeGraphValue(name, STORED_VECTOR_2);
    record._value._floats[0] = x;
    record._value._floats[1] = y;
    return record;
}

STORED_VALUE_RECORD StoredGraphVector4(const std::string& name, float x, float y, float z)
{
    STORED_VALUE_RECORD record = MakeGraphValue(name, STORED_VECTOR_4);
    record._value._floats[0] = x;
    record._value._floats[1] = y;
    record._value._floats[2] = z;
    return record;
}

STORED_GRAPH_ELEMENT StoredGraphElement(const std::string& typeName)
{
    STORED_GRAPH_ELEMENT element;
    element._typeCrc = StoredGraphCrc32(typeName);
    return element;
}

std::vector<u8> BuildGraphStream(const STORED_GRAPH& graph)
{
    std::vector<u8> out;
    PutLittle32(out, graph._version);
    if (graph._version == 0 || graph._version > 3)
        return out;
    PutLittle32(out, static_cast<u32>(graph._names.size()));
    for (const std::string& name : graph._names)
        AppendStoredString(out, name);
    if (graph._version == 3)
        PutLittle32(out, graph._flags);
    PutLittle32(out, static_cast<u32>(graph._elements.size()));
    for (const STORED_GRAPH_ELEMENT& element : graph._elements)
    {
        PutLittle32(out, element._typeCrc);
        if (graph._version >= 2)
            PutLittle32(out, element._tag);
        if (element._parameterVersion == PARAMETER_BLOCK_VERSION)
        {
            const std::vector<u8> block = BuildVariableChunkBlock(element._locals, element._parameters);
            out.insert(out.end(), block.begin(), block.end());
        }
        else
        {
            PutLittle32(out, element._parameterVersion);
        }
        out.insert(out.end(), element._extraData.begin(), element._extraData.end());
        PutLittle32(out, static_cast<u32>(element._links.size()));
        for (const STORED_GRAPH_LINK& link : element._links)
        {
            AppendStoredString(out, link._input);
            out.push_back(link._linked);
            if (link._linked == 1)
            {
                PutLittle32(out, link._source);
                AppendStoredString(out, link._output);
            }
        }
    }
    return out;
}
} // namespace KMT

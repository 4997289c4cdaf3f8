// Writes graph streams as the stored form lays them out.
#include "tools/graph_stream_writer.h"

#include "core/hash.h"

#include <cstring>

namespace KMT
{
namespace
{
void PutGraph32(std::vector<u8>& out, u32 value)
{
    for (u32 i = 0; i < 4; ++i)
        out.push_back(static_cast<u8>(value >> (8 * i)));
}

void PutGraphFloat(std::vector<u8>& out, float value)
{
    u32 bits;
    std::memcpy(&bits, &value, 4);
    PutGraph32(out, bits);
}

void PutGraphText(std::vector<u8>& out, const std::string& text)
{
    PutGraph32(out, static_cast<u32>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

STORED_GRAPH_VALUE MakeValue(const std::string& name, u32 type)
{
    STORED_GRAPH_VALUE value;
    value._nameCrc = StoredGraphCrc32(name);
    value._type = type;
    return value;
}

// Value types as stored.
constexpr u32 STORED_BOOL = 0;
constexpr u32 STORED_INT = 1;
constexpr u32 STORED_VECTOR_2 = 2;
constexpr u32 STORED_CRC = 3;
constexpr u32 STORED_FLOAT = 4;
constexpr u32 STORED_STRING = 5;
constexpr u32 STORED_VECTOR_4 = 7;
} // namespace

u32 StoredGraphCrc32(const std::string& name)
{
    return Crc32(name.data(), static_cast<u32>(name.size()));
}

STORED_GRAPH_VALUE StoredGraphBool(const std::string& name, bool value)
{
    STORED_GRAPH_VALUE stored = MakeValue(name, STORED_BOOL);
    stored._bytes.push_back(value ? 1 : 0);
    return stored;
}

STORED_GRAPH_VALUE StoredGraphInt(const std::string& name, i32 value)
{
    STORED_GRAPH_VALUE stored = MakeValue(name, STORED_INT);
    PutGraph32(stored._bytes, static_cast<u32>(value));
    return stored;
}

STORED_GRAPH_VALUE StoredGraphCrc(const std::string& name, u32 value)
{
    STORED_GRAPH_VALUE stored = MakeValue(name, STORED_CRC);
    PutGraph32(stored._bytes, value);
    return stored;
}

STORED_GRAPH_VALUE StoredGraphFloat(const std::string& name, float value)
{
    STORED_GRAPH_VALUE stored = MakeValue(name, STORED_FLOAT);
    PutGraphFloat(stored._bytes, value);
    return stored;
}

STORED_GRAPH_VALUE StoredGraphString(const std::string& name, const std::string& value)
{
    STORED_GRAPH_VALUE stored = MakeValue(name, STORED_STRING);
    PutGraphText(stored._bytes, value);
    return stored;
}

STORED_GRAPH_VALUE StoredGraphVector2(const std::string& name, float x, float y)
{
    STORED_GRAPH_VALUE stored = MakeValue(name, STORED_VECTOR_2);
    PutGraphFloat(stored._bytes, x);
    PutGraphFloat(stored._bytes, y);
    return stored;
}

STORED_GRAPH_VALUE StoredGraphVector4(const std::string& name, float x, float y, float z)
{
    STORED_GRAPH_VALUE stored = MakeValue(name, STORED_VECTOR_4);
    PutGraphFloat(stored._bytes, x);
    PutGraphFloat(stored._bytes, y);
    PutGraphFloat(stored._bytes, z);
    return stored;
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
    PutGraph32(out, graph._version);
    if (graph._version == 0 || graph._version > 3)
        return out;
    PutGraph32(out, static_cast<u32>(graph._names.size()));
    for (const std::string& name : graph._names)
        PutGraphText(out, name);
    if (graph._version == 3)
        PutGraph32(out, graph._flags);
    PutGraph32(out, static_cast<u32>(graph._elements.size()));
    for (const STORED_GRAPH_ELEMENT& element : graph._elements)
    {
        PutGraph32(out, element._typeCrc);
        if (graph._version >= 2)
            PutGraph32(out, element._tag);
        PutGraph32(out, element._parameterVersion);
        if (element._parameterVersion == 4)
        {
            out.push_back(element._writeLocals ? 1 : 0);
            if (element._writeLocals)
            {
                PutGraph32(out, static_cast<u32>(element._locals.size()));
                for (const STORED_GRAPH_LOCAL& local : element._locals)
                {
                    PutGraph32(out, local._type);
                    PutGraphText(out, local._name);
                }
            }
            PutGraph32(out, static_cast<u32>(element._parameters.size()));
            for (const STORED_GRAPH_VALUE& value : element._parameters)
            {
                PutGraph32(out, value._nameCrc);
                PutGraph32(out, value._type);
                out.insert(out.end(), value._bytes.begin(), value._bytes.end());
            }
        }
        out.insert(out.end(), element._extraData.begin(), element._extraData.end());
        PutGraph32(out, static_cast<u32>(element._links.size()));
        for (const STORED_GRAPH_LINK& link : element._links)
        {
            PutGraphText(out, link._input);
            out.push_back(link._linked);
            if (link._linked == 1)
            {
                PutGraph32(out, link._source);
                PutGraphText(out, link._output);
            }
        }
    }
    return out;
}
} // namespace KMT

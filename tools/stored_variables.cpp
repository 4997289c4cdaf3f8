// Stored forms of variables for fixtures.
#include "tools/stored_variables.h"

#include "tools/stored_communicators.h"

#include <cstring>

namespace KMT
{
namespace
{
constexpr u32 STORED_VT_BOOL = 0;
constexpr u32 STORED_VT_INT = 1;
constexpr u32 STORED_VT_VECTOR_2 = 2;
constexpr u32 STORED_VT_CRC = 3;
constexpr u32 STORED_VT_FLOAT = 4;
constexpr u32 STORED_VT_STRING = 5;
constexpr u32 STORED_VT_VECTOR_4 = 7;
constexpr u32 STORED_VT_COM_INSTANCE = 8;
constexpr u32 STORED_VT_GAME_OBJECT = 9;

void PutFloat(std::vector<u8>& out, float value)
{
    u32 bits = 0;
    std::memcpy(&bits, &value, 4);
    PutLittle32(out, bits);
}

void PutLittle64(std::vector<u8>& out, i64 value)
{
    const u64 bits = static_cast<u64>(value);
    PutLittle32(out, static_cast<u32>(bits));
    PutLittle32(out, static_cast<u32>(bits >> 32));
}
} // namespace

void AppendStoredString(std::vector<u8>& out, const std::string& text)
{
    PutLittle32(out, static_cast<u32>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

void AppendChunkValue(std::vector<u8>& out, const STORED_CHUNK_VALUE& value)
{
    PutLittle32(out, value._type);
    switch (value._type)
    {
    case STORED_VT_BOOL:
        out.push_back(value._bool ? 1 : 0);
        break;
    case STORED_VT_INT:
    case STORED_VT_CRC:
        PutLittle32(out, value._word);
        break;
    case STORED_VT_FLOAT:
        PutFloat(out, value._floats[0]);
        break;
    case STORED_VT_VECTOR_2:
        PutFloat(out, value._floats[0]);
        PutFloat(out, value._floats[1]);
        break;
    case STORED_VT_VECTOR_4:
        for (float f : value._floats)
            PutFloat(out, f);
        break;
    case STORED_VT_STRING:
        AppendStoredString(out, value._text);
        break;
    case STORED_VT_COM_INSTANCE:
        out.push_back(value._present);
        if (value._present == 1)
        {
            AppendStoredString(out, value._text);
            PutLittle32(out, value._classId);
            PutLittle32(out, value._instanceId);
        }
        break;
    case STORED_VT_GAME_OBJECT:
        PutLittle64(out, value._id);
        PutLittle64(out, value._contextId);
        break;
    default:
        // Kinds 6 and 10 and unknown kinds are the type alone.
        break;
    }
}

std::vector<u8> BuildVariableChunkBlock(const std::vector<STORED_LOCAL_DECLARATION>& locals,
                                        const std::vector<STORED_VALUE_RECORD>& values, u32 version)
{
    std::vector<u8> out;
    PutLittle32(out, version);
    out.push_back(locals.empty() ? 0 : 1);
    if (!locals.empty())
    {
        PutLittle32(out, static_cast<u32>(locals.size()));
        for (const STORED_LOCAL_DECLARATION& local : locals)
        {
            PutLittle32(out, local._type);
            AppendStoredString(out, local._name);
        }
    }
    PutLittle32(out, static_cast<u32>(values.size()));
    for (const STORED_VALUE_RECORD& record : values)
    {
        PutLittle32(out, record._nameCrc);
        AppendChunkValue(out, record._value);
    }
    return out;
}
} // namespace KMT

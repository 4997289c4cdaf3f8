// The generic parameter block of a stored element, and the chunk form of the values in it.
#include "GameEngine/Sources/Variables/vce_parameter_block.h"

#include "GameEngine/Sources/Variables/variable_entry.h"
#include "GameEngine/Sources/Variables/vce_element.h"

#include "object_model/com_handle.h"

#include "core/chunk_stream.h"
#include "core/string.h"

#include <cstring>

namespace KMT
{
namespace
{
constexpr u32 PARAMETER_BLOCK_VERSION = 4;
// A local declaration is at least {type, name length}; a value {name CRC, type}.
constexpr u32 MIN_LOCAL_BYTES = 8;
constexpr u32 MIN_VALUE_BYTES = 8;

} // namespace

bool ReadVceText(CHUNK_STREAM& stream, STRING& out)
{
    u32 length = 0;
    if (!stream.Fits(4))
        return false;
    stream.ReadU32(length);
    if (length > stream.GetRemaining())
        return false;
    if (length == 0)
    {
        out = STRING();
        return true;
    }
    out.SetLength(static_cast<i32>(length));
    if (out.GetLength() != static_cast<i32>(length))
        return false;
    stream.Read(out.RawData(), length);
    return true;
}

namespace
{
bool WantsType(const VARIABLE_ENTRY* entry, u32 type)
{
    return entry != nullptr && entry->GetType() == type && entry->GetValue() != nullptr;
}

VCE_VALUE_READ ReadFixed(CHUNK_STREAM& stream, VARIABLE_ENTRY* entry, u32 type, u32 words)
{
    if (!stream.Fits(4 * words))
        return VCE_VALUE_READ::CUT_SHORT;
    u32 bits[4] = {};
    for (u32 i = 0; i < words; ++i)
        stream.ReadU32(bits[i]);
    if (!WantsType(entry, type))
        return VCE_VALUE_READ::DROPPED;
    std::memcpy(entry->GetValue(), bits, 4 * words);
    return VCE_VALUE_READ::STORED;
}

VCE_VALUE_READ ReadTextValue(CHUNK_STREAM& stream, VARIABLE_ENTRY* entry)
{
    STRING text;
    if (!ReadVceText(stream, text))
        return VCE_VALUE_READ::CUT_SHORT;
    if (!WantsType(entry, VT_STRING))
        return VCE_VALUE_READ::DROPPED;
    *static_cast<STRING*>(entry->GetValue()) = text;
    return VCE_VALUE_READ::STORED;
}

// A present byte; when 1, the instance's name (not used), class id and instance id.
VCE_VALUE_READ ReadComInstanceValue(CHUNK_STREAM& stream, VARIABLE_ENTRY* entry)
{
    if (!stream.Fits(1))
        return VCE_VALUE_READ::CUT_SHORT;
    u8 present = 0;
    stream.ReadByte(present);
    COM_HANDLE handle;
    if (present == 1)
    {
        STRING unusedName;
        if (!ReadVceText(stream, unusedName) || !stream.Fits(8))
            return VCE_VALUE_READ::CUT_SHORT;
        u32 classId = 0;
        u32 instanceId = 0;
        stream.ReadU32(classId);
        stream.ReadU32(instanceId);
        FindComInstanceById(handle, static_cast<i32>(classId), static_cast<i32>(instanceId));
    }
    if (!WantsType(entry, VT_COM_INSTANCE))
        return VCE_VALUE_READ::DROPPED;
    static_cast<COM_HANDLE*>(entry->GetValue())->Copy(handle);
    return VCE_VALUE_READ::STORED;
}

// The bare identity {Id, ContextId}.
VCE_VALUE_READ ReadGameObjectValue(CHUNK_STREAM& stream, VARIABLE_ENTRY* entry)
{
    if (!stream.Fits(16))
        return VCE_VALUE_READ::CUT_SHORT;
    u64 identity[2] = {};
    stream.ReadU64(identity[0]);
    stream.ReadU64(identity[1]);
    if (!WantsType(entry, VT_GAME_OBJECT))
        return VCE_VALUE_READ::DROPPED;
    std::memcpy(entry->GetValue(), identity, sizeof(identity));
    return VCE_VALUE_READ::STORED;
}
} // namespace

VCE_VALUE_READ ReadVceChunkValue(CHUNK_STREAM& stream, VARIABLE_ENTRY* entry)
{
    if (!stream.Fits(4))
        return VCE_VALUE_READ::CUT_SHORT;
    u32 type = VT_NONE;
    stream.ReadU32(type);
    switch (type)
    {
    case VT_BOOL:
    {
        if (!stream.Fits(1))
            return VCE_VALUE_READ::CUT_SHORT;
        u8 byte = 0;
        stream.ReadByte(byte);
        if (!WantsType(entry, type))
            return VCE_VALUE_READ::DROPPED;
        *static_cast<u8*>(entry->GetValue()) = byte == 1 ? 1 : 0;
        return VCE_VALUE_READ::STORED;
    }
    case VT_INT:
    case VT_CRC:
    case VT_FLOAT:
        return ReadFixed(stream, entry, type, 1);
    case VT_VECTOR_2:
        return ReadFixed(stream, entry, type, 2);
    case VT_VECTOR_4:
    {
        // Three floats stored; the fourth lane is always 0.
        if (!stream.Fits(12))
            return VCE_VALUE_READ::CUT_SHORT;
        float value[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        for (u32 i = 0; i < 3; ++i)
            stream.ReadF32(value[i]);
        if (!WantsType(entry, type))
            return VCE_VALUE_READ::DROPPED;
        std::memcpy(entry->GetValue(), value, sizeof(value));
        return VCE_VALUE_READ::STORED;
    }
    case VT_STRING:
        return ReadTextValue(stream, entry);
    case VT_COM_INSTANCE:
        return ReadComInstanceValue(stream, entry);
    case VT_GAME_OBJECT:
        return ReadGameObjectValue(stream, entry);
    default:
        // Communicators, VT_NONE and unknown types carry nothing in this form.
        return VCE_VALUE_READ::DROPPED;
    }
}

bool VCE_ELEMENT::ReadParameters(CHUNK_STREAM& stream)
{
    if (!stream.Fits(4))
        return false;
    u32 version = 0;
    stream.ReadU32(version);
    if (version != PARAMETER_BLOCK_VERSION)
        return true;
    if (!stream.Fits(1))
        return false;
    u8 hasLocals = 0;
    stream.ReadByte(hasLocals);
    if (hasLocals == 1)
    {
        // Scratch local declarations: read and dropped, as nothing here keeps them.
        u32 localCount = 0;
        if (!stream.Fits(4))
            return false;
        stream.ReadU32(localCount);
        if (static_cast<u64>(localCount) * MIN_LOCAL_BYTES > stream.GetRemaining())
            return false;
        for (u32 i = 0; i < localCount; ++i)
        {
            u32 type = 0;
            STRING name;
            stream.ReadU32(type);
            if (!ReadVceText(stream, name))
                return false;
        }
    }
    u32 valueCount = 0;
    if (!stream.Fits(4))
        return false;
    stream.ReadU32(valueCount);
    if (static_cast<u64>(valueCount) * MIN_VALUE_BYTES > stream.GetRemaining())
        return false;
    for (u32 i = 0; i < valueCount; ++i)
    {
        u32 nameCrc = 0;
        stream.ReadU32(nameCrc);
        VCE_PARAMETER_VIEW view = GetParameter(nameCrc);
        if (ReadVceChunkValue(stream, view.IsEmpty() ? nullptr : &view.GetEntry()) ==
            VCE_VALUE_READ::CUT_SHORT)
            return false;
    }
    return true;
}
} // namespace KMT

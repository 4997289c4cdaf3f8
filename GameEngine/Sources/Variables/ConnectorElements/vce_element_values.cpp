// Copies between pins, variables and stored forms for the variable element families.
#include "GameEngine/Sources/Variables/ConnectorElements/vce_element_values.h"

#include "GameEngine/Sources/Variables/variable_entry.h"

#include "core/chunk_stream.h"

#include <cstring>

namespace KMT
{
namespace
{
alignas(16) constexpr u8 zeroValue[16] = {};
}

u32 VceValueWidth(VARIABLE_TYPE type)
{
    switch (type)
    {
    case VT_BOOL:
        return 1;
    case VT_INT:
    case VT_FLOAT:
        return 4;
    case VT_VECTOR_2:
        return 8;
    case VT_VECTOR_4:
        return 16;
    default:
        return 0;
    }
}

void VceWriteOutput(VCE_OUTPUT_PIN& output, VARIABLE_TYPE type, const void* source)
{
    if (source == nullptr)
        source = zeroValue;
    const u32 width = VceValueWidth(type);
    if (type == VT_VECTOR_2 || type == VT_VECTOR_4)
    {
        if (output.GetVector() != nullptr)
            std::memcpy(output.GetVector(), source, width);
        return;
    }
    output._value._bits = 0;
    std::memcpy(&output._value, source, width);
}

void VceReadOutput(const VCE_OUTPUT_PIN& pin, VARIABLE_TYPE type, void* destination)
{
    const u32 width = VceValueWidth(type);
    if (type == VT_VECTOR_2 || type == VT_VECTOR_4)
    {
        std::memcpy(destination,
                    pin.GetVector() != nullptr ? pin.GetVector() : static_cast<const void*>(zeroValue),
                    width);
        return;
    }
    std::memcpy(destination, &pin._value, width);
}

bool VceReadStoredValue(CHUNK_STREAM& stream, VARIABLE_TYPE type, void* destination)
{
    switch (type)
    {
    case VT_BOOL:
    {
        if (!stream.Fits(1))
            return false;
        u8 byte = 0;
        stream.ReadByte(byte);
        *static_cast<bool*>(destination) = byte == 1;
        return true;
    }
    case VT_INT:
    {
        if (!stream.Fits(4))
            return false;
        stream.ReadI32(*static_cast<i32*>(destination));
        return true;
    }
    case VT_FLOAT:
    {
        if (!stream.Fits(4))
            return false;
        stream.ReadF32(*static_cast<float*>(destination));
        return true;
    }
    case VT_VECTOR_2:
    case VT_VECTOR_4:
    {
        const u32 lanes = type == VT_VECTOR_2 ? 2 : 3;
        if (!stream.Fits(4 * lanes))
            return false;
        float* out = static_cast<float*>(destination);
        for (u32 i = 0; i < lanes; ++i)
            stream.ReadF32(out[i]);
        if (type == VT_VECTOR_4)
            out[3] = 0.0f;
        return true;
    }
    default:
        return false;
    }
}

const void* VceEntryValue(const VARIABLE_ENTRY* entry)
{
    return entry != nullptr ? entry->GetValue() : nullptr;
}

void VceStoreEntryValue(VARIABLE_ENTRY* entry, VARIABLE_TYPE type, const void* source)
{
    if (entry == nullptr || entry->GetType() != type || entry->GetValue() == nullptr)
        return;
    std::memcpy(entry->GetValue(), source, VceValueWidth(type));
}

const void* VceZeroValue()
{
    return zeroValue;
}
} // namespace KMT

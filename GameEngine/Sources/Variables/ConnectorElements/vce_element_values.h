// The value kinds the variable element families share: one record per kind with its parameter
// field, its pin, its width and its stored form, and the copies between pins and variables.
#pragma once

#include "GameEngine/Sources/Variables/variable_type.h"
#include "GameEngine/Sources/Variables/vce_pin.h"

#include "core/types.h"

namespace KMT
{
class CHUNK_STREAM;
class VARIABLE_ENTRY;

struct VCE_VECTOR_2_VALUE
{
    float _lanes[2] = {0.0f, 0.0f};
};

struct alignas(16) VCE_VECTOR_4_VALUE
{
    float _lanes[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

struct VCE_BOOL_KIND
{
    using VALUE = bool;
    static constexpr VARIABLE_TYPE VALUE_TYPE = VT_BOOL;
    static constexpr VCE_PIN_TYPE PIN_TYPE = PT_BOOL;
};

struct VCE_INT_KIND
{
    using VALUE = i32;
    static constexpr VARIABLE_TYPE VALUE_TYPE = VT_INT;
    static constexpr VCE_PIN_TYPE PIN_TYPE = PT_INT;
};

struct VCE_FLOAT_KIND
{
    using VALUE = float;
    static constexpr VARIABLE_TYPE VALUE_TYPE = VT_FLOAT;
    static constexpr VCE_PIN_TYPE PIN_TYPE = PT_FLOAT;
};

struct VCE_VECTOR_2_KIND
{
    using VALUE = VCE_VECTOR_2_VALUE;
    static constexpr VARIABLE_TYPE VALUE_TYPE = VT_VECTOR_2;
    static constexpr VCE_PIN_TYPE PIN_TYPE = PT_VECTOR_2;
};

// Vector-3 pins and parameters hold four lanes.
struct VCE_VECTOR_3_KIND
{
    using VALUE = VCE_VECTOR_4_VALUE;
    static constexpr VARIABLE_TYPE VALUE_TYPE = VT_VECTOR_4;
    static constexpr VCE_PIN_TYPE PIN_TYPE = PT_VECTOR_3;
};

// Bytes of a value of the type as variables and pins hold it (0 for types the families do not use).
u32 VceValueWidth(VARIABLE_TYPE type);
// The output takes width(type) bytes from source, or zeros for a null source.
void VceWriteOutput(VCE_OUTPUT_PIN& output, VARIABLE_TYPE type, const void* source);
// Copies width(type) bytes of the pin's value to destination.
void VceReadOutput(const VCE_OUTPUT_PIN& pin, VARIABLE_TYPE type, void* destination);
// A value in its stored form (a bool byte is true when 1; a vector-3 has three lanes, the fourth
// set to 0); false, destination unchanged, when the stream ends inside it.
bool VceReadStoredValue(CHUNK_STREAM& stream, VARIABLE_TYPE type, void* destination);
// The entry's value, or null for no entry.
const void* VceEntryValue(const VARIABLE_ENTRY* entry);
// Copies a value of the type into the entry; nothing for no entry or an entry of another type.
void VceStoreEntryValue(VARIABLE_ENTRY* entry, VARIABLE_TYPE type, const void* source);
// Zero of every type, 16-byte aligned.
const void* VceZeroValue();
} // namespace KMT

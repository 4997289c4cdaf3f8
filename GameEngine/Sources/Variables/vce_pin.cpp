// Output pins: the vector storage their declaration calls for.
#include "GameEngine/Sources/Variables/vce_pin.h"

#include "core/mem.h"

#include <cstring>

namespace KMT
{
namespace
{
constexpr u32 PIN_VECTOR_2_BYTES = 8;
constexpr u32 PIN_VECTOR_3_BYTES = 16;
} // namespace

VCE_OUTPUT_PIN::~VCE_OUTPUT_PIN()
{
    FreeStorage();
}

void VCE_OUTPUT_PIN::FreeStorage()
{
    if (_declaration == nullptr || _value._pointer == nullptr)
        return;
    if (_declaration->_type == PT_VECTOR_2)
        MEM::Free(_value._pointer);
    else if (_declaration->_type == PT_VECTOR_3)
        MEM::FreeAligned(_value._pointer);
    else
        return;
    _value._pointer = nullptr;
}

void VCE_OUTPUT_PIN::SetDeclaration(const VCE_OUTPUT_DECLARATION* declaration)
{
    FreeStorage();
    _declaration = declaration;
    if (declaration == nullptr)
        return;
    // Zeroed, so that a reader never sees stale bytes before the first evaluation.
    if (declaration->_type == PT_VECTOR_2)
    {
        _value._pointer = MEM::Allocate(PIN_VECTOR_2_BYTES);
        if (_value._pointer)
            std::memset(_value._pointer, 0, PIN_VECTOR_2_BYTES);
    }
    else if (declaration->_type == PT_VECTOR_3)
    {
        _value._pointer = MEM::AllocateAligned(16, PIN_VECTOR_3_BYTES);
        if (_value._pointer)
            std::memset(_value._pointer, 0, PIN_VECTOR_3_BYTES);
    }
}
} // namespace KMT

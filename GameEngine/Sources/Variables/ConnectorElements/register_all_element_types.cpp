// The general element types' registration functions, in registration order.
#include "GameEngine/Sources/Variables/ConnectorElements/register_all_element_types.h"

#include "GameEngine/Sources/Variables/ConnectorElements/vce_local_variable_elements.h"
#include "GameEngine/Sources/Variables/ConnectorElements/vce_variable_elements.h"

#include <cstddef>

namespace KMT
{
namespace
{
using REGISTER_FUNCTION = void (*)();

// The general types join this table, in the catalogue's registration order, as they are built;
// a type not built yet has no row.
constexpr REGISTER_FUNCTION generalElementTypes[] = {
    &VCE_GET_VARIABLE_BOOL::Register,
    &VCE_GET_VARIABLE_FLOAT::Register,
    &VCE_GET_VARIABLE_INT::Register,
    &VCE_GET_VARIABLE_VECTOR_2::Register,
    &VCE_GET_VARIABLE_VECTOR_3::Register,
    &VCE_SET_VARIABLE_BOOL::Register,
    &VCE_SET_VARIABLE_FLOAT::Register,
    &VCE_SET_VARIABLE_INT::Register,
    &VCE_SET_VARIABLE_VECTOR_2::Register,
    &VCE_HAS_VARIABLE::Register,
    &VCE_GET_LOCAL_VARIABLE_BOOL::Register,
    &VCE_SET_LOCAL_VARIABLE_BOOL::Register,
    &VCE_GET_LOCAL_VARIABLE_FLOAT::Register,
    &VCE_SET_LOCAL_VARIABLE_FLOAT::Register,
    &VCE_GET_LOCAL_VARIABLE_INT::Register,
    &VCE_SET_LOCAL_VARIABLE_INT::Register,
    &VCE_GET_LOCAL_VARIABLE_VECTOR_2::Register,
    &VCE_BLEND_VARIABLE_FLOAT::Register,
    &VCE_GET_LOCAL_VARIABLE_VECTOR_3::Register,
    &VCE_SET_LOCAL_VARIABLE_VECTOR_3::Register,
    &VCE_REGISTER_LOCAL_VARIABLE_BOOL::Register,
    &VCE_REGISTER_LOCAL_VARIABLE_INT::Register,
    &VCE_REGISTER_LOCAL_VARIABLE_FLOAT::Register,
    &VCE_REGISTER_LOCAL_VARIABLE_VECTOR_2::Register,
    &VCE_REGISTER_LOCAL_VARIABLE_VECTOR_3::Register,
};
} // namespace

void RegisterAllElementTypes()
{
    for (REGISTER_FUNCTION registerType : generalElementTypes)
        if (registerType != nullptr)
            registerType();
}

unsigned GetGeneralElementTypeCount()
{
    unsigned count = 0;
    for (REGISTER_FUNCTION registerType : generalElementTypes)
        count += registerType != nullptr ? 1 : 0;
    return count;
}
} // namespace KMT

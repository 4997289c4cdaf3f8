// The general element types' registration functions, in registration order.
#include "GameEngine/Sources/Variables/ConnectorElements/register_all_element_types.h"

#include <cstddef>

namespace KMT
{
namespace
{
using REGISTER_FUNCTION = void (*)();

// The general types join this table, in the catalogue's registration order, as they are built;
// a type not built yet has no row.
constexpr REGISTER_FUNCTION generalElementTypes[] = {nullptr};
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

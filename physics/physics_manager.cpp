// The physics manager's global.
#include "physics/physics_manager.h"

namespace KMT
{
PHYSICS_MANAGER_2* PHYSICS_MANAGER_2::s_instance = nullptr;
} // namespace KMT

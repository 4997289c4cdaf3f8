// The sound manager's global and registration.
#include "sound/sound_manager.h"

#include "core/manager_registry.h"

namespace KMT
{
SOUND_MANAGER_ABSTRACT* g_soundManager = nullptr;

SOUND_MANAGER_ABSTRACT::SOUND_MANAGER_ABSTRACT()
{
    g_soundManager = this;
    RegisterManager("SOUND_MANAGER_ABSTRACT", this);
}
} // namespace KMT

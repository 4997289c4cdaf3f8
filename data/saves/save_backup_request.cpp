// The backup request's work on the request thread.
#include "data/saves/save_backup_request.h"

#include "data/saves/save_service_hooks.h"

namespace KMT
{
SAVE_BACKUP_REQUEST::SAVE_BACKUP_REQUEST() = default;

bool SAVE_BACKUP_REQUEST::Execute()
{
    const SAVE_SERVICE_HOOKS& hooks = GetSaveServiceHooks();
    if (hooks._hasSaveService != nullptr && !hooks._hasSaveService())
        return false;
    const bool answer = hooks._checkEntry == nullptr || hooks._checkEntry(_entryName);
    _result = answer ? 1 : 0;
    return true;
}
} // namespace KMT

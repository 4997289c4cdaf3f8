// SAVE_BACKUP_REQUEST: the backup task's request, run on the request thread: the save service
// checks the entry to back up.
#pragma once

#include "script/request_manager.h"

#include "core/string.h"
#include "core/types.h"

namespace KMT
{
class SAVE_BACKUP_REQUEST : public REQUEST
{
public:
    SAVE_BACKUP_REQUEST();

    // False, leaving the result 0, while there is no save service; otherwise the result is the
    // service's answer and the request succeeds.
    bool Execute() override;

    void SetEntryName(const STRING& name) { _entryName = name; }
    const STRING& GetEntryName() const { return _entryName; }
    u8 GetResult() const { return _result; }

private:
    STRING _entryName;
    u8 _result = 0;
};
} // namespace KMT

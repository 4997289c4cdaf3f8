// Additional archive databases.
#include "script/big_file_database.h"

#include "object_model/com_database.h"
#include "kernel/io/file.h"

namespace KMT
{
bool AddBigFileDatabase(const STRING& basePath, STRING* error)
{
    STRING indexPath(basePath);
    indexPath.AppendCString(".idx");
    DATABASE_SERVICE* service = DATABASE_SERVICE::Get();
    const u32 root = FILES_MANAGER_ABC::Get() != nullptr ? FILES_MANAGER_ABC::Get()->_defaultFileRoot : 0;
    // Loading a missing index would create it: test first, so a wrong name never writes files.
    if (service == nullptr || basePath.IsEmpty() || !FileExists(indexPath.GetData(), root))
    {
        if (error != nullptr)
            error->Format("no archive index \"%s\"", indexPath.GetData());
        return false;
    }
    COM_DATABASE* database = service->AddArchiveByPath(basePath);
    if (database == nullptr || !database->AreDataFilesOpen())
    {
        if (error != nullptr)
            *error = service->GetLastError();
        return false;
    }
    return true;
}
} // namespace KMT

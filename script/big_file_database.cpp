// Additional archive databases.
#include "script/big_file_database.h"

#include "object_model/com_database.h"
#include "kernel/io/file.h"

namespace KMT
{
STRING BigFileBasePath(const STRING& path)
{
    STRING base(path);
    for (const char* extension : {".idx", ".dbg", ".dep", ".dat"})
        base.ReplaceAll(STRING(extension), STRING());
    return base;
}

bool AddBigFileDatabase(const STRING& path, STRING* error)
{
    DATABASE_SERVICE* service = DATABASE_SERVICE::Get();
    if (service == nullptr)
    {
        if (error != nullptr)
            *error = "no database service";
        return false;
    }
    RemoveBigFileDatabase(path);
    const STRING basePath = BigFileBasePath(path);
    const STRING indexPath = STRING::ConcatCString(basePath, ".idx");
    const u32 root = FILES_MANAGER_ABC::Get() != nullptr ? FILES_MANAGER_ABC::Get()->_defaultFileRoot : 0;
    // Loading a missing index would create it: test first, so a wrong name never writes files.
    if (basePath.IsEmpty() || !FileExists(indexPath.GetData(), root))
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

bool RemoveBigFileDatabase(const STRING& path)
{
    DATABASE_SERVICE* service = DATABASE_SERVICE::Get();
    return service != nullptr && service->RemoveArchiveByPath(BigFileBasePath(path));
}
} // namespace KMT

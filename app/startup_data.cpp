// Languages, archives, game manager and boot at start-up.
#include "app/startup_data.h"

#include "app/app_log.h"
#include "game_objects/game_object_group_collection.h"
#include "script/big_file_database.h"
#include "object_model/com_database.h"
#include "object_model/com_service.h"
#include "kernel/io/file.h"
#include "kernel/settings.h"

namespace KMT
{
u8 g_platformLanguage = LANGUAGE_ENG;

namespace
{
// Existence tests resolve in the working folder.
constexpr u32 WORKING_FOLDER_ROOT = 7;

u32 ArchiveRoot()
{
    return FILES_MANAGER_ABC::Get() != nullptr ? FILES_MANAGER_ABC::Get()->_defaultFileRoot : 0;
}

bool ContainsIndex(const ARRAY<u8>& list, u8 index)
{
    for (u8 value : list)
    {
        if (value == index)
            return true;
    }
    return false;
}

void OpenArchive(const STRING& basePath)
{
    STRING error;
    if (AddBigFileDatabase(basePath, &error))
        AppLog("archive %s opened", basePath.GetData());
    else
        AppLog("archive %s not opened: %s", basePath.GetData(), error.GetData());
}

// The database service registers the archives of a folder.
void ScanArchiveFolder(const char* folder, i32 mode)
{
    if (DATABASE_SERVICE* service = DATABASE_SERVICE::Get())
    {
        const i32 count = service->ScanArchiveFolder(STRING(folder), true, mode, STRING());
        AppLog("%d archive(s) registered from %s", count, folder);
    }
}
} // namespace

void AppendLanguageList(const STRING& text, ARRAY<u8>& out)
{
    if (text.IsEmpty())
    {
        out.PushBack(LANGUAGE_ENG);
        return;
    }
    const char* piece = text.GetData();
    const char* end = piece + text.GetLength();
    while (true)
    {
        const char* cut = piece;
        while (cut < end && *cut != ';')
            ++cut;
        out.PushBack(GetLanguageTableIndex(piece, static_cast<i32>(cut - piece)));
        if (cut == end)
            break;
        piece = cut + 1;
    }
}

void SetUpLanguages()
{
    LANGUAGE_MANAGER* manager = LANGUAGE_MANAGER::Create();
    for (u32 kind = 0; kind < LK_COUNT; ++kind)
        manager->_current[kind] = LANGUAGE_ENG;
    AppendLanguageList(GetSkuAvailableLanguages(), manager->_available[LK_SPOKEN]);
    const STRING text = GetSkuAvailableTextLanguages();
    AppendLanguageList(text, manager->_available[LK_TEXT]);
    AppendLanguageList(text, manager->_available[LK_TEXT_SECOND]);
    // Once a kind falls back to ENG, the kinds after it start from ENG too.
    u8 candidate = g_platformLanguage;
    for (u32 kind = 0; kind < LK_COUNT; ++kind)
    {
        if (!ContainsIndex(manager->_available[kind], candidate))
            candidate = LANGUAGE_ENG;
        const u8 previous = manager->_current[kind];
        if (previous != candidate)
        {
            manager->_current[kind] = candidate;
            manager->SetLanguage(kind, previous, candidate);
        }
    }
}

void ScanLanguageFolder()
{
    if (DirectoryExists(".\\Languages", WORKING_FOLDER_ROOT))
        ScanArchiveFolder(".\\Languages", 0);
}

STRING& GetBigFileName()
{
    static STRING* name = new STRING();
    return *name;
}

void OpenMainArchive(const STRING& name)
{
    COM_SERVICE* objects = COM_SERVICE::Get();
    DATABASE_SERVICE* databases = DATABASE_SERVICE::Get();
    if (objects == nullptr || databases == nullptr)
        return;
    STRING index(name);
    index.AppendCString(".idx");
    const bool exists = FileExists(index.GetData(), ArchiveRoot());
    objects->_archiveName = name;
    databases->OpenMainArchive();
    const COM_DATABASE* main = objects->GetMainDatabase();
    if (exists && main != nullptr && main->AreDataFilesOpen())
        AppLog("archive %s opened", name.GetData());
    else if (!exists)
        AppLog("archive %s not opened: no archive index \"%s\"", name.GetData(), index.GetData());
    else
        AppLog("archive %s not opened: %s", name.GetData(), databases->GetLastError().GetData());
}

void RegisterBigFiles()
{
    const STRING& base = GetBigFileName();
    if (!base.IsEmpty())
    {
        for (i32 n = 1;; ++n)
        {
            STRING numbered;
            numbered.Format("%s%i", base.GetData(), n);
            STRING index(numbered);
            index.AppendCString(".idx");
            if (!FileExists(index.GetData(), ArchiveRoot()))
                break;
            OpenArchive(numbered);
        }
    }
    if (DirectoryExists(".\\BigFiles", WORKING_FOLDER_ROOT))
        ScanArchiveFolder(".\\BigFiles", 3);
    const STRING list = GetAddBigfile();
    const char* piece = list.GetData();
    const char* end = piece + list.GetLength();
    while (piece < end)
    {
        const char* cut = piece;
        while (cut < end && *cut != ';')
            ++cut;
        const STRING entry(piece, static_cast<i32>(cut - piece));
        if (!entry.IsEmpty())
        {
            STRING index(entry);
            index.AppendCString(".idx");
            if (DirectoryExists(entry.GetData(), WORKING_FOLDER_ROOT))
                ScanArchiveFolder(entry.GetData(), 3);
            else if (FileExists(index.GetData(), ArchiveRoot()))
                OpenArchive(entry);
        }
        piece = cut + 1;
    }
}

bool CreateGameManager()
{
    // The game framework's classes are not registered yet: there is no class 4216 to create.
    return false;
}

BOOT_RESULT BootGameObjectCollection(i32 instanceId)
{
    if (instanceId <= 0)
    {
        AppLog("no boot collection");
        return BOOT_NOTHING;
    }
    COM_SERVICE* objects = COM_SERVICE::Get();
    COM_LOCATION location;
    if (objects == nullptr ||
        !objects->FindLocation(static_cast<i32>(GAME_OBJECT_GROUP_COLLECTION_CLASS), instanceId, location) ||
        location._database == nullptr)
    {
        AppLog("boot collection %d not found", instanceId);
        return BOOT_NOT_FOUND;
    }
    AppLog("boot collection %d found in %s", instanceId, location._database->GetName().GetData());
    GAME_OBJECT_GROUP_COLLECTION::Boot(instanceId);
    return BOOT_FOUND;
}

void ReleaseBootedGameObjectCollection()
{
    GAME_OBJECT_GROUP_COLLECTION::ReleaseBooted();
}
} // namespace KMT

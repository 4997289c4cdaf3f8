// COM_DATABASE's data files and instance records, and DATABASE_SERVICE: the main archive, the
// patches of ".\PATCH", scanned archive folders and single archives added by path.
#include "object_model/com_database.h"

#include "object_model/class_registry.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/com_instance.h"
#include "object_model/com_service.h"

#include "core/manager_registry.h"
#include "core/mem.h"
#include "kernel/io/bigfile.h"
#include "kernel/io/file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace KMT
{
namespace
{
std::atomic<DATABASE_SERVICE*> s_databaseService{nullptr};

const char* const ACCESS_PROFILES[] = {"Admin", "Lead", "User"};
const char* const DEPARTMENTS[] = {"Direction",  "Tools",     "3D Engine",   "Graph",   "Animation",
                                   "Game Logic", "Scripting", "Game Design", "Network", "Mocap"};
const char* const INDEX_EXTENSIONS[] = {".idm", ".sdat", ".idx", ".edat"};

u32 CurrentFileRoot()
{
    const FILES_MANAGER_ABC* files = FILES_MANAGER_ABC::Get();
    return files != nullptr ? files->_defaultFileRoot : FILE_ROOT_AS_GIVEN;
}

bool EndsWith(const STRING& text, const char* suffix)
{
    const i32 n = static_cast<i32>(std::strlen(suffix));
    return text.GetLength() >= n && std::memcmp(text.GetData() + text.GetLength() - n, suffix, n) == 0;
}

STRING JoinPath(const STRING& folder, const STRING& name)
{
    STRING path = folder;
    path.AppendCString("\\");
    path.Append(name);
    return path;
}

// Names of a folder's entries, "." and ".." left out, sorted so scans do not depend on the
// order the system lists them in.
void ListFolder(const STRING& folder, u32 root, ARRAY<STRING>& out)
{
    ARRAY<STRING> names;
    FindFilesInFolder(root, folder.GetData(), names);
    for (const STRING& name : names)
    {
        if (name.Equals(STRING(".")) || name.Equals(STRING("..")))
            continue;
        out.PushBack(name);
    }
    std::sort(out.begin(), out.end(),
              [](const STRING& a, const STRING& b) { return std::strcmp(a.GetData(), b.GetData()) < 0; });
}

// Deepest folder level a scan enters below its root.
constexpr u32 MAX_SCAN_DEPTH = 32;
// Bounds the climb from a scan's root to the top of the file system.
constexpr u32 MAX_LEVELS_ABOVE = 4096;

// Scans skip what they cannot use and say so; start-up goes on.
void ReportPassedOver(const STRING& path, const char* reason)
{
    std::fprintf(stderr, "Archive scan: %s passed over (%s)\n", path.GetData(), reason);
}

// The folders one scan has entered and the folders above its root, by device and inode. A folder
// reached again (a link to "." or to a folder already scanned) or a folder above the root (a link
// to "..") is not entered, so links cannot send a scan round without end.
class FOLDER_WALK
{
public:
    FOLDER_WALK(const STRING& rootFolder, u32 fileRoot) : _fileRoot(fileRoot)
    {
        STRING path = rootFolder;
        FILE_IDENTITY id;
        for (u32 level = 0; level < MAX_LEVELS_ABOVE && GetFileIdentity(fileRoot, path.GetData(), id);
             ++level)
        {
            if (level > 0)
            {
                if (_above.Contains(id))
                    break; // the top of the file system is its own parent
                _above.PushBack(id);
            }
            path = JoinPath(path, STRING(".."));
        }
    }

    u32 GetFileRoot() const { return _fileRoot; }

    // True when the folder is new to this walk, not above its root and not too deep; it is then
    // remembered as entered.
    bool Enter(const STRING& folder, u32 depth)
    {
        FILE_IDENTITY id;
        if (!GetFileIdentity(_fileRoot, folder.GetData(), id) || id._kind != FEK_FOLDER)
            return false;
        if (_above.Contains(id))
        {
            ReportPassedOver(folder, "a folder above the scanned one");
            return false;
        }
        if (_entered.Contains(id))
        {
            ReportPassedOver(folder, "a folder this scan already entered");
            return false;
        }
        if (depth > MAX_SCAN_DEPTH)
        {
            ReportPassedOver(folder, "nested too deep");
            return false;
        }
        _entered.PushBack(id);
        return true;
    }

    // What a listed entry is: a folder to descend into, a regular file, or something passed over.
    FILE_ENTRY_KIND Classify(const STRING& path) const
    {
        FILE_IDENTITY id;
        if (!GetFileIdentity(_fileRoot, path.GetData(), id))
        {
            ReportPassedOver(path, "names nothing");
            return FEK_OTHER;
        }
        if (id._kind == FEK_OTHER)
            ReportPassedOver(path, "neither a regular file nor a folder");
        return id._kind;
    }

private:
    u32 _fileRoot;
    ARRAY<FILE_IDENTITY> _above;
    ARRAY<FILE_IDENTITY> _entered;
};

// Archives open only from regular files: a pipe or a device under an archive's name is passed
// over (opening it could wait for ever).
bool IsPassedOverAsArchiveFile(const STRING& path, u32 root)
{
    FILE_IDENTITY id;
    if (!GetFileIdentity(root, path.GetData(), id) || id._kind == FEK_REGULAR)
        return false;
    ReportPassedOver(path, "not a regular file");
    return true;
}

void CollectPatchIndexes(FOLDER_WALK& walk, const STRING& folder, ARRAY<STRING>& paths, u32 depth)
{
    if (!walk.Enter(folder, depth))
        return;
    ARRAY<STRING> names;
    ListFolder(folder, walk.GetFileRoot(), names);
    for (const STRING& name : names)
    {
        const STRING path = JoinPath(folder, name);
        const FILE_ENTRY_KIND kind = walk.Classify(path);
        if (kind == FEK_FOLDER)
            CollectPatchIndexes(walk, path, paths, depth + 1);
        else if (kind == FEK_REGULAR && EndsWith(name, ".idx") && !paths.Contains(path))
            paths.PushBack(path);
    }
}

// Sub-folders first, then this folder's archives in the reverse order of their names.
i32 ScanFolderOnWalk(DATABASE_SERVICE& service, FOLDER_WALK& walk, const STRING& folder, bool recursive,
                     const STRING& skip, u32 depth)
{
    if (!walk.Enter(folder, depth))
        return 0;
    ARRAY<STRING> names;
    ListFolder(folder, walk.GetFileRoot(), names);
    i32 registered = 0;
    ARRAY<STRING> indexes;
    for (const STRING& name : names)
    {
        const STRING path = JoinPath(folder, name);
        const FILE_ENTRY_KIND kind = walk.Classify(path);
        if (kind == FEK_FOLDER)
        {
            if (recursive && !name.Equals(skip))
                registered += ScanFolderOnWalk(service, walk, path, recursive, skip, depth + 1);
            continue;
        }
        if (kind == FEK_REGULAR && EndsWith(name, ".idx") && !indexes.Contains(name))
            indexes.PushBack(name);
    }
    for (u32 i = indexes.GetCount(); i-- > 0;)
        registered += service.RegisterArchive(folder, indexes[i], COM_DATABASE::MODE_ADDITIONAL, 0) ? 1 : 0;
    return registered;
}
} // namespace

// ---------------------------------------------------------------------------------------------

COM_DATABASE::COM_DATABASE(const STRING& name, i32 mode, BIGFILE* index, i32 sequence)
    : _name(name), _mode(mode), _index(index), _sequence(sequence)
{
}

COM_DATABASE::~COM_DATABASE()
{
    Close();
}

void COM_DATABASE::OpenDataFiles()
{
    if (_index == nullptr)
        return;
    CloseDataFiles();
    const u32 count = _index->GetDataFileCount();
    _dataFiles.Reserve(count);
    for (u32 n = 0; n < count; ++n)
    {
        const STRING path = _index->GetDataFilePath(n);
        FILE* file = new FILE(_index->GetFileRoot());
        if (!file->Open(path.GetData(), FM_READ, _openMode != 0))
        {
            delete file;
            file = nullptr;
        }
        _dataFiles.PushBack(file);
    }
    _dataFilesOpen = 1;
}

void COM_DATABASE::CloseDataFiles()
{
    _dataFilesOpen = 0;
    for (FILE*& file : _dataFiles)
    {
        CloseFile(file);
        file = nullptr;
    }
    _dataFiles.Clear();
}

void COM_DATABASE::Close()
{
    CloseDataFiles();
    _dataFiles.Destroy();
    delete _index;
    _index = nullptr;
    _name.Release();
}

void COM_DATABASE::CloseFile(FILE* file)
{
    if (file == nullptr)
        return;
    file->Close();
    delete file;
}

COM_INSTANCE* COM_DATABASE::CreateResidentInstance(i32 classId, i32 instanceId)
{
    COM_INSTANCE* record = KMT::CreateResidentInstance(this, classId, instanceId);
    COM_CLASS_DESCRIPTOR* descriptor = GetInstantiableClassDescriptor(classId);
    if (descriptor != nullptr && descriptor->HasInstances())
        descriptor->AddInstance(record);
    return record;
}

COM_INSTANCE* COM_DATABASE::CreateStoredInstance(i32 classId, i32 instanceId)
{
    COM_INSTANCE* record = KMT::CreateStoredInstance(this, classId, instanceId);
    COM_CLASS_DESCRIPTOR* descriptor = GetInstantiableClassDescriptor(classId);
    if (descriptor != nullptr && descriptor->HasInstances())
        descriptor->AddInstance(record);
    return record;
}

COM_INSTANCE* COM_DATABASE::GetOrCreateInstance(i32 classId, i32 instanceId)
{
    COM_CLASS_DESCRIPTOR* descriptor = GetInstantiableClassDescriptor(classId);
    if (descriptor == nullptr || !descriptor->HasInstances())
        return nullptr;
    SPIN_LOCK_SCOPE table(descriptor->GetInstanceLock());
    if (COM_INSTANCE* live = descriptor->FindInstance(instanceId))
        return live;
    COM_INSTANCE* record = KMT::CreateStoredInstance(this, classId, instanceId);
    descriptor->AddInstance(record);
    return record;
}

FILE* COM_DATABASE::OpenInstanceFile(COM_INSTANCE* instance)
{
    const DATABASE_SERVICE* service = DATABASE_SERVICE::Get();
    STRING path = service != nullptr ? service->_instanceFileFolder : STRING();
    const COM_STORED_INSTANCE* stored = instance != nullptr ? instance->AsStored() : nullptr;
    if (stored != nullptr && stored->GetSourceName() != nullptr)
        path.Append(*stored->GetSourceName());
    FILE* file = new FILE(_index != nullptr ? _index->GetFileRoot() : FILE_ROOT_AS_GIVEN);
    if (!file->Open(path.GetData(), FM_READ, _openMode != 0))
    {
        delete file;
        return nullptr;
    }
    return file;
}

// ---------------------------------------------------------------------------------------------

DATABASE_SERVICE* DATABASE_SERVICE::Create()
{
    if (DATABASE_SERVICE* existing = s_databaseService.load(std::memory_order_acquire))
        return existing;
    void* memory = MEM::Allocate(sizeof(DATABASE_SERVICE));
    DATABASE_SERVICE* service = new (memory) DATABASE_SERVICE();
    s_databaseService.store(service, std::memory_order_release);
    RegisterManager("DATABASE_SERVICE", service);
    return service;
}

DATABASE_SERVICE* DATABASE_SERVICE::Get()
{
    return s_databaseService.load(std::memory_order_acquire);
}

void DATABASE_SERVICE::Destroy()
{
    DATABASE_SERVICE* service = s_databaseService.exchange(nullptr, std::memory_order_acq_rel);
    if (service == nullptr)
        return;
    service->~DATABASE_SERVICE();
    MEM::Free(service);
}

DATABASE_SERVICE::DATABASE_SERVICE() : _lastError("No Error") {}

void DATABASE_SERVICE::OpenMainArchive()
{
    COM_SERVICE* service = COM_SERVICE::Get();
    if (service == nullptr)
        return;
    if (_accessProfiles.IsEmpty())
    {
        for (const char* profile : ACCESS_PROFILES)
            _accessProfiles.PushBack(STRING(profile));
        for (const char* department : DEPARTMENTS)
            _departments.PushBack(STRING(department));
    }
    const STRING name = _mainArchiveNameSwitch != 0 ? _mainArchiveName : service->_archiveName;
    const STRING folder = _mainArchiveFolderSwitch != 0 ? _mainArchiveFolder : STRING();
    const u32 root = CurrentFileRoot();
    BIGFILE* archive = new BIGFILE(name, folder, false, root);
    COM_DATABASE* main =
        service->AddArchiveDatabase(service->_archiveName, archive, COM_DATABASE::MODE_MAIN, 0);
    service->SetMainDatabase(main);
    bool indexExists = false;
    for (const char* extension : {".idx", ".idm", ".sdat", ".edat"})
        indexExists =
            indexExists ||
            FileExists(STRING::ConcatCString(STRING::Concat(archive->GetFolder(), name), extension).GetData(),
                       root);
    if (indexExists)
    {
        if (archive->Load())
            main->OpenDataFiles();
        else
            _lastError = archive->GetLastError();
    }
    ScanPatchFolder(STRING(".\\PATCH"));
}

bool DATABASE_SERVICE::RegisterArchive(const STRING& folder, const STRING& name, i32 mode, i32 sequence)
{
    COM_SERVICE* service = COM_SERVICE::Get();
    if (service == nullptr)
        return false;
    STRING bare = name;
    for (const char* extension : INDEX_EXTENSIONS)
        bare.ReplaceAll(STRING(extension), STRING());
    const u32 root = CurrentFileRoot();
    STRING dataPath;
    dataPath.Format("%s%s%s%s", folder.GetData(), "\\", bare.GetData(), ".dat");
    if (!FileExists(dataPath.GetData(), root) || IsPassedOverAsArchiveFile(dataPath, root))
        return false;
    for (const COM_DATABASE* database : service->GetArchiveList())
    {
        if (database->GetName().Equals(bare))
            return false;
    }
    BIGFILE* archive = new BIGFILE(bare, STRING::ConcatCString(folder, "\\"), false, root);
    if (!archive->Load())
        _lastError = archive->GetLastError();
    COM_DATABASE* database = service->AddArchiveDatabase(bare, archive, mode, sequence);
    database->OpenDataFiles();
    return true;
}

i32 DATABASE_SERVICE::ScanArchiveFolder(const STRING& folder, bool recursive, i32, const STRING& skip)
{
    FOLDER_WALK walk(folder, CurrentFileRoot());
    return ScanFolderOnWalk(*this, walk, folder, recursive, skip, 0);
}

void DATABASE_SERVICE::ScanPatchFolder(const STRING& folder)
{
    ARRAY<STRING> paths;
    FOLDER_WALK walk(folder, CurrentFileRoot());
    CollectPatchIndexes(walk, folder, paths, 0);
    std::sort(paths.begin(), paths.end(),
              [](const STRING& a, const STRING& b) { return std::strcmp(a.GetData(), b.GetData()) < 0; });
    for (u32 i = 0; i < paths.GetCount(); ++i)
    {
        const STRING& path = paths[i];
        i32 cut = path.GetLength();
        while (cut > 0 && path[cut - 1] != '\\' && path[cut - 1] != '/')
            --cut;
        const STRING patchFolder = cut > 0 ? path.Left(cut - 1) : STRING();
        RegisterArchive(patchFolder, path.From(cut), COM_DATABASE::MODE_PATCH, static_cast<i32>(i));
    }
}

COM_DATABASE* DATABASE_SERVICE::AddArchiveByPath(const STRING& path)
{
    COM_SERVICE* service = COM_SERVICE::Get();
    if (service == nullptr)
        return nullptr;
    RemoveArchiveByPath(path);
    STRING name = path;
    name.ReplaceAll(STRING(".idx"), STRING());
    BIGFILE* archive = new BIGFILE(name, STRING(), false, FILE_ROOT_AS_GIVEN);
    COM_DATABASE* database = service->AddArchiveDatabase(name, archive, COM_DATABASE::MODE_ADDITIONAL, 0);
    if (!archive->Load())
        _lastError = archive->GetLastError();
    database->_openMode = 1;
    database->OpenDataFiles();
    return database;
}

bool DATABASE_SERVICE::RemoveArchiveByPath(const STRING& path)
{
    COM_SERVICE* service = COM_SERVICE::Get();
    if (service == nullptr)
        return false;
    STRING name = path;
    for (const char* extension : {".idx", ".dbg", ".dep", ".dat"})
        name.ReplaceAll(STRING(extension), STRING());
    COM_DATABASE* found = nullptr;
    for (COM_DATABASE* database : service->GetArchiveList())
    {
        if (database->GetName().Equals(name))
        {
            found = database;
            break;
        }
    }
    if (found == nullptr)
        return false;
    service->RemoveDatabase(found, true);
    found->CloseDataFiles();
    found->Close();
    delete found;
    return true;
}

void DATABASE_SERVICE::RegisterAdditionalArchives(const STRING& addBigfile)
{
    COM_SERVICE* service = COM_SERVICE::Get();
    if (service == nullptr)
        return;
    const u32 root = CurrentFileRoot();
    // Numbered archives beside the main one, up to the first missing number.
    for (i32 i = 1; i < 1000; ++i)
    {
        STRING path;
        path.Format("%s%i.idx", service->_archiveName.GetData(), i);
        if (!FileExists(path.GetData(), root))
            break;
        if (!IsPassedOverAsArchiveFile(path, root))
            AddArchiveByPath(path);
    }
    if (DirectoryExists(".\\BigFiles", root))
        ScanArchiveFolder(STRING(".\\BigFiles"), true, COM_DATABASE::MODE_ADDITIONAL, STRING());
    ARRAY<STRING> entries;
    if (!addBigfile.IsEmpty())
    {
        i32 start = 0;
        for (i32 i = 0; i <= addBigfile.GetLength(); ++i)
        {
            if (i == addBigfile.GetLength() || addBigfile[i] == ';')
            {
                if (i > start)
                    entries.PushBack(addBigfile.Mid(start, i - start));
                start = i + 1;
            }
        }
    }
    for (const STRING& entry : entries)
    {
        if (DirectoryExists(entry.GetData(), root))
            ScanArchiveFolder(entry, true, COM_DATABASE::MODE_ADDITIONAL, STRING());
        else
        {
            const STRING index = STRING::ConcatCString(entry, ".idx");
            if (FileExists(index.GetData(), root) && !IsPassedOverAsArchiveFile(index, root))
                AddArchiveByPath(entry);
        }
    }
    if (DirectoryExists(".\\Languages", root))
        ScanArchiveFolder(STRING(".\\Languages"), true, COM_DATABASE::MODE_ADDITIONAL, STRING());
}
} // namespace KMT

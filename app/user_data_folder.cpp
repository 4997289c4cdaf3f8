// The repair works on a temporary name beside the misencoded folder, so every move stays on
// one file system; the instance test is an exclusive lock on a file named after the executable.
#include "app/user_data_folder.h"

#include "app/system_queries.h"
#include "core/spin_lock.h"
#include "platform/display/display.h"
#include "platform/files/files.h"
#include "platform/user_folders/user_folders.h"

#include <cstdio>

namespace KMT
{
namespace
{
constexpr u32 ROOT_CAPACITY = 4096;

SPIN_LOCK g_instanceLockGuard;
i32 g_instanceLock = -1;

bool IsPureAscii(const STRING& text)
{
    for (i32 i = 0; i < text.GetLength(); ++i)
    {
        if (static_cast<u8>(text[i]) >= 0x80)
            return false;
    }
    return true;
}

// The folder part of a path ("/a/b/c" gives "/a/b").
STRING ParentOf(const STRING& path)
{
    const i32 slash = path.FindLast(STRING("/"));
    return slash > 0 ? path.Left(slash) : STRING();
}
} // namespace

STRING GetUserDataRoot()
{
    char root[ROOT_CAPACITY];
    const u32 length = SystemGetUserDataRoot(root, ROOT_CAPACITY);
    return STRING(root, static_cast<i32>(length));
}

STRING GetUserDataFolder()
{
    STRING root = GetUserDataRoot();
    if (root.IsEmpty())
        return root;
    root.AppendCString("/Kelmoor/Wrenfall");
    return root;
}

STRING MisencodedPath(const STRING& path)
{
    STRING result;
    for (i32 i = 0; i < path.GetLength(); ++i)
    {
        const u8 byte = static_cast<u8>(path[i]);
        if (byte < 0x80)
        {
            const char c = static_cast<char>(byte);
            result.AppendBuffer(&c, 1);
        }
        else
        {
            const char pair[2] = {static_cast<char>(0xC0 | (byte >> 6)),
                                  static_cast<char>(0x80 | (byte & 0x3F))};
            result.AppendBuffer(pair, 2);
        }
    }
    return result;
}

void FixUserDataFolder()
{
    const STRING root = GetUserDataRoot();
    if (root.IsEmpty())
        return;
    STRING folder(root);
    folder.AppendCString("/Kelmoor/Wrenfall");
    // A pure ASCII name reads the same in every encoding: nothing can be wrong with it.
    if (IsPureAscii(folder))
        return;
    const STRING wrong = MisencodedPath(folder);
    if (!SystemIsFolder(wrong.GetData()))
        return;
    STRING temp = ParentOf(wrong);
    temp.AppendCString("/temp_Wrenfall_temp");
    // A leftover temporary folder is never overwritten; the wrong name then stays.
    if (SystemPathExists(temp.GetData()) || !SystemMoveFolder(wrong.GetData(), temp.GetData()))
        return;
    STRING studio(root);
    studio.AppendCString("/Kelmoor");
    SystemMakeFolders(studio.GetData());
    if (SystemIsFolder(folder.GetData()))
    {
        DeleteFolderTree(temp);
        return;
    }
    if (!SystemMoveFolder(temp.GetData(), folder.GetData()))
        SystemMoveFolder(temp.GetData(), wrong.GetData());
}

void DeleteFolderTree(STRING path)
{
    if (!path.IsEmpty() && SystemIsFolder(path.GetData()))
        SystemDeleteTree(path.GetData());
    path.Release();
}

bool IsAnotherInstanceRunning()
{
    SPIN_LOCK_SCOPE scope(g_instanceLockGuard);
    if (g_instanceLock >= 0)
        return false;
    STRING folder = GetUserDataRoot();
    if (folder.IsEmpty())
    {
        std::fprintf(stderr, "IsAnotherInstanceRunning: no user data folder is known; not checked\n");
        return false;
    }
    folder.AppendCString("/Kelmoor");
    if (!SystemMakeFolders(folder.GetData()))
    {
        std::fprintf(stderr, "IsAnotherInstanceRunning: cannot create the folder %s; not checked\n",
                     folder.GetData());
        return false;
    }
    STRING path(folder);
    path.AppendCString("/");
    path.Append(GetExecutableName());
    path.AppendCString(".lock");
    i32 handle = -1;
    switch (SystemTryLockFile(path.GetData(), &handle))
    {
    case SLR_ACQUIRED:
        g_instanceLock = handle;
        return false;
    case SLR_HELD_ELSEWHERE:
        return true;
    default:
        std::fprintf(stderr, "IsAnotherInstanceRunning: cannot open the lock file %s; not checked\n",
                     path.GetData());
        return false;
    }
}

void ReleaseInstanceLock()
{
    SPIN_LOCK_SCOPE scope(g_instanceLockGuard);
    SystemUnlockFile(g_instanceLock);
    g_instanceLock = -1;
}

u32 CountMonitors()
{
    return SystemCountMonitors();
}
} // namespace KMT

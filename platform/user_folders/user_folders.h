// The per-user data root, folder moves and removal, and the lock files that tell whether
// another copy of the program runs.
#pragma once

#include <cstdint>

namespace KMT
{
// The per-user data root: $KMT_USER_DATA_DIR when set, else $XDG_DATA_HOME, else
// $HOME/.local/share. The length copied, 0 when none is known or it does not fit.
std::uint32_t SystemGetUserDataRoot(char* out, std::uint32_t capacity);
// True when the path is a folder (a link to one is followed).
bool SystemIsFolder(const char* path);
// Creates the folder and any missing parents (user-only); true when it exists afterwards.
bool SystemMakeFolders(const char* path);
// Renames a folder; refuses to replace anything already at the destination.
bool SystemMoveFolder(const char* from, const char* to);
// Removes the folder and everything in it; symbolic links are removed, never followed.
// False when something could not be removed (what could be is gone).
bool SystemDeleteTree(const char* path);

enum SYSTEM_LOCK_RESULT : std::int32_t
{
    SLR_ACQUIRED = 0,
    SLR_HELD_ELSEWHERE = 1, // another open of the file holds the lock
    SLR_ERROR = 2,          // the file could not be created or opened
};
// Opens (creating, user-only) the file and takes an exclusive lock on it without waiting.
// On SLR_ACQUIRED, handle gets the descriptor that keeps the lock until it is closed.
SYSTEM_LOCK_RESULT SystemTryLockFile(const char* path, std::int32_t* handle);
void SystemUnlockFile(std::int32_t handle);
} // namespace KMT

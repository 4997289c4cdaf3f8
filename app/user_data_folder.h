// Start-up services around the per-user data folder: the repair of a folder created under a
// wrongly encoded name, the test for another running copy, and the monitor count.
#pragma once

#include "core/string.h"
#include "core/types.h"

namespace KMT
{
// The per-user data root (KMT_USER_DATA_DIR, else the user's data folder); empty when unknown.
STRING GetUserDataRoot();
// root followed by "/Kelmoor/Wrenfall"; empty when the root is unknown.
STRING GetUserDataFolder();
// The name a UTF-8 path gets when its bytes are read as single-byte characters and written
// back as UTF-8: what a folder created through a byte-oriented call ends up called.
STRING MisencodedPath(const STRING& path);

// Moves a folder that carries the misencoded form of the user data folder's name to its
// correct name; when both exist the misencoded one is deleted. Reports nothing: a failed step
// leaves the folders as they are (and never strands the data under the temporary name).
void FixUserDataFolder();
// Deletes the folder and everything in it (links are removed, not followed). A path that
// cannot be read is left alone. The path is consumed.
void DeleteFolderTree(STRING path);

// True when another copy of this executable (same file name) holds its instance lock. The
// first call that finds no other copy takes the lock for the rest of the process.
bool IsAnotherInstanceRunning();
// Gives the lock back (at exit, and between tests).
void ReleaseInstanceLock();

// The number of display monitors.
u32 CountMonitors();
} // namespace KMT

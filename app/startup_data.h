// The start-up steps that set up the game's data: languages, archives, the game manager and
// the boot of the first game-object collection.
#pragma once

#include "object_model/class_ids.h"
#include "kernel/language_manager.h"

#include "core/array.h"
#include "core/string.h"
#include "core/types.h"

namespace KMT
{
// The class of the collection the boot looks up.
constexpr u32 GAME_OBJECT_GROUP_COLLECTION_CLASS = 19001;
constexpr u32 GAME_MANAGER_CLASS = CLASS_GAME_MANAGER;

// The platform language, an index of the language table; 7 (ENG) until the store client or
// the command line says otherwise.
extern u8 g_platformLanguage;

// Splits the text at ";" and appends each piece's index; an empty text appends 7 alone.
void AppendLanguageList(const STRING& text, ARRAY<u8>& out);

void SetUpLanguages();
void ScanLanguageFolder();
// The archive base name (set from Bigfile at engine start) that RegisterBigFiles numbers.
STRING& GetBigFileName();
// Opens the main archive ("<name>.idx" in the working folder) and writes whether it opened.
void OpenMainArchive(const STRING& name);
void RegisterBigFiles();
// Needs the GAME_MANAGER class (4216); false, nothing created, while it is not registered.
bool CreateGameManager();

enum BOOT_RESULT : i32
{
    BOOT_NOTHING = 0,
    BOOT_NOT_FOUND = 1,
    // The collection's stored instance exists; it has been booted.
    BOOT_FOUND = 2,
};
// Nothing for an id of 0 or less; otherwise looks the collection up, writes what it found and
// boots it (GAME_OBJECT_GROUP_COLLECTION::Boot).
BOOT_RESULT BootGameObjectCollection(i32 instanceId);
// The booted collection is held for the run: let it go before the world is taken down.
void ReleaseBootedGameObjectCollection();
} // namespace KMT

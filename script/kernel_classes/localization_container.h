// LOCALIZATION_CONTAINER (class 1016): the game's localized texts and sound objects, one
// LOCALIZED_LANGUAGE per language, stored as chunk "LOCALIZ" and read by scripts and by the
// dialogue, subtitle, movie and interface code.
#pragma once

#include "script/kernel_classes/localized_language.h"

#include "object_model/communicator_container.h"

#include "core/array.h"
#include "core/string.h"
#include "core/types.h"

namespace KMT
{
class CHUNK_STREAM;
class COM_CLASS_DESCRIPTOR;

class LOCALIZATION_CONTAINER : public COMMUNICATOR_CONTAINER
{
public:
    static constexpr i32 CLASS_ID = CLASS_LOCALIZATION_CONTAINER;
    static constexpr i32 INSTANCE_SIZE = 96;
    static constexpr i16 ACCESS_LEVEL = 4;
    // The chunk's tag and its two stored versions.
    static constexpr const char* CHUNK_TAG = "LOCALIZ";
    static constexpr u32 CHUNK_VERSION_WITH_BYTE = 5;
    static constexpr u32 CHUNK_VERSION = 6;
    // The least bytes of a stored language record: version, name count, text and sound counts.
    static constexpr u32 MIN_LANGUAGE_RECORD_BYTES = 13;

    LOCALIZATION_CONTAINER(COM_INSTANCE* instance, COM_CLASS_DESCRIPTOR* cls);
    ~LOCALIZATION_CONTAINER() override;

    // The class's declaration callback: natives, the declared flag, methods, chunk readers.
    static void Declare(COM_CLASS_DESCRIPTOR* descriptor);

    // Its state goes under "Content" when instances are written into a save tree.
    bool SavesStateAsContent() const override { return true; }
    // Loads, in the audio language, the sounds whose "ENG" entries the ids name.
    void RequestContainedLoads(LOADING_GROUP* group, const ARRAY<COM_ID>& ids) override;
    // Every language's sound objects (and their companions) become contents.
    void AddDependencies() override;

    // The first language named with the code of that index of the language table; null for
    // index 25 and above.
    LOCALIZED_LANGUAGE* FindLanguageEntry(u8 languageIndex);
    const LOCALIZED_LANGUAGE* FindLanguageEntry(u8 languageIndex) const;
    // Appends an empty language when the code is one of the table's 25 (case-sensitive), even
    // when the container already has it.
    void AddLanguage(const STRING& code);
    // AddLanguage of every archive language code, in the archives' order.
    void AddAllLanguages();
    bool HasText(const STRING& key) const;
    void AddTextToAll(const STRING& key, u32 flags);
    void AddSoundToAll(const STRING& key);

    u32 GetLanguageCount() const { return _languages.GetCount(); }
    LOCALIZED_LANGUAGE& GetLanguageAt(u32 index) { return _languages[index]; }
    const LOCALIZED_LANGUAGE& GetLanguageAt(u32 index) const { return _languages[index]; }

    // Reads n language records after the languages already held; false, with the container as
    // it was, when a record is truncated, corrupt or of another version.
    bool ReadLanguages(CHUNK_STREAM& stream);
    static bool ReadChunkWithByte(CHUNK_STREAM& stream, COMMUNICATOR* object);
    static bool ReadChunk(CHUNK_STREAM& stream, COMMUNICATOR* object);

private:
    // Before the contents go: the handle lists of contained streamables are dropped.
    void ReleaseStreamableContents();

    ARRAY<LOCALIZED_LANGUAGE> _languages;
};

// The language a script's language argument names: the interface language for an empty text
// when allowed, else the table index of the code (25 when it is none of the 25).
u8 ScriptLanguageIndex(const STRING& code, bool emptyMeansInterface);
} // namespace KMT

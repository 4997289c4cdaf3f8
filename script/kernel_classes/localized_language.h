// LOCALIZED_LANGUAGE: one language of a localization container: its three-letter name, its texts
// by key and its sound objects by key, with the stored record of the "LOCALIZ" chunk.
#pragma once

#include "object_model/com_handle.h"

#include "core/array.h"
#include "core/string.h"
#include "core/types.h"

namespace KMT
{
class CHUNK_STREAM;
class STREAM;

struct LOCALIZED_TEXT_ENTRY
{
    STRING _key;
    WSTRING _text;
    u32 _flags = 0;
};

// A sound entry may hold a live handle, only the ids of the stored object it means (found on
// demand), or neither.
struct LOCALIZED_SOUND_ENTRY
{
    STRING _key;
    COM_HANDLE _handle;
    COM_ID _ids;
};

class LOCALIZED_LANGUAGE
{
public:
    static constexpr u8 RECORD_VERSION = 1;
    // The largest text a record may hold: 65,535 UTF-16 units.
    static constexpr u32 MAX_TEXT_BYTES = 131070;
    // Bit set in the flags output of GetTextFlags for an absent key.
    static constexpr u32 FLAG_TEXT_ABSENT = 0x1;
    // Embedded sound objects may embed containers in turn; stored data may not nest them deeper.
    static constexpr u32 MAX_EMBEDDING_DEPTH = 8;

    LOCALIZED_LANGUAGE() = default;
    explicit LOCALIZED_LANGUAGE(const STRING& name) : _name(name) {}
    LOCALIZED_LANGUAGE(const LOCALIZED_LANGUAGE& other) { Assign(other); }
    LOCALIZED_LANGUAGE& operator=(const LOCALIZED_LANGUAGE& other)
    {
        Assign(other);
        return *this;
    }
    LOCALIZED_LANGUAGE(LOCALIZED_LANGUAGE&&) noexcept = default;
    LOCALIZED_LANGUAGE& operator=(LOCALIZED_LANGUAGE&&) noexcept = default;
    ~LOCALIZED_LANGUAGE() = default;

    // The name, and copies of the other's texts and sounds in place of this one's.
    void Assign(const LOCALIZED_LANGUAGE& other);
    const STRING& GetName() const { return _name; }

    // Texts. Keys compare as byte strings; lookups take the first match; an index must be below
    // the count.
    u32 GetTextCount() const { return _texts.GetCount(); }
    bool HasText(const STRING& key) const { return FindText(key) >= 0; }
    // CRC-32 of the key's bytes.
    u32 GetTextKeyHash(u32 index) const;
    STRING GetTextKey(u32 index) const { return _texts[index]._key; }
    // Emptied when the key is absent.
    void GetText(const STRING& key, WSTRING& out) const;
    void GetTextAt(u32 index, WSTRING& out) const { out = _texts[index]._text; }
    // False and FLAG_TEXT_ABSENT added to out (its other bits kept) when the key is absent.
    bool GetTextFlags(const STRING& key, u32& out) const;
    u32& GetTextFlagsAt(u32 index) { return _texts[index]._flags; }
    // Nothing when the key is absent.
    void SetText(const STRING& key, const WSTRING& text);
    void SetTextAt(u32 index, const WSTRING& text) { _texts[index]._text = text; }
    // Nothing when the key is present.
    void AddText(const STRING& key, const WSTRING& text, u32 flags);
    void RemoveText(const STRING& key);

    // Sounds.
    u32 GetSoundCount() const { return _sounds.GetCount(); }
    bool HasSound(const STRING& key) const { return FindSound(key) >= 0; }
    // The first entry with those ids; a shared empty entry when none has them.
    const LOCALIZED_SOUND_ENTRY& FindSoundByIds(const COM_ID& ids) const;
    const LOCALIZED_SOUND_ENTRY& GetSoundEntry(u32 index) const { return _sounds[index]; }
    void GetSoundIdsAt(u32 index, COM_ID& out) const { out = _sounds[index]._ids; }
    // An empty handle when the key is absent.
    void GetSound(const STRING& key, COM_HANDLE& out) const;
    // Out untouched when the key is absent.
    void GetSoundIds(const STRING& key, COM_ID& out) const;
    // The live handle; else, when both ids are set, a handle pointed at them; else empty.
    void GetSoundAt(u32 index, COM_HANDLE& out) const;
    void SetSoundIds(const STRING& key, const COM_ID& ids);
    void SetSoundIdsAt(u32 index, const COM_ID& ids) { _sounds[index]._ids = ids; }
    void SetSound(const STRING& key, const COM_HANDLE& handle);
    // A copy of the handle, and its instance's ids when both are non-zero (else ids 0).
    void SetSoundAt(u32 index, const COM_HANDLE& handle);
    void AddSoundIds(const STRING& key, u32 classId, u32 instanceId);
    void AddSound(const STRING& key, const COM_HANDLE& handle);
    void RemoveSound(const STRING& key);
    // Makes every sound object present: stored records through a load (waited for unless
    // noWait), resident ones through their object.
    void LoadSounds(bool noWait) const;

    // One stored record. Reading appends the stored entries after those already held; false,
    // with the language as it was, when the version is not 1 or the record is truncated or
    // corrupt (a count or length beyond the bytes left, a text past MAX_TEXT_BYTES, an
    // embedded object that cannot be made or read).
    bool Read(CHUNK_STREAM& stream);
    void Write(STREAM& stream) const;

private:
    i32 FindText(const STRING& key) const;
    i32 FindSound(const STRING& key) const;
    bool ReadTexts(CHUNK_STREAM& stream);
    bool ReadSounds(CHUNK_STREAM& stream);

    STRING _name;
    ARRAY<LOCALIZED_TEXT_ENTRY> _texts;
    ARRAY<LOCALIZED_SOUND_ENTRY> _sounds;
};
} // namespace KMT

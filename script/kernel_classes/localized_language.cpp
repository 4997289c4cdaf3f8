// LOCALIZED_LANGUAGE: the entry operations and the stored record. Every count and length of a
// record is checked against the bytes left, and entries grow one read at a time rather than by
// the stored count (an entry takes far more memory than its least stored bytes).
#include "script/kernel_classes/localized_language.h"

#include "object_model/class_registry.h"
#include "object_model/com_attribute_data_io.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/com_database.h"
#include "object_model/com_instance.h"

#include "core/chunk_stream.h"
#include "core/hash.h"
#include "core/stream.h"
#include "kernel/io/memory_stream.h"

#include <bit>

namespace KMT
{
namespace
{
// The least bytes a stored entry takes: key count, byte length, flags; key count, has-object.
constexpr u32 MIN_TEXT_ENTRY_BYTES = 12;
constexpr u32 MIN_SOUND_ENTRY_BYTES = 5;

thread_local u32 s_embeddingDepth = 0;

bool IdsSet(const COM_ID& ids)
{
    return ids._classId != 0 && ids._instanceId != 0;
}

COM_ID IdsOfHandle(const COM_HANDLE& handle)
{
    COM_ID ids;
    if (handle.IsEmpty())
        return ids;
    ids._classId = static_cast<u32>(handle->GetClassId());
    ids._instanceId = static_cast<u32>(handle->GetInstanceId());
    return IdsSet(ids) ? ids : COM_ID{};
}

// Objects of a stored database are written by reference, others embedded.
bool BelongsToStoredDatabase(const COM_INSTANCE* record)
{
    if (record->HasFlags(COM_INSTANCE::FLAG_ARCHIVE_BACKED))
        return true;
    const COM_DATABASE* database = record->GetDatabase();
    return record->HasFlags(COM_INSTANCE::FLAG_MEMORY_DATABASE) && database != nullptr &&
           database->GetMode() == COM_DATABASE::MODE_MEMORY_OTHER;
}

// Units are stored little-endian whatever the stream's byte order.
void UnitsFromLittleEndian(char16_t* units, u32 count)
{
    if constexpr (std::endian::native == std::endian::big)
    {
        for (u32 i = 0; i < count; ++i)
            units[i] = static_cast<char16_t>((units[i] >> 8) | (units[i] << 8));
    }
    else
    {
        (void)units;
        (void)count;
    }
}

void WriteUnitsLittleEndian(STREAM& stream, const WSTRING& text)
{
    const u32 count = static_cast<u32>(text.GetLength());
    if constexpr (std::endian::native == std::endian::little)
    {
        if (count != 0)
            stream.WriteRaw(text.GetData(), count * 2);
    }
    else
    {
        for (u32 i = 0; i < count; ++i)
        {
            const u8 bytes[2] = {static_cast<u8>(text[i]), static_cast<u8>(text[i] >> 8)};
            stream.WriteRaw(bytes, 2);
        }
    }
}

bool ReadStoredText(CHUNK_STREAM& stream, WSTRING& out)
{
    u32 byteLength = 0;
    if (!ReadAttributeWord(stream, byteLength) || byteLength > LOCALIZED_LANGUAGE::MAX_TEXT_BYTES ||
        byteLength > stream.GetRemaining())
        return false;
    const u32 units = byteLength / 2;
    out.Resize(static_cast<i32>(units), 0);
    if (byteLength != 0)
        stream.Read(out.RawData(), units * 2);
    // An odd length loses its last byte.
    stream.Skip(byteLength - units * 2);
    if (units == 0)
        return true;
    char16_t* data = out.RawData();
    UnitsFromLittleEndian(data, units);
    u32 length = 0;
    while (length < units && data[length] != 0)
        ++length;
    out.Resize(static_cast<i32>(length), 0);
    return true;
}

// A new run-time instance of the class, filled from its stored chunks.
bool ReadEmbeddedSound(CHUNK_STREAM& stream, LOCALIZED_SOUND_ENTRY& entry)
{
    u32 classId = 0;
    u32 size = 0;
    if (!ReadAttributeWord(stream, classId) || !ReadAttributeWord(stream, size) ||
        size > stream.GetRemaining())
        return false;
    COM_CLASS_DESCRIPTOR* descriptor = GetInstantiableClassDescriptor(static_cast<i32>(classId));
    if (descriptor == nullptr || descriptor->IsAbstract() ||
        s_embeddingDepth >= LOCALIZED_LANGUAGE::MAX_EMBEDDING_DEPTH)
        return false;
    // The bytes stay in the stream's buffer only in its memory form: copy them.
    ARRAY<u8> bytes;
    bytes.Resize(size != 0 ? size : 1);
    stream.Read(bytes.GetData(), size);
    COM_HANDLE handle(descriptor->NewInstance(nullptr, false));
    if (handle.IsEmpty())
        return false;
    ++s_embeddingDepth;
    const bool read = handle->ReadChunksFromBuffer(bytes.GetData(), size);
    --s_embeddingDepth;
    if (!read)
        return false;
    const i32 storedClass = handle->GetClassId();
    entry._ids = storedClass != 0 && storedClass != -1 && handle->GetInstanceId() != 0
                     ? COM_ID{static_cast<u32>(storedClass), static_cast<u32>(handle->GetInstanceId())}
                     : COM_ID{};
    entry._handle = static_cast<COM_HANDLE&&>(handle);
    return true;
}

bool ReadSoundEntry(CHUNK_STREAM& stream, LOCALIZED_SOUND_ENTRY& entry)
{
    u8 hasObject = 0;
    if (!ReadAttributeText(stream, entry._key) || !stream.Fits(1))
        return false;
    stream.ReadByte(hasObject);
    if (hasObject != 1)
        return true;
    u8 storedReference = 0;
    if (!stream.Fits(1))
        return false;
    stream.ReadByte(storedReference);
    if (storedReference != 1)
        return ReadEmbeddedSound(stream, entry);
    return ReadAttributeWord(stream, entry._ids._classId) &&
           ReadAttributeWord(stream, entry._ids._instanceId);
}
} // namespace

void LOCALIZED_LANGUAGE::Assign(const LOCALIZED_LANGUAGE& other)
{
    if (&other == this)
        return;
    _name = other._name;
    _texts.Clear();
    _texts.Append(other._texts);
    _sounds.Clear();
    _sounds.Append(other._sounds);
}

i32 LOCALIZED_LANGUAGE::FindText(const STRING& key) const
{
    for (u32 i = 0; i < _texts.GetCount(); ++i)
    {
        if (_texts[i]._key.Equals(key))
            return static_cast<i32>(i);
    }
    return -1;
}

i32 LOCALIZED_LANGUAGE::FindSound(const STRING& key) const
{
    for (u32 i = 0; i < _sounds.GetCount(); ++i)
    {
        if (_sounds[i]._key.Equals(key))
            return static_cast<i32>(i);
    }
    return -1;
}

u32 LOCALIZED_LANGUAGE::GetTextKeyHash(u32 index) const
{
    return StringCrc32(_texts[index]._key);
}

void LOCALIZED_LANGUAGE::GetText(const STRING& key, WSTRING& out) const
{
    const i32 index = FindText(key);
    if (index < 0)
        out = WSTRING();
    else
        out = _texts[static_cast<u32>(index)]._text;
}

bool LOCALIZED_LANGUAGE::GetTextFlags(const STRING& key, u32& out) const
{
    const i32 index = FindText(key);
    if (index < 0)
    {
        out |= FLAG_TEXT_ABSENT;
        return false;
    }
    out = _texts[static_cast<u32>(index)]._flags;
    return true;
}

void LOCALIZED_LANGUAGE::SetText(const STRING& key, const WSTRING& text)
{
    if (const i32 index = FindText(key); index >= 0)
        _texts[static_cast<u32>(index)]._text = text;
}

void LOCALIZED_LANGUAGE::AddText(const STRING& key, const WSTRING& text, u32 flags)
{
    if (FindText(key) >= 0)
        return;
    LOCALIZED_TEXT_ENTRY& entry = _texts.PushBack(LOCALIZED_TEXT_ENTRY());
    entry._key = key;
    entry._text = text;
    entry._flags = flags;
}

void LOCALIZED_LANGUAGE::RemoveText(const STRING& key)
{
    if (const i32 index = FindText(key); index >= 0)
        _texts.EraseAt(static_cast<u32>(index));
}

const LOCALIZED_SOUND_ENTRY& LOCALIZED_LANGUAGE::FindSoundByIds(const COM_ID& ids) const
{
    static const LOCALIZED_SOUND_ENTRY s_none{};
    for (const LOCALIZED_SOUND_ENTRY& entry : _sounds)
    {
        if (entry._ids._classId == ids._classId && entry._ids._instanceId == ids._instanceId)
            return entry;
    }
    return s_none;
}

void LOCALIZED_LANGUAGE::GetSound(const STRING& key, COM_HANDLE& out) const
{
    const i32 index = FindSound(key);
    if (index < 0)
        out.Release();
    else
        GetSoundAt(static_cast<u32>(index), out);
}

void LOCALIZED_LANGUAGE::GetSoundIds(const STRING& key, COM_ID& out) const
{
    if (const i32 index = FindSound(key); index >= 0)
        out = _sounds[static_cast<u32>(index)]._ids;
}

void LOCALIZED_LANGUAGE::GetSoundAt(u32 index, COM_HANDLE& out) const
{
    const LOCALIZED_SOUND_ENTRY& entry = _sounds[index];
    out.Release();
    if (!entry._handle.IsEmpty())
        out = entry._handle;
    else if (IdsSet(entry._ids))
        out.SetFromIds(static_cast<i32>(entry._ids._classId), static_cast<i32>(entry._ids._instanceId));
}

void LOCALIZED_LANGUAGE::SetSoundIds(const STRING& key, const COM_ID& ids)
{
    if (const i32 index = FindSound(key); index >= 0)
        _sounds[static_cast<u32>(index)]._ids = ids;
}

void LOCALIZED_LANGUAGE::SetSound(const STRING& key, const COM_HANDLE& handle)
{
    if (const i32 index = FindSound(key); index >= 0)
        SetSoundAt(static_cast<u32>(index), handle);
}

void LOCALIZED_LANGUAGE::SetSoundAt(u32 index, const COM_HANDLE& handle)
{
    LOCALIZED_SOUND_ENTRY& entry = _sounds[index];
    entry._handle = handle;
    entry._ids = IdsOfHandle(handle);
}

void LOCALIZED_LANGUAGE::AddSoundIds(const STRING& key, u32 classId, u32 instanceId)
{
    if (FindSound(key) >= 0)
        return;
    LOCALIZED_SOUND_ENTRY& entry = _sounds.PushBack(LOCALIZED_SOUND_ENTRY());
    entry._key = key;
    entry._ids = COM_ID{classId, instanceId};
}

void LOCALIZED_LANGUAGE::AddSound(const STRING& key, const COM_HANDLE& handle)
{
    if (FindSound(key) >= 0)
        return;
    LOCALIZED_SOUND_ENTRY& entry = _sounds.PushBack(LOCALIZED_SOUND_ENTRY());
    entry._key = key;
    entry._handle = handle;
    entry._ids = IdsOfHandle(handle);
}

void LOCALIZED_LANGUAGE::RemoveSound(const STRING& key)
{
    if (const i32 index = FindSound(key); index >= 0)
        _sounds.EraseAt(static_cast<u32>(index));
}

void LOCALIZED_LANGUAGE::LoadSounds(bool noWait) const
{
    for (u32 i = 0; i < _sounds.GetCount(); ++i)
    {
        COM_HANDLE handle;
        GetSoundAt(i, handle);
        if (handle.IsEmpty())
            continue;
        COM_INSTANCE* record = handle.Get();
        if (!record->IsResident())
            record->GetLoadedObject(noWait ? 1 : 0);
        else if (record->PeekObject() == nullptr)
            record->GetObject();
    }
}

// ---------------------------------------------------------------------------------------------
// The stored record.

bool LOCALIZED_LANGUAGE::ReadTexts(CHUNK_STREAM& stream)
{
    u32 count = 0;
    if (!ReadAttributeWord(stream, count) || count > stream.GetRemaining() / MIN_TEXT_ENTRY_BYTES)
        return false;
    for (u32 k = 0; k < count; ++k)
    {
        LOCALIZED_TEXT_ENTRY entry;
        if (!ReadAttributeText(stream, entry._key) || !ReadStoredText(stream, entry._text) ||
            !ReadAttributeWord(stream, entry._flags))
            return false;
        _texts.PushBack(static_cast<LOCALIZED_TEXT_ENTRY&&>(entry));
    }
    return true;
}

bool LOCALIZED_LANGUAGE::ReadSounds(CHUNK_STREAM& stream)
{
    u32 count = 0;
    if (!ReadAttributeWord(stream, count) || count > stream.GetRemaining() / MIN_SOUND_ENTRY_BYTES)
        return false;
    for (u32 k = 0; k < count; ++k)
    {
        LOCALIZED_SOUND_ENTRY entry;
        if (!ReadSoundEntry(stream, entry))
            return false;
        _sounds.PushBack(static_cast<LOCALIZED_SOUND_ENTRY&&>(entry));
    }
    return true;
}

bool LOCALIZED_LANGUAGE::Read(CHUNK_STREAM& stream)
{
    u8 version = 0;
    if (!stream.Fits(1))
        return false;
    stream.ReadByte(version);
    if (version != RECORD_VERSION)
        return false;
    STRING name;
    if (!ReadAttributeText(stream, name))
        return false;
    const u32 textCount = _texts.GetCount();
    const u32 soundCount = _sounds.GetCount();
    if (!ReadTexts(stream) || !ReadSounds(stream))
    {
        _texts.Resize(textCount);
        _sounds.Resize(soundCount);
        return false;
    }
    _name = name;
    return true;
}

void LOCALIZED_LANGUAGE::Write(STREAM& stream) const
{
    stream.WriteU8(RECORD_VERSION);
    WriteAttributeText(stream, _name);
    stream.WriteU32(_texts.GetCount());
    for (const LOCALIZED_TEXT_ENTRY& entry : _texts)
    {
        WriteAttributeText(stream, entry._key);
        stream.WriteU32(static_cast<u32>(entry._text.GetLength()) * 2);
        WriteUnitsLittleEndian(stream, entry._text);
        stream.WriteU32(entry._flags);
    }
    stream.WriteU32(_sounds.GetCount());
    for (u32 i = 0; i < _sounds.GetCount(); ++i)
    {
        WriteAttributeText(stream, _sounds[i]._key);
        COM_HANDLE handle;
        GetSoundAt(i, handle);
        stream.WriteU8(handle.IsEmpty() ? 0 : 1);
        if (handle.IsEmpty())
            continue;
        COM_INSTANCE* record = handle.Get();
        const bool stored = BelongsToStoredDatabase(record);
        stream.WriteU8(stored ? 1 : 0);
        stream.WriteU32(static_cast<u32>(record->GetClassId()));
        if (stored)
        {
            stream.WriteU32(static_cast<u32>(record->GetInstanceId()));
            continue;
        }
        MEMORY_STREAM chunks(4096u);
        const u32 size = record->WriteChunksToMemory(chunks);
        stream.WriteU32(size);
        if (size != 0)
            stream.WriteRaw(chunks.GetBlock(), size);
    }
}
} // namespace KMT

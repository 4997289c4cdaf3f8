// LOCALIZATION_CONTAINER: languages, the container hooks for sound objects, and the "LOCALIZ"
// chunk readers.
#include "script/kernel_classes/localization_container.h"

#include "object_model/class_declaration.h"
#include "object_model/class_registry.h"
#include "object_model/com_attribute_data_io.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/com_handle.h"
#include "object_model/com_instance.h"
#include "object_model/com_service.h"
#include "object_model/streamable.h"

#include "core/chunk_stream.h"
#include "kernel/io/language_codes.h"
#include "kernel/language_manager.h"

#include <cfloat>

namespace KMT
{
static_assert(sizeof(LOCALIZATION_CONTAINER) <= LOCALIZATION_CONTAINER::INSTANCE_SIZE);

u8 ScriptLanguageIndex(const STRING& code, bool emptyMeansInterface)
{
    if (code.IsEmpty() && emptyMeansInterface)
    {
        const LANGUAGE_MANAGER* manager = LANGUAGE_MANAGER::Get();
        return manager != nullptr ? manager->_current[LK_TEXT] : LANGUAGE_UNKNOWN;
    }
    return GetLanguageTableIndex(code.GetData(), code.GetLength());
}

LOCALIZATION_CONTAINER::LOCALIZATION_CONTAINER(COM_INSTANCE* instance, COM_CLASS_DESCRIPTOR* cls)
    : COMMUNICATOR_CONTAINER(instance, cls != nullptr ? cls : GetRegisteredClassDescriptor(CLASS_ID))
{
}

LOCALIZATION_CONTAINER::~LOCALIZATION_CONTAINER()
{
    _languages.Clear();
    ReleaseStreamableContents();
    _languages.Destroy();
}

void LOCALIZATION_CONTAINER::ReleaseStreamableContents()
{
    for (const CONTENT_ENTRY& entry : GetContents())
    {
        COM_INSTANCE* record = entry._handle.Get();
        if (record == nullptr || !record->HasFlags(COM_INSTANCE::FLAG_READY))
            continue;
        const COM_CLASS_DESCRIPTOR* descriptor = record->GetClassDescriptor();
        if (descriptor == nullptr || !descriptor->IsA(CLASS_STREAMABLE))
            continue;
        COMMUNICATOR* object = record->IsResident() ? record->GetObject() : record->GetLoadedObject();
        if (STREAMABLE* streamable = ComCast<STREAMABLE>(object); streamable != nullptr)
        {
            for (u32 i = 0; i < streamable->GetDependentCount(); ++i)
                if (COM_HANDLE* handle = streamable->GetDependent(i); handle != nullptr)
                    handle->Release();
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Languages.

LOCALIZED_LANGUAGE* LOCALIZATION_CONTAINER::FindLanguageEntry(u8 languageIndex)
{
    if (languageIndex >= LANGUAGE_TABLE_COUNT)
        return nullptr;
    const STRING code(LANGUAGE_TABLE[languageIndex]);
    for (LOCALIZED_LANGUAGE& language : _languages)
    {
        if (language.GetName().Equals(code))
            return &language;
    }
    return nullptr;
}

const LOCALIZED_LANGUAGE* LOCALIZATION_CONTAINER::FindLanguageEntry(u8 languageIndex) const
{
    return const_cast<LOCALIZATION_CONTAINER*>(this)->FindLanguageEntry(languageIndex);
}

void LOCALIZATION_CONTAINER::AddLanguage(const STRING& code)
{
    if (GetLanguageTableIndex(code.GetData(), code.GetLength()) >= LANGUAGE_TABLE_COUNT)
        return;
    _languages.PushBack(LOCALIZED_LANGUAGE(code));
}

void LOCALIZATION_CONTAINER::AddAllLanguages()
{
    for (u32 i = 0; i < LANGUAGE_CODE_COUNT; ++i)
        AddLanguage(GetLanguageCode(static_cast<i32>(i)));
}

bool LOCALIZATION_CONTAINER::HasText(const STRING& key) const
{
    for (const LOCALIZED_LANGUAGE& language : _languages)
    {
        if (language.HasText(key))
            return true;
    }
    return false;
}

void LOCALIZATION_CONTAINER::AddTextToAll(const STRING& key, u32 flags)
{
    for (LOCALIZED_LANGUAGE& language : _languages)
        language.AddText(key, WSTRING(), flags);
}

void LOCALIZATION_CONTAINER::AddSoundToAll(const STRING& key)
{
    for (LOCALIZED_LANGUAGE& language : _languages)
        language.AddSound(key, COM_HANDLE());
}

// ---------------------------------------------------------------------------------------------
// Container hooks.

void LOCALIZATION_CONTAINER::RequestContainedLoads(LOADING_GROUP* group, const ARRAY<COM_ID>& ids)
{
    const LANGUAGE_MANAGER* manager = LANGUAGE_MANAGER::Get();
    if (manager == nullptr || manager->_current[LK_SPOKEN] == LANGUAGE_ENG)
        return;
    const LOCALIZED_LANGUAGE* english = FindLanguageEntry(LANGUAGE_ENG);
    const LOCALIZED_LANGUAGE* audio = FindLanguageEntry(manager->_current[LK_SPOKEN]);
    if (english == nullptr || audio == nullptr)
        return;
    for (const COM_ID& id : ids)
    {
        const STRING& key = english->FindSoundByIds(id)._key;
        if (key.IsEmpty())
            continue;
        COM_HANDLE handle;
        audio->GetSound(key, handle);
        if (handle.IsEmpty())
            continue;
        COM_INSTANCE* record = handle.Get();
        if (record->HasFlags(COM_INSTANCE::FLAG_STORED) && !record->HasAnyFlag(COM_INSTANCE::FLAG_RESIDENT))
            record->QueueLoad(group, FLT_MAX);
    }
}

void LOCALIZATION_CONTAINER::AddDependencies()
{
    for (const LOCALIZED_LANGUAGE& language : _languages)
    {
        for (u32 i = 0; i < language.GetSoundCount(); ++i)
        {
            COM_HANDLE sound;
            language.GetSoundAt(i, sound);
            if (sound.IsEmpty())
                continue;
            const COM_CLASS_DESCRIPTOR* descriptor = sound->GetClassDescriptor();
            if (descriptor != nullptr && descriptor->HasCompanion())
            {
                const i32 companionId = descriptor->GetCompanion()->GetClassId();
                COM_HANDLE companion;
                if (!FindComInstanceByName(companion, companionId, sound->GetName()))
                    if (COM_SERVICE* service = COM_SERVICE::Get(); service != nullptr)
                        companion.Assign(service->FindInstanceByName(companionId, sound->GetName()));
                if (!companion.IsEmpty())
                    AddContent(companion.Get(), 1);
            }
            AddContent(sound.Get(), 1);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Chunk "LOCALIZ".

bool LOCALIZATION_CONTAINER::ReadLanguages(CHUNK_STREAM& stream)
{
    u32 count = 0;
    if (!ReadAttributeWord(stream, count) || count > stream.GetRemaining() / MIN_LANGUAGE_RECORD_BYTES)
        return false;
    const u32 held = _languages.GetCount();
    for (u32 k = 0; k < count; ++k)
    {
        LOCALIZED_LANGUAGE& language = _languages.PushBack(LOCALIZED_LANGUAGE());
        if (!language.Read(stream))
        {
            _languages.Resize(held);
            return false;
        }
    }
    return true;
}

bool LOCALIZATION_CONTAINER::ReadChunkWithByte(CHUNK_STREAM& stream, COMMUNICATOR* object)
{
    LOCALIZATION_CONTAINER* container = ComCast<LOCALIZATION_CONTAINER>(object);
    if (container == nullptr || !stream.Fits(1))
        return false;
    stream.Skip(1);
    return container->ReadLanguages(stream);
}

bool LOCALIZATION_CONTAINER::ReadChunk(CHUNK_STREAM& stream, COMMUNICATOR* object)
{
    LOCALIZATION_CONTAINER* container = ComCast<LOCALIZATION_CONTAINER>(object);
    return container != nullptr && container->ReadLanguages(stream);
}
} // namespace KMT

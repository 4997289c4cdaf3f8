// The data container's object, its catalogue chunk "DC_INFO " (versions 2 and 3 read, 3
// written) and what reading it does to the records of the objects it lists.
#include "data/containers/data_container.h"

#include "object_model/class_registry.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/com_database.h"
#include "object_model/com_instance.h"
#include "object_model/com_service.h"

#include "core/chunk_stream.h"
#include "core/mem.h"
#include "core/stream.h"
#include "kernel/io/bigfile.h"
#include "kernel/io/language_codes.h"
#include "kernel/language_manager.h"

#include <new>

namespace KMT
{
static_assert(sizeof(DATA_CONTAINER) <= DATA_CONTAINER::INSTANCE_SIZE);

namespace
{
DATA_CONTAINER_HOOKS s_containerHooks;
SPIN_LOCK s_listingLock;

// The smallest stored entry: class id and instance id.
constexpr u32 MIN_ENTRY_BYTES = 8;
constexpr u32 DATABASE_MODE_BITS = COM_INSTANCE::STORAGE_BITS;
constexpr u32 ARCHIVE_MODE_BIT = COM_INSTANCE::FLAG_ARCHIVE_BACKED;
constexpr i16 MAX_LISTINGS = 0x7FFF;

bool DerivesFrom(const COM_CLASS_DESCRIPTOR* descriptor, i32 classId)
{
    return descriptor != nullptr && descriptor->IsA(classId);
}

bool IsStoredSeparately(const COM_CLASS_DESCRIPTOR* descriptor)
{
    return DerivesFrom(descriptor, CLASS_COMMUNICATOR_PARTITION) ||
           DerivesFrom(descriptor, DATA_CONTAINER::CLASS_SOUND_STREAM);
}

void SetOwner(COM_INSTANCE* record, COM_INSTANCE* owner)
{
    if (COM_RESIDENT_INSTANCE* resident = record->AsResident())
        resident->SetContainerInstance(owner);
}

// A stored language byte outside the table names no language (it would index past the table and
// shift the archive's mask past its width).
bool IsLanguageIndex(u8 language)
{
    return language < LANGUAGE_CODE_COUNT;
}

// The archive table's index of the interface language the scripts read; -1 when none.
i32 CurrentInterfaceLanguage()
{
    const LANGUAGE_MANAGER* manager = LANGUAGE_MANAGER::Get();
    if (manager == nullptr || manager->_current[LK_TEXT] >= LANGUAGE_TABLE_COUNT)
        return -1;
    return GetLanguageIndex(STRING(LANGUAGE_TABLE[manager->_current[LK_TEXT]]));
}

bool LanguageIsWanted(u8 language, const COM_DATABASE* database)
{
    if (!IsLanguageIndex(language))
        return false;
    const BIGFILE* index = database != nullptr ? database->GetIndex() : nullptr;
    if (index != nullptr && (index->GetLanguageMask() & (1u << language)) != 0)
        return true;
    return static_cast<i32>(language) == CurrentInterfaceLanguage();
}

// The written language byte: the instance name's last three characters as a table index.
u8 LanguageOfName(const STRING& name)
{
    const i32 length = name.GetLength();
    if (length < 3)
        return DATA_CONTAINER::NO_LANGUAGE;
    const i32 index = GetLanguageIndex(name.Mid(length - 3, 3));
    return index < 0 ? DATA_CONTAINER::NO_LANGUAGE : static_cast<u8>(index);
}

bool HoldsCatalogClass(i32 classId)
{
    return classId == CLASS_CATALOG || classId == CLASS_SCRIPT_OBJECT || classId == CLASS_CHARACTER;
}
} // namespace

void SetDataContainerHooks(const DATA_CONTAINER_HOOKS& hooks)
{
    s_containerHooks = hooks;
}

const DATA_CONTAINER_HOOKS& GetDataContainerHooks()
{
    return s_containerHooks;
}

bool IsDataContainerClassId(i32 classId)
{
    return DerivesFrom(GetInstantiableClassDescriptor(classId), CLASS_DATA_CONTAINER);
}

DATA_CONTAINER* AsDataContainer(COMMUNICATOR* object)
{
    // Until the family is bound its classes build plain communicators.
    if (object == nullptr || !DerivesFrom(object->GetClass(), CLASS_DATA_CONTAINER) ||
        !IsDataContainerConstructor(object->GetClass()->GetMethodNative(METHOD_CONSTRUCTOR)))
        return nullptr;
    return static_cast<DATA_CONTAINER*>(object);
}

DATA_CONTAINER::DATA_CONTAINER(COM_INSTANCE* instance, COM_CLASS_DESCRIPTOR* cls)
    : COMMUNICATOR(instance, cls)
{
}

DATA_CONTAINER::~DATA_CONTAINER()
{
    // The container's textures would otherwise stay findable in the shared-resource table.
    for (u32 i = 0; i < _objectCount; ++i)
    {
        COM_INSTANCE* record = _objects[i].Get();
        if (record == nullptr || record->GetClassId() != CLASS_ENGINE_TEXTURE_FILE)
            continue;
        if (COMMUNICATOR* texture = record->PeekObject())
            texture->UnregisterSharedResource();
    }
    ReleaseObjects();
    _cloneMap.Clear();
    _buildList.Clear();
}

SPIN_LOCK& DATA_CONTAINER::GetListingLock()
{
    return s_listingLock;
}

i16 DATA_CONTAINER::GetListingCount(const COM_INSTANCE* record)
{
    SPIN_LOCK_SCOPE scope(s_listingLock);
    return record != nullptr ? record->GetMemberCount() : 0;
}

void DATA_CONTAINER::ReleaseObjects()
{
    SPIN_LOCK_SCOPE scope(s_listingLock);
    if (_objects == nullptr)
        return;
    for (u32 i = 0; i < _objectCount; ++i)
    {
        COM_INSTANCE* record = _objects[i].Get();
        if (record != nullptr && record->IsResident())
        {
            COM_RESIDENT_INSTANCE* resident = record->AsResident();
            if (resident->GetContainerInstance() == _instance)
                resident->SetContainerInstance(nullptr);
        }
        _objects[i].~COM_HANDLE();
    }
    MEM::Free(_objects);
    _objects = nullptr;
    _objectCount = 0;
}

bool DATA_CONTAINER::StepLoad()
{
    _ready = 1;
    _stepPhase = 0;
    return true;
}

void DATA_CONTAINER::BeginUnload(bool)
{
    _stepPhase = 0;
}

bool DATA_CONTAINER::StepUnload(i32)
{
    return true;
}

// ---------------------------------------------------------------------------------------------
// Reading "DC_INFO "

bool DATA_CONTAINER::ReadInfoV2(CHUNK_STREAM& stream, COMMUNICATOR* object)
{
    return static_cast<DATA_CONTAINER*>(object)->ReadInfo(stream, false);
}

bool DATA_CONTAINER::ReadInfoV3(CHUNK_STREAM& stream, COMMUNICATOR* object)
{
    return static_cast<DATA_CONTAINER*>(object)->ReadInfo(stream, true);
}

bool DATA_CONTAINER::ReadInfo(CHUNK_STREAM& stream, bool version3)
{
    u32 infoWord = 0;
    u32 count = 0;
    if (!stream.Fits(version3 ? 8 : 4))
        return false;
    if (version3)
        stream.ReadU32(infoWord);
    stream.ReadU32(count);
    // The array is sized by the stored count: only a count the bytes left can hold is taken.
    if (count > stream.GetRemaining() / MIN_ENTRY_BYTES)
        return false;
    ReleaseObjects();
    _cloneMap.Clear();
    _infoWord = infoWord;
    if (count != 0)
    {
        _objects = static_cast<COM_HANDLE*>(MEM::Allocate(count * static_cast<u32>(sizeof(COM_HANDLE))));
        for (u32 i = 0; i < count; ++i)
            new (&_objects[i]) COM_HANDLE();
    }
    _objectCount = count;
    for (u32 i = 0; i < count; ++i)
    {
        u32 classId = 0;
        u32 instanceId = 0;
        if (!stream.Fits(MIN_ENTRY_BYTES))
            return false;
        stream.ReadU32(classId);
        stream.ReadU32(instanceId);
        u8 language = NO_LANGUAGE;
        if (static_cast<i32>(classId) == CLASS_FLOW_DIALOG)
        {
            if (!stream.Fits(1))
                return false;
            stream.ReadByte(language);
        }
        ListEntry(i, static_cast<i32>(classId), static_cast<i32>(instanceId), language, version3);
    }
    return true;
}

void DATA_CONTAINER::ListEntry(u32 index, i32 classId, i32 instanceId, u8 language, bool version3)
{
    COM_CLASS_DESCRIPTOR* descriptor = GetInstantiableClassDescriptor(classId);
    // An unregistered class gives no way to make the record: its handle stays empty and its
    // data record is passed over.
    if (descriptor == nullptr)
        return;
    if (version3)
        s_listingLock.Lock();
    COM_INSTANCE* record = nullptr;
    if (_instance != nullptr && _instance->HasAnyFlag(FLAG_CLONE))
        record = MakeClone(descriptor, classId, instanceId);
    else
        record = FindOrMakeEntry(descriptor, classId, instanceId, version3);
    // A catalogue naming its own container would keep the container alive through itself.
    if (record == _instance)
        record = nullptr;
    // The 16-bit count stays put rather than wrap: a wrapped count would let an unload drop a
    // record other containers still list.
    if (record != nullptr && version3 && record->GetMemberCount() < MAX_LISTINGS)
        record->SetMemberCount(static_cast<i16>(record->GetMemberCount() + 1));
    if (version3)
        s_listingLock.Unlock();
    if (record == nullptr)
        return;
    const u32 containerFlags = _instance != nullptr ? _instance->GetFlags() : 0;
    u32 copied = FLAG_COPIED_8000 | FLAG_DEFERRED_DATA;
    if (!version3)
    {
        // The older chunk leaves a catalog its own deferral unless the container was marked.
        const bool catalogKeepsOwn = (containerFlags & FLAG_COPIED_2000) == 0 && classId == CLASS_CATALOG;
        copied =
            catalogKeepsOwn ? FLAG_COPIED_8000 : FLAG_COPIED_8000 | FLAG_COPIED_2000 | FLAG_DEFERRED_DATA;
    }
    record->SetFlags(containerFlags & copied);
    _objects[index].Assign(record);
    if (HoldsCatalogClass(classId))
        _holdsCatalogs = 1;
    if (record->HasAnyFlag(ARCHIVE_MODE_BIT) && IsStoredSeparately(descriptor))
        LocateStoredEntry(record, classId, instanceId, language);
}

COM_INSTANCE* DATA_CONTAINER::MakeClone(COM_CLASS_DESCRIPTOR* descriptor, i32 classId, i32 instanceId)
{
    COM_INSTANCE* clone = descriptor->NewInstance(nullptr, false);
    if (clone == nullptr)
        return nullptr;
    SetOwner(clone, _instance);
    clone->SetFlags(FLAG_CLONE);
    clone->ClearFlags(COM_INSTANCE::FLAG_CHUNKS_READ | COM_INSTANCE::FLAG_READY |
                      COM_INSTANCE::FLAG_OBJECT_KEPT);
    clone->SetDatabase(GetDatabase());
    clone->ClearFlags(DATABASE_MODE_BITS);
    clone->SetFlags(COM_INSTANCE::FLAG_MEMORY_DATABASE);
    COM_ID_HANDLE entry;
    entry._ids._classId = static_cast<u32>(classId);
    entry._ids._instanceId = static_cast<u32>(instanceId);
    entry._handle.Assign(clone);
    _cloneMap.PushBack(static_cast<COM_ID_HANDLE&&>(entry));
    return clone;
}

COM_INSTANCE* DATA_CONTAINER::FindOrMakeEntry(COM_CLASS_DESCRIPTOR* descriptor, i32 classId, i32 instanceId,
                                              bool version3)
{
    COM_DATABASE* database = GetDatabase();
    if (descriptor->HasInstances())
    {
        if (COM_INSTANCE* found = descriptor->FindInstance(instanceId))
        {
            if (found->HasAnyFlag(FLAG_KEEP_RECORD))
                return found;
            if (version3)
                found->SetFlags(COM_INSTANCE::FLAG_CONTAINER_MEMBER);
            if (found->IsResident())
                SetOwner(found, _instance);
            return found;
        }
    }
    COM_INSTANCE* record = nullptr;
    const DATA_CONTAINER_HOOKS& hooks = s_containerHooks;
    if (version3 && classId == CLASS_CATALOG && hooks._shaderWarmUpRunning != nullptr &&
        hooks._shaderWarmUpRunning())
        record = descriptor->NewInstance(nullptr, false);
    else if (IsStoredSeparately(descriptor) && database != nullptr)
        record = database->GetOrCreateInstance(classId, instanceId);
    else
    {
        record = CreateResidentInstance(database, classId, instanceId);
        if (record != nullptr && descriptor->HasInstances())
            descriptor->AddInstance(record);
        if (record != nullptr)
            SetOwner(record, _instance);
    }
    if (record == nullptr)
        return nullptr;
    record->SetDatabase(database);
    record->SetFlags(COM_INSTANCE::FLAG_CONTAINER_MEMBER);
    return record;
}

void DATA_CONTAINER::LocateStoredEntry(COM_INSTANCE* record, i32 classId, i32 instanceId, u8 language)
{
    if (classId == CLASS_FLOW_DIALOG && !LanguageIsWanted(language, GetDatabase()))
        return;
    COM_SERVICE* service = COM_SERVICE::Get();
    COM_LOCATION location;
    if (service == nullptr || !service->FindLocation(classId, instanceId, location) ||
        location._database == nullptr)
        return;
    record->SetDatabase(location._database);
    COM_SERVICE::ApplyLocation(record, location);
    if (COM_STORED_INSTANCE* stored = record->AsStored())
        stored->SetSourceName(location._database->GetName());
}

// ---------------------------------------------------------------------------------------------
// Writing "DC_INFO " version 3

void DATA_CONTAINER::WriteInfoV3(STREAM& stream, COMMUNICATOR* object, const COM_CHUNK_HANDLER*)
{
    DATA_CONTAINER* container = static_cast<DATA_CONTAINER*>(object);
    const bool fromBuildList = container->_objectCount == 0;
    const u32 count = fromBuildList ? container->_buildList.GetCount() : container->_objectCount;
    stream.WriteU32(container->_infoWord);
    stream.WriteU32(count);
    COM_SERVICE* service = COM_SERVICE::Get();
    for (u32 i = 0; i < count; ++i)
    {
        const COM_HANDLE& handle = fromBuildList ? container->_buildList[i] : container->_objects[i];
        const i32 classId = handle.IsEmpty() ? 0 : handle->GetClassId();
        const i32 instanceId = handle.IsEmpty() ? 0 : handle->GetInstanceId();
        stream.WriteU32(static_cast<u32>(classId)).WriteU32(static_cast<u32>(instanceId));
        if (classId == CLASS_FLOW_DIALOG)
        {
            const u8 language = service != nullptr
                                    ? LanguageOfName(service->GetInstanceName(classId, instanceId))
                                    : NO_LANGUAGE;
            stream.WriteU8(language);
        }
    }
}
} // namespace KMT

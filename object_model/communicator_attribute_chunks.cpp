// Attribute chunks of communicators: declared properties as {name, typed record} entries in the
// generic chunk formats 1 to 3 and in the keyed form, and the attribute values of an object.
#include "object_model/communicator.h"

#include "object_model/class_registry.h"
#include "object_model/com_attribute_data.h"
#include "object_model/com_attribute_data_io.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/com_declarations.h"
#include "object_model/com_handle.h"

#include "core/chunk_stream.h"
#include "core/mem.h"
#include "core/stream.h"

#include <cstdint>

namespace KMT
{
namespace
{
// Every entry of every format holds at least a word and a text length.
constexpr u32 MINIMUM_ENTRY_SIZE = 8;

bool IsReference(const COM_CLASS_DESCRIPTOR* type)
{
    return type != nullptr && type->HasInstances();
}

STRING EntryKey(const char* name, i32 entry)
{
    return STRING::FromFormat("%s_%d", name, entry);
}

STRING EntrySuffix(i32 entry)
{
    return STRING::FromFormat("_%d", entry);
}

u32 SavedPropertyCount(const COM_CLASS_DESCRIPTOR* cls)
{
    u32 count = 0;
    for (const COM_PROPERTY* property : cls->GetProperties())
        count += COMMUNICATOR::IsSavedProperty(property) ? 1 : 0;
    return count;
}

// A count of entries that the bytes left cannot hold is corrupt.
bool ReadEntryCount(CHUNK_STREAM& stream, u32& count)
{
    return ReadAttributeWord(stream, count) && count <= stream.GetRemaining() / MINIMUM_ENTRY_SIZE;
}

bool TakesAttributeValue(const COM_CLASS_DESCRIPTOR* cls, const COM_PROPERTY* property)
{
    const bool dynamic = (cls->GetFormFlags() & COM_CLASS_DESCRIPTOR::FORM_DYNAMIC) != 0;
    return !dynamic || (property->_flags & COM_PROPERTY::FLAG_DYNAMIC_ATTRIBUTE) != 0;
}

void* ValueStorage(COM_ATTRIBUTE_DATA* record)
{
    return record->GetKind() == ADK_VALUE ? static_cast<COM_ATTRIBUTE_VALUE_DATA*>(record)->GetStorage()
                                          : nullptr;
}
} // namespace

COM_ATTRIBUTE_DATA* COMMUNICATOR::CreatePropertyRecord(const COM_PROPERTY* property) const
{
    COM_ATTRIBUTE_DATA_FACTORY* factory = AttributeDataFactoryOf(_class);
    if (factory == nullptr || property->_type == nullptr)
        return nullptr;
    u32 kind = ADK_VALUE;
    if (IsReference(property->_type))
        kind = property->_referenceFlag == 1 ? ADK_EMBEDDED_INSTANCE : ADK_HANDLE;
    COM_ATTRIBUTE_DATA* record = factory->Create(kind, GetDatabase());
    if (record != nullptr)
        record->SetType(property->_type);
    return record;
}

// ---------------------------------------------------------------------------------------------
// Entries.

bool COMMUNICATOR::GetAttributeData(const COM_PROPERTY* property, COM_ATTRIBUTE_DATA* record)
{
    if (record == nullptr || record->GetType() != property->_type)
        return false;
    if (IsReference(property->_type))
    {
        COM_HANDLE handle;
        GetPropertyValue(this, property, &handle);
        record->SetValue(&handle);
        return true;
    }
    void* storage = ValueStorage(record);
    return storage != nullptr && GetPropertyValue(this, property, storage);
}

bool COMMUNICATOR::SetAttributeFromData(const COM_PROPERTY* property, COM_ATTRIBUTE_DATA* record)
{
    if (record == nullptr || record->GetType() != property->_type)
        return false;
    if (IsReference(property->_type))
    {
        COM_HANDLE handle;
        record->GetValue(&handle);
        return SetPropertyValue(this, property, &handle);
    }
    const void* storage = ValueStorage(record);
    return storage != nullptr && SetPropertyValue(this, property, storage);
}

bool COMMUNICATOR::WriteNamedAttribute(STREAM& stream, const char* name, COM_ATTRIBUTE_DATA* record)
{
    WriteAttributeText(stream, STRING(name));
    stream.WriteU32(record->GetKind());
    return record->WriteBinary(stream);
}

bool COMMUNICATOR::WriteDeclaredAttribute(STREAM& stream, const COM_PROPERTY* property)
{
    COM_ATTRIBUTE_DATA* record = CreatePropertyRecord(property);
    if (record == nullptr)
        return false;
    GetAttributeData(property, record);
    const bool written = WriteNamedAttribute(stream, property->GetName(), record);
    COM_ATTRIBUTE_DATA::Destroy(record);
    return written;
}

bool COMMUNICATOR::ReadNamedAttribute(CHUNK_STREAM& stream)
{
    STRING name;
    u32 kind = 0;
    if (!ReadAttributeText(stream, name) || !ReadAttributeWord(stream, kind))
        return false;
    COM_ATTRIBUTE_DATA_FACTORY* factory = AttributeDataFactoryOf(_class);
    COM_ATTRIBUTE_DATA* record = factory ? factory->Create(kind, GetDatabase()) : nullptr;
    if (record == nullptr)
        return false;
    bool taken = false;
    if (record->ReadBinary(stream))
    {
        const COM_PROPERTY* property = _class ? _class->FindProperty(name.GetData()) : nullptr;
        taken = property != nullptr && SetAttributeFromData(property, record);
    }
    COM_ATTRIBUTE_DATA::Destroy(record);
    return taken;
}

bool COMMUNICATOR::ReadAttributeChunkEntry(CHUNK_STREAM& stream, COM_CLASS_DESCRIPTOR* type,
                                           const COM_PROPERTY* property)
{
    const bool matches = property != nullptr && property->_type == type;
    COM_ATTRIBUTE_DATA_FACTORY* factory = AttributeDataFactoryOf(_class);
    if (factory == nullptr)
        return false;
    COM_ATTRIBUTE_DATA* record = nullptr;
    if (IsReference(type))
    {
        u8 none = 0;
        if (!stream.Fits(1))
            return false;
        stream.ReadByte(none);
        if (none == 1)
        {
            if (property != nullptr)
            {
                const COM_HANDLE empty;
                SetPropertyValue(this, property, &empty);
            }
            return true;
        }
        u32 kind = 0;
        if (!ReadAttributeWord(stream, kind))
            return false;
        record = factory->Create(kind, GetDatabase());
    }
    else
        record = factory->Create(ADK_VALUE, GetDatabase());
    if (record == nullptr)
        return false;
    record->SetType(type);
    const bool read = record->ReadBinaryBody(stream);
    if (read && matches)
        SetAttributeFromData(property, record);
    COM_ATTRIBUTE_DATA::Destroy(record);
    return read;
}

// ---------------------------------------------------------------------------------------------
// Chunk functions.

void COMMUNICATOR::WriteAttributeChunk(STREAM& stream, COMMUNICATOR* object, const COM_CHUNK_HANDLER*)
{
    const COM_CLASS_DESCRIPTOR* cls = object ? object->GetClass() : nullptr;
    if (cls == nullptr)
    {
        stream.WriteU32(0);
        return;
    }
    stream.WriteU32(SavedPropertyCount(cls));
    for (const COM_PROPERTY* property : cls->GetProperties())
    {
        if (IsSavedProperty(property) && !object->WriteDeclaredAttribute(stream, property))
            return;
    }
}

bool COMMUNICATOR::ReadAttributeChunk3(CHUNK_STREAM& stream, COMMUNICATOR* object)
{
    u32 count = 0;
    if (object == nullptr || !ReadEntryCount(stream, count))
        return false;
    object->BeginAttributeRestore();
    bool ok = true;
    for (u32 i = 0; i < count; ++i)
    {
        // A dropped entry goes on with the next; running out of bytes is a corrupt chunk.
        if (stream.GetRemaining() < MINIMUM_ENTRY_SIZE)
        {
            ok = false;
            break;
        }
        object->ReadNamedAttribute(stream);
    }
    object->EndAttributeRestore();
    return ok;
}

bool COMMUNICATOR::ReadAttributeChunk2(CHUNK_STREAM& stream, COMMUNICATOR* object)
{
    u32 count = 0;
    if (object == nullptr || !ReadEntryCount(stream, count))
        return false;
    object->BeginAttributeRestore();
    bool ok = true;
    for (u32 i = 0; i < count && ok; ++i)
    {
        u32 typeId = 0;
        STRING name;
        if (!ReadAttributeWord(stream, typeId))
        {
            ok = false;
            break;
        }
        // A class that no longer exists ends the chunk: its value's form is unknown.
        COM_CLASS_DESCRIPTOR* type = GetRegisteredClassDescriptor(static_cast<i32>(typeId));
        if (type == nullptr)
            break;
        if (!ReadAttributeText(stream, name))
        {
            ok = false;
            break;
        }
        const COM_PROPERTY* property = name.IsEmpty() || object->GetClass() == nullptr
                                           ? nullptr
                                           : object->GetClass()->FindProperty(name.GetData());
        ok = object->ReadAttributeChunkEntry(stream, type, property);
    }
    object->EndAttributeRestore();
    return ok;
}

bool COMMUNICATOR::ReadAttributeChunk1(CHUNK_STREAM& stream, COMMUNICATOR* object)
{
    u32 count = 0;
    if (object == nullptr || !ReadEntryCount(stream, count))
        return false;
    COM_ATTRIBUTE_DATA_FACTORY* factory = AttributeDataFactoryOf(object->GetClass());
    if (factory == nullptr)
        return false;
    for (u32 i = 0; i < count; ++i)
    {
        u32 typeId = 0;
        STRING name;
        if (!ReadAttributeWord(stream, typeId))
            return false;
        COM_CLASS_DESCRIPTOR* type = GetRegisteredClassDescriptor(static_cast<i32>(typeId));
        if (type == nullptr)
            return true;
        if (!ReadAttributeText(stream, name))
            return false;
        const COM_PROPERTY* property =
            object->GetClass() ? object->GetClass()->FindProperty(name.GetData()) : nullptr;
        if (property != nullptr && property->_type != type)
            property = nullptr;
        u32 kind = ADK_VALUE;
        if (IsReference(type))
        {
            u8 none = 0;
            u8 embedded = 0;
            if (!stream.Fits(1))
                return false;
            stream.ReadByte(none);
            if (none == 1)
            {
                if (property != nullptr)
                {
                    const COM_HANDLE empty;
                    SetPropertyValue(object, property, &empty);
                }
                continue;
            }
            if (!stream.Fits(1))
                return false;
            stream.ReadByte(embedded);
            kind = embedded == 1 ? ADK_EMBEDDED_INSTANCE : ADK_INSTANCE_ID;
        }
        COM_ATTRIBUTE_DATA* record = factory->Create(kind, object->GetDatabase());
        record->SetType(type);
        const bool read = record->ReadBinaryBody(stream);
        if (read && property != nullptr)
            object->SetAttributeFromData(property, record);
        COM_ATTRIBUTE_DATA::Destroy(record);
        if (!read)
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Keyed attributes.

bool COMMUNICATOR::WriteKeyedAttributes(KEYED_VALUE_STORE& store, const STRING& path)
{
    const u32 count = _class ? SavedPropertyCount(_class) : 0;
    store.WriteInt(path, STRING("COM_VERSION"), GetKeyedFormatVersion());
    store.WriteInt(path, STRING("COM_NBR_ATTRIBS"), static_cast<i32>(count));
    if (count == 0)
        return true;
    i32 entry = 0;
    for (const COM_PROPERTY* property : _class->GetProperties())
    {
        if (IsSavedProperty(property))
            WriteKeyedDeclaredAttribute(store, path, property, entry++);
    }
    return true;
}

bool COMMUNICATOR::WriteKeyedDeclaredAttribute(KEYED_VALUE_STORE& store, const STRING& path,
                                               const COM_PROPERTY* property, i32 entry)
{
    COM_ATTRIBUTE_DATA* record = CreatePropertyRecord(property);
    if (record == nullptr)
        return false;
    GetAttributeData(property, record);
    const bool written = WriteKeyedAttribute(store, path, property->GetName(), record, entry);
    COM_ATTRIBUTE_DATA::Destroy(record);
    return written;
}

bool COMMUNICATOR::WriteKeyedAttribute(KEYED_VALUE_STORE& store, const STRING& path, const char* name,
                                       COM_ATTRIBUTE_DATA* record, i32 entry)
{
    store.WriteString(path, EntryKey("COM_ATT_NAME", entry), STRING(name));
    store.WriteInt(path, EntryKey("COM_ATT_DATA_TYPE", entry), static_cast<i32>(record->GetKind()));
    return record->WriteKeyed(store, path, EntrySuffix(entry));
}

bool COMMUNICATOR::ReadKeyedAttributes(KEYED_VALUE_STORE& store, const STRING& path, i32 version)
{
    if (version == -1)
        version = store.ReadInt(path, STRING("COM_VERSION"), 0);
    if (version == 0)
        return ReadKeyedAttributes0(store, path);
    if (version == 1)
        return ReadKeyedAttributes1(store, path);
    return false;
}

bool COMMUNICATOR::ReadKeyedAttributes1(KEYED_VALUE_STORE& store, const STRING& path)
{
    if (_class == nullptr || _class->GetProperties().IsEmpty())
        return true;
    BeginAttributeRestore();
    const i32 count = store.ReadInt(path, STRING("COM_NBR_ATTRIBS"), 0);
    // Entries are numbered densely: the first without a name ends a count that was stored wrong.
    for (i32 e = 0; e < count && store.Has(path, EntryKey("COM_ATT_NAME", e)); ++e)
        ReadKeyedAttribute1(store, path, e);
    EndAttributeRestore();
    return true;
}

bool COMMUNICATOR::ReadKeyedAttribute1(KEYED_VALUE_STORE& store, const STRING& path, i32 entry)
{
    const STRING name = store.ReadString(path, EntryKey("COM_ATT_NAME", entry), STRING());
    const COM_PROPERTY* property = _class ? _class->FindProperty(name.GetData()) : nullptr;
    if (property == nullptr)
        return false;
    const i32 kind = store.ReadInt(path, EntryKey("COM_ATT_DATA_TYPE", entry), -1);
    COM_ATTRIBUTE_DATA_FACTORY* factory = AttributeDataFactoryOf(_class);
    COM_ATTRIBUTE_DATA* record = factory ? factory->Create(static_cast<u32>(kind), GetDatabase()) : nullptr;
    if (record == nullptr)
        return false;
    record->SetType(property->_type);
    const bool read =
        record->ReadKeyed(store, path, EntrySuffix(entry)) && SetAttributeFromData(property, record);
    COM_ATTRIBUTE_DATA::Destroy(record);
    return read;
}

bool COMMUNICATOR::ReadKeyedAttributes0(KEYED_VALUE_STORE& store, const STRING& path)
{
    if (_class == nullptr || _class->GetProperties().IsEmpty())
        return true;
    BeginAttributeRestore();
    const i32 count = store.ReadInt(path, STRING("COM_NBR_ATTRIBS"), 0);
    for (i32 e = 0; e < count; ++e)
    {
        const STRING typeKey = EntryKey("COM_ATT_TYPE", e);
        const STRING nameKey = EntryKey("COM_ATT_NAME", e);
        if (!store.Has(path, typeKey) || !store.Has(path, nameKey))
            break;
        const COM_PROPERTY* property =
            _class->FindProperty(store.ReadString(path, nameKey, STRING()).GetData());
        if (property != nullptr && property->_type != nullptr &&
            property->_type->GetClassId() == store.ReadInt(path, typeKey, -1))
            ReadKeyedAttribute0(store, path, property, e);
    }
    EndAttributeRestore();
    return true;
}

bool COMMUNICATOR::ReadKeyedAttribute0(KEYED_VALUE_STORE& store, const STRING& path,
                                       const COM_PROPERTY* property, i32 entry)
{
    COM_ATTRIBUTE_DATA_FACTORY* factory = AttributeDataFactoryOf(_class);
    if (factory == nullptr)
        return false;
    const STRING dataKey = EntryKey("COM_ATT_DATA", entry);
    if (IsReference(property->_type))
    {
        if (store.ReadBool(path, EntryKey("COM_ATT_EXIST", entry), false))
        {
            const STRING dynamicKey = EntryKey("COM_ATT_DYNAMIC", entry);
            i32 kind;
            if (store.Has(path, dynamicKey))
                kind = store.ReadBool(path, dynamicKey, false) ? ADK_EMBEDDED_INSTANCE : ADK_INSTANCE_ID;
            else
                kind = store.ReadInt(path, EntryKey("COM_ATT_DATA_TYPE", entry), -1);
            if (store.Has(path, dataKey))
            {
                COM_ATTRIBUTE_DATA* record = factory->Create(static_cast<u32>(kind), GetDatabase());
                if (record == nullptr)
                    return false;
                record->SetType(property->_type);
                record->ReadKeyedText(store, path, dataKey);
                COM_HANDLE handle;
                record->GetValue(&handle);
                COM_ATTRIBUTE_DATA::Destroy(record);
                return SetPropertyValue(this, property, &handle);
            }
        }
        const COM_HANDLE empty;
        return SetPropertyValue(this, property, &empty);
    }
    if (!store.Has(path, dataKey))
        return false;
    COM_ATTRIBUTE_DATA* record = factory->Create(ADK_VALUE, GetDatabase());
    record->SetType(property->_type);
    record->ReadKeyedText(store, path, dataKey);
    const bool set = SetAttributeFromData(property, record);
    COM_ATTRIBUTE_DATA::Destroy(record);
    return set;
}

// ---------------------------------------------------------------------------------------------
// Attribute values.

void COMMUNICATOR::BuildAttributeValues(COM_CLASS_DESCRIPTOR* cls)
{
    if (cls == nullptr || _attributeValues != nullptr)
        return;
    u32 count = 0;
    for (const COM_PROPERTY* property : cls->GetProperties())
        count += TakesAttributeValue(cls, property) ? 1 : 0;
    if (count == 0)
        return;
    // The count goes in front of the records, so freeing needs no class (a proxy's records follow
    // its target class, not its own).
    void** block = static_cast<void**>(MEM::Allocate((count + 1) * sizeof(void*)));
    if (block == nullptr)
        return;
    block[0] = reinterpret_cast<void*>(static_cast<uintptr_t>(count));
    _attributeValues = reinterpret_cast<COM_ATTRIBUTE_DATA**>(block + 1);
    COM_ATTRIBUTE_DATA_FACTORY* factory = AttributeDataFactoryOf(cls);
    const bool dynamic = (cls->GetFormFlags() & COM_CLASS_DESCRIPTOR::FORM_DYNAMIC) != 0;
    u32 i = 0;
    for (const COM_PROPERTY* property : cls->GetProperties())
    {
        if (!TakesAttributeValue(cls, property))
            continue;
        const bool reference = IsReference(property->_type);
        COM_ATTRIBUTE_DATA* record =
            factory ? factory->Create(reference ? ADK_HANDLE : ADK_VALUE, GetDatabase()) : nullptr;
        if (record != nullptr)
            record->SetType(property->_type);
        if (record != nullptr && dynamic && reference && property->_storageKind != 6 &&
            !property->_type->IsAbstract())
        {
            const COM_HANDLE made(property->_type->NewInstance(nullptr, true));
            record->SetValue(&made);
        }
        _attributeValues[i++] = record;
    }
}

void COMMUNICATOR::FreeAttributeValues(COM_CLASS_DESCRIPTOR* cls)
{
    (void)cls;
    if (_attributeValues == nullptr)
        return;
    void** block = reinterpret_cast<void**>(_attributeValues) - 1;
    const u32 count = static_cast<u32>(reinterpret_cast<uintptr_t>(block[0]));
    for (u32 i = 0; i < count; ++i)
        COM_ATTRIBUTE_DATA::Destroy(_attributeValues[i]);
    MEM::Free(block);
    _attributeValues = nullptr;
}

u32 COMMUNICATOR::GetAttributeValueCount() const
{
    if (_attributeValues == nullptr)
        return 0;
    return static_cast<u32>(reinterpret_cast<uintptr_t>(reinterpret_cast<void**>(_attributeValues)[-1]));
}

COM_ATTRIBUTE_DATA* COMMUNICATOR::GetAttributeValue(u32 index) const
{
    return index < GetAttributeValueCount() ? _attributeValues[index] : nullptr;
}
} // namespace KMT

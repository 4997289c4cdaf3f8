// Attribute data records: the base, the factory, value records and instance-id records.
#include "object_model/com_attribute_data.h"

#include "object_model/class_ids.h"
#include "object_model/class_registry.h"
#include "object_model/com_attribute_data_io.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/com_instance.h"
#include "object_model/com_service.h"

#include "core/chunk_stream.h"
#include "core/mem.h"
#include "core/stream.h"

#include <cstring>

namespace KMT
{
// ---------------------------------------------------------------------------------------------
// Stored-form helpers shared by the record kinds.

bool ReadAttributeWord(CHUNK_STREAM& stream, u32& out)
{
    if (!stream.Fits(4))
        return false;
    stream.ReadU32(out);
    return true;
}

bool ReadAttributeText(CHUNK_STREAM& stream, STRING& out)
{
    u32 n = 0;
    if (!ReadAttributeWord(stream, n) || n > stream.GetRemaining() || n > 0x7FFFFFFFu)
        return false;
    out.Release();
    if (n == 0)
        return true;
    out.SetLength(static_cast<i32>(n));
    stream.Read(out.RawData(), n);
    return true;
}

void WriteAttributeText(STREAM& stream, const STRING& text)
{
    stream.WriteU32(static_cast<u32>(text.GetLength()));
    if (text.GetLength() != 0)
        stream.WriteRaw(text.GetData(), static_cast<u32>(text.GetLength()));
}

bool HasAttributeData(const CHUNK_STREAM& stream)
{
    return stream.GetTotal() != 0;
}

STRING KeyOf(const char* name, const STRING& suffix)
{
    return STRING::ConcatToCString(name, suffix);
}

// ---------------------------------------------------------------------------------------------

void COM_ATTRIBUTE_DATA::Assign(const COM_ATTRIBUTE_DATA& source)
{
    if (!source.IsSet())
    {
        if (IsSet())
            Clear();
        return;
    }
    if (IsSet() && _type == source._type)
        return;
    if (IsSet())
        Clear();
    SetType(source._type);
}

bool COM_ATTRIBUTE_DATA::Equals(const COM_ATTRIBUTE_DATA& other) const
{
    return GetKind() == other.GetKind() && IsSet() == other.IsSet() && _type == other._type;
}

void COM_ATTRIBUTE_DATA::Destroy(COM_ATTRIBUTE_DATA* record)
{
    if (record == nullptr)
        return;
    if (record->IsSet())
        record->Clear();
    delete record;
}

bool COM_ATTRIBUTE_DATA::ApplyTypeId(i32 classId)
{
    if (IsSet() && _type->GetClassId() == classId)
        return true;
    if (IsSet())
        Clear();
    COM_CLASS_DESCRIPTOR* type = GetRegisteredClassDescriptor(classId);
    if (type == nullptr)
        return false;
    SetType(type);
    return true;
}

bool COM_ATTRIBUTE_DATA::ReadTypeWord(CHUNK_STREAM& stream)
{
    u32 classId = 0;
    return ReadAttributeWord(stream, classId) && ApplyTypeId(static_cast<i32>(classId));
}

void COM_ATTRIBUTE_DATA::WriteKeyedHeader(KEYED_VALUE_STORE& store, const STRING& path,
                                          const STRING& suffix) const
{
    store.WriteInt(path, KeyOf("CAD_VERSION", suffix), static_cast<i32>(GetFormatVersion()));
    store.WriteInt(path, KeyOf("CAD_TYPE", suffix), _type ? _type->GetClassId() : -1);
}

i32 COM_ATTRIBUTE_DATA::ReadKeyedVersion(KEYED_VALUE_STORE& store, const STRING& path,
                                         const STRING& suffix) const
{
    return store.ReadInt(path, KeyOf("CAD_VERSION", suffix), 0);
}

bool COM_ATTRIBUTE_DATA::ReadKeyedType(KEYED_VALUE_STORE& store, const STRING& path, const STRING& suffix)
{
    return ApplyTypeId(store.ReadInt(path, KeyOf("CAD_TYPE", suffix), -1));
}

bool GuardedWrite(KEYED_VALUE_STORE& store, const STRING& path, const STRING& suffix)
{
    return store.Open(path, suffix) && !store.IsReadOnly();
}

bool GuardedRead(KEYED_VALUE_STORE& store, const STRING& path, const STRING& suffix)
{
    return store.Open(path, suffix);
}

// ---------------------------------------------------------------------------------------------
// Factory.

COM_ATTRIBUTE_DATA* COM_ATTRIBUTE_DATA_FACTORY::Create(u32 kind, COM_DATABASE* database)
{
    switch (kind)
    {
    case ADK_VALUE:
        return new COM_ATTRIBUTE_VALUE_DATA();
    case ADK_INSTANCE_ID:
        return new COM_ATTRIBUTE_ID_DATA();
    case ADK_EMBEDDED_INSTANCE:
        return new COM_ATTRIBUTE_EMBEDDED_DATA(database);
    case ADK_HANDLE:
        return new COM_ATTRIBUTE_HANDLE_DATA(database);
    default:
        return nullptr;
    }
}

void COM_ATTRIBUTE_DATA_FACTORY::EnsureInstanceRecord(COM_ATTRIBUTE_DATA*& slot, COM_CLASS_DESCRIPTOR* type,
                                                      bool byId, COM_DATABASE* database)
{
    const u32 wanted = byId ? ADK_INSTANCE_ID : ADK_EMBEDDED_INSTANCE;
    if (slot != nullptr && slot->GetKind() != wanted)
    {
        COM_ATTRIBUTE_DATA::Destroy(slot);
        slot = nullptr;
    }
    if (slot != nullptr)
    {
        if (!byId)
            static_cast<COM_ATTRIBUTE_EMBEDDED_DATA*>(slot)->SetDatabase(database);
        return;
    }
    slot = Create(wanted, database);
    if (slot != nullptr)
        slot->SetType(type);
}

COM_ATTRIBUTE_DATA_FACTORY* AttributeDataFactoryOf(const COM_CLASS_DESCRIPTOR* type)
{
    if (type != nullptr)
        return type->GetAttributeDataFactory();
    COM_CLASS_DESCRIPTOR* root = GetRegisteredClassDescriptor(CLASS_COMMUNICATOR);
    return root ? root->GetAttributeDataFactory() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Value records.

bool COM_ATTRIBUTE_VALUE_DATA::HoldsPointers(i32 classId)
{
    return classId == CLASS_KPF_COM_CLASS || classId == CLASS_SCRIPTABLE_OBJECT ||
           classId == CLASS_GAME_OBJECT_3D_TARGET || classId == CLASS_GAME_OBJECT_VARIABLE;
}

COM_ATTRIBUTE_VALUE_DATA::~COM_ATTRIBUTE_VALUE_DATA()
{
    // Holders clear records before deleting them; this only guards the storage.
    if (_held)
        COM_ATTRIBUTE_VALUE_DATA::Clear();
}

void COM_ATTRIBUTE_VALUE_DATA::SetType(COM_CLASS_DESCRIPTOR* type)
{
    _type = type;
    if (type == nullptr)
        return;
    const i32 size = type->GetInstanceSize();
    _size = size > 0 ? static_cast<u32>(size) : 1u;
    _storage = MEM::AllocateAligned(16, _size);
    _held = _storage != nullptr;
    if (_storage == nullptr)
    {
        _size = 0;
        return;
    }
    std::memset(_storage, 0, _size);
    type->CallMethod(METHOD_CONSTRUCTOR, _storage, nullptr, nullptr);
}

void COM_ATTRIBUTE_VALUE_DATA::Clear()
{
    if (_held && _storage != nullptr)
    {
        if (_type != nullptr)
            _type->CallMethod(METHOD_DESTRUCTOR, _storage, nullptr, nullptr);
        MEM::FreeAligned(_storage);
    }
    _type = nullptr;
    _storage = nullptr;
    _size = 0;
    _held = false;
}

void COM_ATTRIBUTE_VALUE_DATA::CopyInto(void* to, const void* from) const
{
    if (_type == nullptr || to == nullptr || from == nullptr || to == from)
        return;
    // The scalar classes' "Copy" takes its source second, the value types' third: both get it.
    if (_type->GetMethodNative(METHOD_COPY) != nullptr)
        _type->CallMethod(METHOD_COPY, to, const_cast<void*>(from), const_cast<void*>(from));
    else if (!HoldsPointers(_type->GetClassId()))
        std::memcpy(to, from, _size);
}

void COM_ATTRIBUTE_VALUE_DATA::Assign(const COM_ATTRIBUTE_DATA& source)
{
    COM_ATTRIBUTE_DATA::Assign(source);
    if (source.IsSet() && source.GetKind() == ADK_VALUE)
        CopyInto(_storage, static_cast<const COM_ATTRIBUTE_VALUE_DATA&>(source)._storage);
}

COM_ATTRIBUTE_DATA* COM_ATTRIBUTE_VALUE_DATA::Clone() const
{
    COM_ATTRIBUTE_VALUE_DATA* copy = new COM_ATTRIBUTE_VALUE_DATA();
    copy->Assign(*this);
    return copy;
}

void COM_ATTRIBUTE_VALUE_DATA::SetValue(const void* value)
{
    CopyInto(_storage, value);
}

void COM_ATTRIBUTE_VALUE_DATA::GetValue(void* out) const
{
    CopyInto(out, _storage);
}

STRING COM_ATTRIBUTE_VALUE_DATA::GetText() const
{
    STRING text;
    if (_type == nullptr || _storage == nullptr)
        return text;
    if (_type->GetClassId() == CLASS_STRING)
        text = *static_cast<const STRING*>(_storage);
    else
        _type->CallMethod(METHOD_GET_STRING_VALUE, _storage, &text, nullptr);
    return text;
}

void COM_ATTRIBUTE_VALUE_DATA::SetText(const STRING& text)
{
    if (_type == nullptr || _storage == nullptr)
        return;
    if ((_type->GetStateFlags() & COM_CLASS_DESCRIPTOR::STATE_VALUE_OBJECT) != 0)
    {
        // The value types' parse takes a done flag and the characters.
        bool done = false;
        const char* chars = text.GetData();
        _type->CallMethod(METHOD_SET_STRING_VALUE, _storage, &done, &chars);
        return;
    }
    if (_type->GetClassId() != CLASS_STRING)
    {
        _type->CallMethod(METHOD_SET_STRING_VALUE, _storage, const_cast<STRING*>(&text), nullptr);
        return;
    }
    // Both the bare form and the class's quoted text form read back as the same value.
    const i32 n = text.GetLength();
    if (n >= 2 && text[0] == '"' && text[n - 1] == '"')
        *static_cast<STRING*>(_storage) = text.Mid(1, n - 2);
    else
        *static_cast<STRING*>(_storage) = text;
}

bool COM_ATTRIBUTE_VALUE_DATA::WriteBinary(STREAM& stream)
{
    const i32 classId = _type ? _type->GetClassId() : -1;
    stream.WriteU32(1);
    stream.WriteU32(static_cast<u32>(classId));
    if (!stream.IsOpen())
        return false;
    if (classId == CLASS_STRING)
    {
        WriteAttributeText(stream, GetText());
        return true;
    }
    const u32 size = HoldsPointers(classId) || _storage == nullptr ? 0 : _size;
    stream.WriteU32(size);
    if (size != 0)
        stream.WriteRaw(_storage, size);
    return true;
}

bool COM_ATTRIBUTE_VALUE_DATA::ReadBinary(CHUNK_STREAM& stream)
{
    if (!HasAttributeData(stream))
        return false;
    u32 version = 0;
    if (!ReadAttributeWord(stream, version) || version != 1 || !ReadTypeWord(stream))
        return false;
    return ReadBinaryBody(stream);
}

bool COM_ATTRIBUTE_VALUE_DATA::ReadBinaryBody(CHUNK_STREAM& stream)
{
    if (_type == nullptr || _storage == nullptr)
        return false;
    if (_type->GetClassId() == CLASS_STRING)
    {
        STRING text;
        if (!ReadAttributeText(stream, text))
            return false;
        SetText(text);
        return true;
    }
    u32 n = 0;
    if (!ReadAttributeWord(stream, n) || n > stream.GetRemaining())
        return false;
    // Pointer-holding values keep their constructed state; other values take at most their size.
    const u32 taken = HoldsPointers(_type->GetClassId()) ? 0 : (n < _size ? n : _size);
    if (taken != 0)
        stream.Read(_storage, taken);
    stream.Skip(n - taken);
    return true;
}

bool COM_ATTRIBUTE_VALUE_DATA::WriteKeyed(KEYED_VALUE_STORE& store, const STRING& path, const STRING& suffix)
{
    if (!GuardedWrite(store, path, suffix))
        return false;
    WriteKeyedHeader(store, path, suffix);
    return store.WriteString(path, KeyOf("CAD_DATA", suffix), GetText()) == 1;
}

bool COM_ATTRIBUTE_VALUE_DATA::ReadKeyed(KEYED_VALUE_STORE& store, const STRING& path, const STRING& suffix)
{
    if (!GuardedRead(store, path, suffix) || ReadKeyedVersion(store, path, suffix) != 1 ||
        !ReadKeyedType(store, path, suffix))
        return false;
    SetText(store.ReadString(path, KeyOf("CAD_DATA", suffix), STRING()));
    return true;
}

bool COM_ATTRIBUTE_VALUE_DATA::ReadKeyedText(KEYED_VALUE_STORE& store, const STRING& path, const STRING& key)
{
    SetText(store.ReadString(path, key, STRING()));
    return true;
}

bool COM_ATTRIBUTE_VALUE_DATA::Equals(const COM_ATTRIBUTE_DATA& other) const
{
    return COM_ATTRIBUTE_DATA::Equals(other) &&
           EqualsValue(static_cast<const COM_ATTRIBUTE_VALUE_DATA&>(other)._storage);
}

namespace
{
bool FloatsEqual(const void* a, const void* b, u32 count)
{
    float x[4];
    float y[4];
    std::memcpy(x, a, count * 4);
    std::memcpy(y, b, count * 4);
    for (u32 i = 0; i < count; ++i)
    {
        if (!(x[i] == y[i]))
            return false;
    }
    return true;
}

bool AnglesClose(const void* a, const void* b)
{
    float x[3];
    float y[3];
    std::memcpy(x, a, sizeof(x));
    std::memcpy(y, b, sizeof(y));
    for (u32 i = 0; i < 3; ++i)
    {
        const float d = x[i] - y[i];
        if (!(d < 0.00001f && d > -0.00001f))
            return false;
    }
    return true;
}
} // namespace

bool COM_ATTRIBUTE_VALUE_DATA::EqualsValue(const void* value) const
{
    if (value == nullptr || _storage == nullptr)
        return value == nullptr && _storage == nullptr;
    if (_type == nullptr)
        return false;
    switch (_type->GetClassId())
    {
    case CLASS_BOOL:
    case CLASS_CHAR:
        return *static_cast<const u8*>(value) == *static_cast<const u8*>(_storage);
    case CLASS_FLOAT:
        return FloatsEqual(value, _storage, 1);
    case CLASS_INT:
    case CLASS_COLOR:
        return std::memcmp(value, _storage, 4) == 0;
    case CLASS_SHORT:
        return std::memcmp(value, _storage, 2) == 0;
    case CLASS_STRING:
    {
        const STRING& a = *static_cast<const STRING*>(value);
        const STRING& b = *static_cast<const STRING*>(_storage);
        return a.GetLength() == b.GetLength() && std::memcmp(a.GetData(), b.GetData(), a.GetLength()) == 0;
    }
    case CLASS_ANGLE_3D:
        return AnglesClose(value, _storage);
    case CLASS_COLOR_FLOAT:
    case CLASS_QUATERNION:
        return FloatsEqual(value, _storage, 4);
    case CLASS_POINT_2D:
        return FloatsEqual(value, _storage, 2);
    case CLASS_VECTOR:
        return FloatsEqual(value, _storage, 3);
    case CLASS_KPF_COM_CLASS:
        return std::memcmp(static_cast<const u8*>(value) + 8, static_cast<const u8*>(_storage) + 8, 8) == 0;
    case CLASS_SCRIPTABLE_OBJECT:
        return value == _storage;
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Instance id records.

void COM_ATTRIBUTE_ID_DATA::Clear()
{
    _type = nullptr;
    _instanceId = 0;
}

void COM_ATTRIBUTE_ID_DATA::Assign(const COM_ATTRIBUTE_DATA& source)
{
    COM_ATTRIBUTE_DATA::Assign(source);
    if (source.GetKind() == ADK_INSTANCE_ID)
        _instanceId = static_cast<const COM_ATTRIBUTE_ID_DATA&>(source)._instanceId;
}

COM_ATTRIBUTE_DATA* COM_ATTRIBUTE_ID_DATA::Clone() const
{
    COM_ATTRIBUTE_ID_DATA* copy = new COM_ATTRIBUTE_ID_DATA();
    copy->Assign(*this);
    return copy;
}

void COM_ATTRIBUTE_ID_DATA::SetValue(const void* value)
{
    const COM_INSTANCE* record = value ? static_cast<const COM_HANDLE*>(value)->Get() : nullptr;
    if (record == nullptr)
    {
        _instanceId = 0;
        return;
    }
    if (IsSet() && _type->GetClassId() != record->GetClassId())
        Clear();
    if (!IsSet())
        SetType(GetRegisteredClassDescriptor(record->GetClassId()));
    _instanceId = record->GetInstanceId();
}

void COM_ATTRIBUTE_ID_DATA::GetValue(void* out) const
{
    if (out == nullptr)
        return;
    COM_HANDLE found;
    if (_type != nullptr && _instanceId != 0)
        found.SetFromIds(_type->GetClassId(), _instanceId);
    *static_cast<COM_HANDLE*>(out) = found;
}

i32 COM_ATTRIBUTE_ID_DATA::IdOfName(const STRING& name) const
{
    COM_SERVICE* service = COM_SERVICE::Get();
    if (name.IsEmpty() || _type == nullptr || service == nullptr)
        return 0;
    return service->GetInstanceIdByName(_type->GetClassId(), name);
}

bool COM_ATTRIBUTE_ID_DATA::WriteBinary(STREAM& stream)
{
    stream.WriteU32(2);
    stream.WriteU32(static_cast<u32>(_type ? _type->GetClassId() : -1));
    if (!stream.IsOpen())
        return false;
    stream.WriteU32(static_cast<u32>(_instanceId));
    return true;
}

bool COM_ATTRIBUTE_ID_DATA::ReadBinary(CHUNK_STREAM& stream)
{
    if (!HasAttributeData(stream))
        return false;
    u32 version = 0;
    if (!ReadAttributeWord(stream, version) || (version != 1 && version != 2) || !ReadTypeWord(stream))
        return false;
    if (version == 1)
    {
        STRING name;
        if (!ReadAttributeText(stream, name))
            return false;
        _instanceId = IdOfName(name);
        return true;
    }
    u32 id = 0;
    if (!ReadAttributeWord(stream, id))
        return false;
    _instanceId = static_cast<i32>(id);
    return true;
}

bool COM_ATTRIBUTE_ID_DATA::ReadBinaryBody(CHUNK_STREAM& stream)
{
    u32 classId = 0;
    STRING name;
    if (!ReadAttributeWord(stream, classId) || !ReadAttributeText(stream, name))
        return false;
    COM_SERVICE* service = COM_SERVICE::Get();
    _instanceId = name.IsEmpty() || service == nullptr
                      ? 0
                      : service->GetInstanceIdByName(static_cast<i32>(classId), name);
    return true;
}

bool COM_ATTRIBUTE_ID_DATA::WriteKeyed(KEYED_VALUE_STORE& store, const STRING& path, const STRING& suffix)
{
    if (!GuardedWrite(store, path, suffix))
        return false;
    WriteKeyedHeader(store, path, suffix);
    return store.WriteInt(path, KeyOf("CAD_DATA", suffix), _instanceId) == 1;
}

bool COM_ATTRIBUTE_ID_DATA::ReadKeyed(KEYED_VALUE_STORE& store, const STRING& path, const STRING& suffix)
{
    if (!GuardedRead(store, path, suffix))
        return false;
    const i32 version = ReadKeyedVersion(store, path, suffix);
    if ((version != 1 && version != 2) || !ReadKeyedType(store, path, suffix))
        return false;
    if (version == 1)
        _instanceId = IdOfName(store.ReadString(path, KeyOf("CAD_DATA", suffix), STRING()));
    else
        _instanceId = store.ReadInt(path, KeyOf("CAD_DATA", suffix), 0);
    return true;
}

bool COM_ATTRIBUTE_ID_DATA::ReadKeyedText(KEYED_VALUE_STORE& store, const STRING& path, const STRING& key)
{
    _instanceId = IdOfName(store.ReadString(path, key, STRING()));
    return true;
}

bool COM_ATTRIBUTE_ID_DATA::Equals(const COM_ATTRIBUTE_DATA& other) const
{
    return COM_ATTRIBUTE_DATA::Equals(other) &&
           _instanceId == static_cast<const COM_ATTRIBUTE_ID_DATA&>(other)._instanceId;
}

bool COM_ATTRIBUTE_ID_DATA::EqualsValue(const void* value) const
{
    const COM_INSTANCE* record = value ? static_cast<const COM_HANDLE*>(value)->Get() : nullptr;
    return record != nullptr && record->GetInstanceId() == _instanceId;
}
} // namespace KMT

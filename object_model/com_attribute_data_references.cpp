// Attribute records of communicator references: embedded images of unnamed dynamic instances and
// handle records with their inner id or embedded record; the hexadecimal text of images.
#include "object_model/com_attribute_data.h"

#include "object_model/class_registry.h"
#include "object_model/com_attribute_data_io.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/com_database.h"
#include "object_model/com_instance.h"
#include "object_model/communicator.h"

#include "core/chunk_stream.h"
#include "core/endian.h"
#include "core/stream.h"

#include <cstring>

namespace KMT
{
namespace
{
constexpr u32 EMBEDDED_NAME_LENGTH = 12;

// Databases of the archive modes never receive rebuilt or read instances.
COM_DATABASE* UsableDatabase(COM_DATABASE* database)
{
    if (database == nullptr || database->GetMode() == COM_DATABASE::MODE_MAIN ||
        database->GetMode() == COM_DATABASE::MODE_ADDITIONAL)
        return nullptr;
    return database;
}

void WriteNamePart(MEMORY_STREAM& image)
{
    image.WriteU32(EMBEDDED_NAME_LENGTH);
    image.WriteRaw(COM_ATTRIBUTE_DATA::EMBEDDED_NAME, EMBEDDED_NAME_LENGTH);
}

u32 HexDigit(char c)
{
    return c < ':' ? static_cast<u32>(c - '0') : static_cast<u32>(c - 55);
}
} // namespace

STRING EncodeHexText(const u8* bytes, u32 n)
{
    static const char DIGITS[] = "0123456789ABCDEF";
    STRING text;
    if (n == 0)
        return text;
    text.SetLength(static_cast<i32>(n * 2));
    char* out = text.RawData();
    for (u32 i = 0; i < n; ++i)
    {
        out[2 * i] = DIGITS[bytes[i] >> 4];
        out[2 * i + 1] = DIGITS[bytes[i] & 15];
    }
    return text;
}

bool DecodeHexText(const STRING& text, MEMORY_STREAM& out)
{
    const u32 n = static_cast<u32>(text.GetLength());
    if (n % 2 != 0)
        return false;
    for (u32 i = 0; i < n; i += 2)
        out.WriteU8(static_cast<u8>((HexDigit(text[i]) << 4) + HexDigit(text[i + 1])));
    return true;
}

// ---------------------------------------------------------------------------------------------
// Embedded records.

COM_ATTRIBUTE_EMBEDDED_DATA::COM_ATTRIBUTE_EMBEDDED_DATA(COM_DATABASE* database) : _database(database)
{
    _image.SetGrowthStep(IMAGE_GROWTH);
}

void COM_ATTRIBUTE_EMBEDDED_DATA::ResetImage() const
{
    _image.Clear();
    _image.SetGrowthStep(IMAGE_GROWTH);
}

void COM_ATTRIBUTE_EMBEDDED_DATA::Clear()
{
    _type = nullptr;
    ResetImage();
    _instance.Release();
}

void COM_ATTRIBUTE_EMBEDDED_DATA::Assign(const COM_ATTRIBUTE_DATA& source)
{
    COM_ATTRIBUTE_DATA::Assign(source);
    if (source.GetKind() != ADK_EMBEDDED_INSTANCE)
        return;
    const COM_ATTRIBUTE_EMBEDDED_DATA& other = static_cast<const COM_ATTRIBUTE_EMBEDDED_DATA&>(source);
    _database = other._database;
    _instance = other._instance;
    ResetImage();
    if (other._image.GetSize() != 0)
        _image.WriteRaw(other._image.GetBlock(), other._image.GetSize());
}

COM_ATTRIBUTE_DATA* COM_ATTRIBUTE_EMBEDDED_DATA::Clone() const
{
    COM_ATTRIBUTE_EMBEDDED_DATA* copy = new COM_ATTRIBUTE_EMBEDDED_DATA(_database);
    copy->Assign(*this);
    return copy;
}

void COM_ATTRIBUTE_EMBEDDED_DATA::SetValue(const void* value)
{
    const COM_HANDLE* handle = static_cast<const COM_HANDLE*>(value);
    if (handle == nullptr)
        _instance.Release();
    else if (handle->Get() != _instance.Get())
        _instance = *handle;
}

void COM_ATTRIBUTE_EMBEDDED_DATA::GetValue(void* out) const
{
    if (_instance.IsEmpty())
        RebuildInstance();
    if (out != nullptr)
        *static_cast<COM_HANDLE*>(out) = _instance;
}

void COM_ATTRIBUTE_EMBEDDED_DATA::BuildImage()
{
    ResetImage();
    COM_INSTANCE* record = _instance.Get();
    if (record == nullptr)
        return;
    COMMUNICATOR* object = record->GetObjectOnUse();
    const COM_CLASS_DESCRIPTOR* cls = object ? object->GetClass() : nullptr;
    WriteNamePart(_image);
    _image.WriteU32(static_cast<u32>(cls ? cls->GetClassId() : record->GetClassId()));
    if (cls != nullptr && cls->GetChunkWriters().GetCount() != 0)
        record->WriteChunksToMemory(_image);
}

void COM_ATTRIBUTE_EMBEDDED_DATA::SetImageWithoutName(const u8* bytes, u32 n)
{
    ResetImage();
    WriteNamePart(_image);
    if (n != 0)
        _image.WriteRaw(bytes, n);
}

bool COM_ATTRIBUTE_EMBEDDED_DATA::RebuildInstance() const
{
    _instance.Release();
    const u32 size = _image.GetSize();
    if (size == 0)
        return true;
    CHUNK_STREAM stream(_image.GetBlock(), size);
    STRING name;
    u32 classId = 0;
    if (!ReadAttributeText(stream, name) || !ReadAttributeWord(stream, classId))
        return false;
    COM_CLASS_DESCRIPTOR* cls = GetInstantiableClassDescriptor(static_cast<i32>(classId));
    if (cls == nullptr || !cls->HasInstances())
        return false;
    COM_HANDLE handle(cls->NewInstance(UsableDatabase(_database), true));
    COM_INSTANCE* record = handle.Get();
    if (record == nullptr)
        return false;
    if (cls->GetChunkReaders().GetCount() != 0)
    {
        const u32 at = stream.GetPosition();
        if (!record->ReadChunksFromBuffer(_image.GetBlock() + at, size - at))
            return false;
        if (COMMUNICATOR* object = record->PeekObject())
            object->RequestContentLoad();
    }
    if (!name.Equals(STRING(EMBEDDED_NAME)))
        record->SetName(name);
    _instance = handle;
    return true;
}

bool COM_ATTRIBUTE_EMBEDDED_DATA::WriteBinary(STREAM& stream)
{
    if (!stream.IsOpen())
        return false;
    BuildImage();
    stream.WriteU32(1);
    stream.WriteU32(static_cast<u32>(_type ? _type->GetClassId() : -1));
    const u32 n = _image.GetSize();
    stream.WriteU32(n);
    if (n != 0)
        stream.WriteRaw(_image.GetBlock(), n);
    return true;
}

bool COM_ATTRIBUTE_EMBEDDED_DATA::ReadBinary(CHUNK_STREAM& stream)
{
    if (!HasAttributeData(stream))
        return false;
    u32 version = 0;
    u32 n = 0;
    if (!ReadAttributeWord(stream, version) || version != 1 || !ReadTypeWord(stream) ||
        !ReadAttributeWord(stream, n) || n > stream.GetRemaining())
        return false;
    _instance.Release();
    ResetImage();
    if (n != 0)
        _image.AppendFromChunkStream(stream, n);
    return RebuildInstance();
}

bool COM_ATTRIBUTE_EMBEDDED_DATA::ReadBinaryBody(CHUNK_STREAM& stream)
{
    u32 n = 0;
    if (!ReadAttributeWord(stream, n) || n > stream.GetRemaining())
        return false;
    _instance.Release();
    ResetImage();
    WriteNamePart(_image);
    if (n != 0)
        _image.AppendFromChunkStream(stream, n);
    // A swapping thread must rebuild now: the image's words are in its byte order.
    return ENDIAN::IsSwapping() ? RebuildInstance() : true;
}

bool COM_ATTRIBUTE_EMBEDDED_DATA::WriteKeyed(KEYED_VALUE_STORE& store, const STRING& path,
                                             const STRING& suffix)
{
    if (!GuardedWrite(store, path, suffix))
        return false;
    WriteKeyedHeader(store, path, suffix);
    BuildImage();
    return store.WriteString(path, KeyOf("CAD_DATA", suffix),
                             EncodeHexText(_image.GetBlock(), _image.GetSize())) == 1;
}

bool COM_ATTRIBUTE_EMBEDDED_DATA::ReadKeyed(KEYED_VALUE_STORE& store, const STRING& path,
                                            const STRING& suffix)
{
    if (!GuardedRead(store, path, suffix) || ReadKeyedVersion(store, path, suffix) != 1 ||
        !ReadKeyedType(store, path, suffix))
        return false;
    _instance.Release();
    ResetImage();
    if (DecodeHexText(store.ReadString(path, KeyOf("CAD_DATA", suffix), STRING()), _image))
        return true;
    ResetImage();
    return false;
}

bool COM_ATTRIBUTE_EMBEDDED_DATA::ReadKeyedText(KEYED_VALUE_STORE& store, const STRING& path,
                                                const STRING& key)
{
    _instance.Release();
    MEMORY_STREAM bytes(IMAGE_INITIAL);
    if (!DecodeHexText(store.ReadString(path, key, STRING()), bytes))
    {
        ResetImage();
        return false;
    }
    SetImageWithoutName(bytes.GetBlock(), bytes.GetSize());
    return true;
}

bool COM_ATTRIBUTE_EMBEDDED_DATA::Equals(const COM_ATTRIBUTE_DATA& other) const
{
    if (!COM_ATTRIBUTE_DATA::Equals(other))
        return false;
    const COM_ATTRIBUTE_EMBEDDED_DATA& that = static_cast<const COM_ATTRIBUTE_EMBEDDED_DATA&>(other);
    if (!_instance.IsEmpty() && !that._instance.IsEmpty())
        return _instance == that._instance;
    const u32 n = _image.GetSize();
    return n != 0 && n == that._image.GetSize() &&
           std::memcmp(_image.GetBlock(), that._image.GetBlock(), n) == 0;
}

bool COM_ATTRIBUTE_EMBEDDED_DATA::EqualsValue(const void* value) const
{
    COM_HANDLE held;
    GetValue(&held);
    const COM_INSTANCE* other = value ? static_cast<const COM_HANDLE*>(value)->Get() : nullptr;
    return held.Get() == other;
}

// ---------------------------------------------------------------------------------------------
// Handle records.

COM_ATTRIBUTE_HANDLE_DATA::~COM_ATTRIBUTE_HANDLE_DATA()
{
    DestroyInner();
}

void COM_ATTRIBUTE_HANDLE_DATA::DestroyInner()
{
    COM_ATTRIBUTE_DATA::Destroy(_inner);
    _inner = nullptr;
}

COM_DATABASE* COM_ATTRIBUTE_HANDLE_DATA::ReadingDatabase() const
{
    return UsableDatabase(_database);
}

void COM_ATTRIBUTE_HANDLE_DATA::Clear()
{
    _type = nullptr;
    DestroyInner();
    _database = nullptr;
}

void COM_ATTRIBUTE_HANDLE_DATA::SetValue(const void* value)
{
    const COM_HANDLE* handle = static_cast<const COM_HANDLE*>(value);
    COM_INSTANCE* record = handle ? handle->Get() : nullptr;
    if (record == nullptr)
    {
        DestroyInner();
        return;
    }
    const COMMUNICATOR* object = record->PeekObject();
    COM_CLASS_DESCRIPTOR* cls =
        object ? object->GetClass() : GetInstantiableClassDescriptor(record->GetClassId());
    COM_ATTRIBUTE_DATA_FACTORY* factory = AttributeDataFactoryOf(cls);
    if (factory == nullptr)
        return;
    factory->EnsureInstanceRecord(_inner, cls, record->HasFlags(COM_INSTANCE::FLAG_ARCHIVE_BACKED),
                                  record->GetDatabase());
    if (_inner != nullptr)
        _inner->SetValue(handle);
}

void COM_ATTRIBUTE_HANDLE_DATA::GetValue(void* out) const
{
    if (out == nullptr)
        return;
    if (_inner != nullptr)
        _inner->GetValue(out);
    else
        static_cast<COM_HANDLE*>(out)->Release();
}

void COM_ATTRIBUTE_HANDLE_DATA::Assign(const COM_ATTRIBUTE_DATA& source)
{
    COM_ATTRIBUTE_DATA::Assign(source);
    if (!source.IsSet())
        return;
    if (source.GetKind() == ADK_HANDLE)
        _database = static_cast<const COM_ATTRIBUTE_HANDLE_DATA&>(source)._database;
    COM_HANDLE value;
    source.GetValue(&value);
    SetValue(&value);
}

COM_ATTRIBUTE_DATA* COM_ATTRIBUTE_HANDLE_DATA::Clone() const
{
    COM_ATTRIBUTE_HANDLE_DATA* copy = new COM_ATTRIBUTE_HANDLE_DATA(_database);
    copy->Assign(*this);
    return copy;
}

bool COM_ATTRIBUTE_HANDLE_DATA::WriteBinary(STREAM& stream)
{
    stream.WriteU32(1);
    stream.WriteU32(static_cast<u32>(_type ? _type->GetClassId() : -1));
    stream.WriteU32(_inner ? _inner->GetKind() : 0xFFFFFFFFu);
    return _inner ? _inner->WriteBinary(stream) : true;
}

bool COM_ATTRIBUTE_HANDLE_DATA::ReadInner(CHUNK_STREAM& stream)
{
    u32 kind = 0;
    if (!ReadAttributeWord(stream, kind))
        return false;
    DestroyInner();
    if (kind == 0xFFFFFFFFu)
        return true;
    // Only id and embedded records stand inside a handle record; a stored chain of handle
    // records is refused rather than followed.
    if (kind != ADK_INSTANCE_ID && kind != ADK_EMBEDDED_INSTANCE)
        return false;
    COM_ATTRIBUTE_DATA_FACTORY* factory = AttributeDataFactoryOf(_type);
    _inner = factory ? factory->Create(kind, ReadingDatabase()) : nullptr;
    return _inner != nullptr && _inner->ReadBinary(stream);
}

bool COM_ATTRIBUTE_HANDLE_DATA::ReadBinary(CHUNK_STREAM& stream)
{
    u32 version = 0;
    if (!ReadAttributeWord(stream, version) || version != 1 || !ReadTypeWord(stream))
        return false;
    return ReadInner(stream);
}

bool COM_ATTRIBUTE_HANDLE_DATA::ReadBinaryBody(CHUNK_STREAM& stream)
{
    return ReadInner(stream);
}

bool COM_ATTRIBUTE_HANDLE_DATA::WriteKeyed(KEYED_VALUE_STORE& store, const STRING& path, const STRING& suffix)
{
    WriteKeyedHeader(store, path, suffix);
    const STRING kindKey = KeyOf("ATT_DATA_TYPE", suffix);
    if (_inner == nullptr)
        return store.WriteInt(path, kindKey, -1) == 1;
    store.WriteInt(path, kindKey, static_cast<i32>(_inner->GetKind()));
    return _inner->WriteKeyed(store, path, KeyOf("CAD_DATA", suffix));
}

bool COM_ATTRIBUTE_HANDLE_DATA::ReadKeyed(KEYED_VALUE_STORE& store, const STRING& path, const STRING& suffix)
{
    if (!GuardedRead(store, path, suffix) || ReadKeyedVersion(store, path, suffix) != 1 ||
        !ReadKeyedType(store, path, suffix))
        return false;
    const i32 kind = store.ReadInt(path, KeyOf("ATT_DATA_TYPE", suffix), -1);
    DestroyInner();
    if (kind == -1)
        return true;
    if (kind != ADK_INSTANCE_ID && kind != ADK_EMBEDDED_INSTANCE)
        return false;
    COM_ATTRIBUTE_DATA_FACTORY* factory = AttributeDataFactoryOf(_type);
    _inner = factory ? factory->Create(static_cast<u32>(kind), ReadingDatabase()) : nullptr;
    if (_inner == nullptr)
        return false;
    _inner->ReadKeyed(store, path, KeyOf("CAD_DATA", suffix));
    return true;
}

bool COM_ATTRIBUTE_HANDLE_DATA::Equals(const COM_ATTRIBUTE_DATA& other) const
{
    if (!COM_ATTRIBUTE_DATA::Equals(other))
        return false;
    const COM_ATTRIBUTE_DATA* theirs = static_cast<const COM_ATTRIBUTE_HANDLE_DATA&>(other)._inner;
    if (_inner == nullptr || theirs == nullptr)
        return _inner == theirs;
    return _inner->Equals(*theirs);
}

bool COM_ATTRIBUTE_HANDLE_DATA::EqualsValue(const void* value) const
{
    // An empty handle argument stands for no reference, as a null one does.
    const bool none = value == nullptr || static_cast<const COM_HANDLE*>(value)->IsEmpty();
    if (_inner == nullptr || none)
        return _inner == nullptr && none;
    return _inner->EqualsValue(value);
}
} // namespace KMT

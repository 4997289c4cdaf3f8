// The saved state of communicators: the declared properties as named values of a property tree
// (SaveState, LoadState) and as the binary save chunk "COM" 0.
#include "object_model/communicator.h"

#include "object_model/com_attribute_data.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/com_declarations.h"
#include "object_model/com_handle.h"
#include "object_model/com_instance_access.h"
#include "object_model/com_save_context.h"
#include "object_model/com_tree_helpers.h"

#include "kernel/io/property_tree.h"

#include "core/byte_buffer.h"
#include "core/stream.h"

#include <cstring>

namespace KMT
{
namespace
{
// One property value of any saved type, in the form the accessors and records use.
struct VALUE_SLOT
{
    alignas(16) u8 _bytes[16] = {};
    STRING _text;
    COM_HANDLE _handle;
    void* _pointer = nullptr;
};

// Accessors below this index are the generic ones, which act on the member itself.
constexpr i32 FIRST_DECLARED_ACCESSOR = 45;

enum class VALUE_FORM : u8
{
    NONE,   // not saved in this form
    BYTES,  // raw bytes of the class's size
    TEXT,   // STRING
    OBJECT, // scriptable object pointer
    HANDLE, // communicator reference
};

VALUE_FORM FormOf(const COM_CLASS_DESCRIPTOR* type)
{
    if (type == nullptr)
        return VALUE_FORM::NONE;
    switch (type->GetClassId())
    {
    case CLASS_BOOL:
    case CLASS_CHAR:
    case CLASS_FLOAT:
    case CLASS_INT:
    case CLASS_SHORT:
    case CLASS_ANGLE_3D:
    case CLASS_COLOR:
    case CLASS_COLOR_FLOAT:
    case CLASS_POINT_2D:
    case CLASS_QUATERNION:
    case CLASS_VECTOR:
        return VALUE_FORM::BYTES;
    case CLASS_STRING:
        return VALUE_FORM::TEXT;
    case CLASS_SCRIPTABLE_OBJECT:
        return VALUE_FORM::OBJECT;
    default:
        return type->HasInstances() ? VALUE_FORM::HANDLE : VALUE_FORM::NONE;
    }
}

u32 ByteSize(const COM_CLASS_DESCRIPTOR* type)
{
    const i32 size = type->GetInstanceSize();
    return size > 0 && size <= 16 ? static_cast<u32>(size) : 0;
}

// Copies a value of the property's type (bytes, STRING, pointer or COM_HANDLE) from one place to
// another, as held (no unit conversion).
bool CopyTyped(const COM_PROPERTY* property, void* to, const void* from)
{
    switch (FormOf(property->_type))
    {
    case VALUE_FORM::BYTES:
        std::memcpy(to, from, ByteSize(property->_type));
        return true;
    case VALUE_FORM::TEXT:
        *static_cast<STRING*>(to) = *static_cast<const STRING*>(from);
        return true;
    case VALUE_FORM::OBJECT:
        std::memcpy(to, from, sizeof(void*));
        return true;
    case VALUE_FORM::HANDLE:
        *static_cast<COM_HANDLE*>(to) = *static_cast<const COM_HANDLE*>(from);
        return true;
    default:
        return false;
    }
}

bool GetMember(const COMMUNICATOR* object, const COM_PROPERTY* property, void* value)
{
    if (object == nullptr || property->_offset < 0)
        return false;
    return CopyTyped(property, value, reinterpret_cast<const u8*>(object) + property->_offset);
}

bool SetMember(COMMUNICATOR* object, const COM_PROPERTY* property, const void* value)
{
    if (object == nullptr || property->_offset < 0)
        return false;
    return CopyTyped(property, reinterpret_cast<u8*>(object) + property->_offset, value);
}

void* SlotPointer(const COM_PROPERTY* property, VALUE_SLOT& slot)
{
    switch (FormOf(property->_type))
    {
    case VALUE_FORM::TEXT:
        return &slot._text;
    case VALUE_FORM::OBJECT:
        return &slot._pointer;
    case VALUE_FORM::HANDLE:
        return &slot._handle;
    default:
        return slot._bytes;
    }
}

// Through the property's get and set operations, on a handle of the object.
bool GetThroughProperty(COMMUNICATOR* object, const COM_PROPERTY* property, void* value)
{
    const COM_HANDLE self(object->GetInstance());
    return property->GetViaScript(&self, object->GetClass(), value, nullptr);
}

bool SetThroughProperty(COMMUNICATOR* object, const COM_PROPERTY* property, const void* value)
{
    const COM_HANDLE self(object->GetInstance());
    return property->SetViaScript(&self, object->GetClass(), value, nullptr);
}

// Property-tree form: the member when there is no getter, else the property's operations.
bool GetForTree(COMMUNICATOR* object, const COM_PROPERTY* property, VALUE_SLOT& slot)
{
    void* value = SlotPointer(property, slot);
    return property->_getterIndex == -1 ? GetMember(object, property, value)
                                        : GetThroughProperty(object, property, value);
}

bool SetFromTree(COMMUNICATOR* object, const COM_PROPERTY* property, VALUE_SLOT& slot)
{
    void* value = SlotPointer(property, slot);
    return property->_getterIndex == -1 ? SetMember(object, property, value)
                                        : SetThroughProperty(object, property, value);
}

bool GetForChunk(COMMUNICATOR* object, const COM_PROPERTY* property, VALUE_SLOT& slot)
{
    return GetPropertyValue(object, property, SlotPointer(property, slot));
}

bool SetFromChunk(COMMUNICATOR* object, const COM_PROPERTY* property, VALUE_SLOT& slot)
{
    return SetPropertyValue(object, property, SlotPointer(property, slot));
}

COM_SAVE_CONTEXT& SaveContext()
{
    // Without a published context the handle forms are still written and read; nothing is mapped.
    static COM_SAVE_CONTEXT s_detached;
    COM_SAVE_CONTEXT* current = COM_SAVE_CONTEXT::GetCurrent();
    return current ? *current : s_detached;
}

bool ReadBytes(STREAM& stream, void* out, u32 n)
{
    return n == 0 || stream.ReadAvailable(out, n) == n;
}

// ---------------------------------------------------------------------------------------------
// Tree values by type.

bool AddTreeValue(const PROPERTY_NODE& attributes, const COM_PROPERTY* property, const VALUE_SLOT& slot)
{
    const char* name = property->GetName();
    const u8* b = slot._bytes;
    float floats[4];
    std::memcpy(floats, b, sizeof(floats));
    switch (property->_type->GetClassId())
    {
    case CLASS_BOOL:
        attributes.AddBool(name, b[0] != 0);
        return true;
    case CLASS_CHAR:
        attributes.AddI8(name, static_cast<i8>(b[0]));
        return true;
    case CLASS_SHORT:
    {
        i16 value;
        std::memcpy(&value, b, 2);
        attributes.AddI16(name, value);
        return true;
    }
    case CLASS_INT:
    case CLASS_COLOR:
    {
        i32 value;
        std::memcpy(&value, b, 4);
        attributes.AddI32(name, value);
        return true;
    }
    case CLASS_FLOAT:
        attributes.AddFloat(name, floats[0]);
        return true;
    case CLASS_STRING:
        attributes.AddString(name, slot._text.GetData());
        return true;
    case CLASS_POINT_2D:
        attributes.AddFloatArray(name, floats, 2);
        return true;
    case CLASS_ANGLE_3D:
        attributes.AddFloatArray(name, floats, 3);
        return true;
    case CLASS_QUATERNION:
    case CLASS_VECTOR:
        attributes.AddFloatArray(name, floats, 4);
        return true;
    case CLASS_SCRIPTABLE_OBJECT:
        WriteObjectIdToTree(attributes, name, slot._pointer);
        return true;
    default:
        if (!property->_type->HasInstances())
            return false;
        WriteComObjectToTree(attributes, name, slot._handle);
        return true;
    }
}

// False when the value is missing, of another kind, or cannot be resolved: the property is skipped.
bool ReadTreeValue(const PROPERTY_NODE& attributes, const COM_PROPERTY* property, VALUE_SLOT& slot)
{
    const char* name = property->GetName();
    u8* b = slot._bytes;
    switch (property->_type->GetClassId())
    {
    case CLASS_BOOL:
    {
        bool value = false;
        if (!attributes.ReadBool(name, value))
            return false;
        b[0] = value ? 1 : 0;
        return true;
    }
    case CLASS_CHAR:
        return attributes.ReadI8(name, reinterpret_cast<i8&>(b[0]));
    case CLASS_SHORT:
    {
        i16 value = 0;
        if (!attributes.ReadI16(name, value))
            return false;
        std::memcpy(b, &value, 2);
        return true;
    }
    case CLASS_INT:
    case CLASS_COLOR:
    {
        i32 value = 0;
        if (!attributes.ReadI32(name, value))
            return false;
        std::memcpy(b, &value, 4);
        return true;
    }
    case CLASS_FLOAT:
    {
        float value = 0;
        if (!attributes.ReadFloat(name, value))
            return false;
        std::memcpy(b, &value, 4);
        return true;
    }
    case CLASS_STRING:
    {
        const char* text = nullptr;
        u32 length = 0;
        if (!attributes.ReadString(name, text, length))
            return false;
        slot._text = STRING(text, static_cast<i32>(length));
        return true;
    }
    case CLASS_POINT_2D:
    case CLASS_ANGLE_3D:
    case CLASS_QUATERNION:
    case CLASS_VECTOR:
    {
        const i32 id = property->_type->GetClassId();
        const u32 count = id == CLASS_POINT_2D ? 2 : id == CLASS_ANGLE_3D ? 3 : 4;
        float floats[4] = {};
        if (!attributes.ReadFloatArray(name, floats, count))
            return false;
        std::memcpy(b, floats, count * 4);
        return true;
    }
    case CLASS_SCRIPTABLE_OBJECT:
        return ReadObjectIdFromTree(attributes, name, slot._pointer);
    default:
        if (!property->_type->HasInstances())
            return false;
        return ReadComHandleFromTree(COM_SAVE_CONTEXT::GetCurrent(), attributes, name, slot._handle);
    }
}
} // namespace

bool GetPropertyValue(COMMUNICATOR* object, const COM_PROPERTY* property, void* value)
{
    if (object == nullptr || property == nullptr || value == nullptr)
        return false;
    // A mirrored property's value lives in the proxy's records and target.
    if (property->IsProxyProperty())
        return GetThroughProperty(object, property, value);
    if ((property->_flags & COM_PROPERTY::FLAG_DYNAMIC_ATTRIBUTE) != 0)
    {
        const COM_ATTRIBUTE_DATA* record = object->GetAttributeRecord(property);
        if (record == nullptr)
            return false;
        record->GetValue(value);
        return true;
    }
    return property->_getterIndex < FIRST_DECLARED_ACCESSOR ? GetMember(object, property, value)
                                                            : GetThroughProperty(object, property, value);
}

bool SetPropertyValue(COMMUNICATOR* object, const COM_PROPERTY* property, const void* value)
{
    if (object == nullptr || property == nullptr || value == nullptr)
        return false;
    if (property->IsProxyProperty())
        return SetThroughProperty(object, property, value);
    if ((property->_flags & COM_PROPERTY::FLAG_DYNAMIC_ATTRIBUTE) != 0)
    {
        COM_ATTRIBUTE_DATA* record = object->GetAttributeRecord(property);
        if (record == nullptr)
            return false;
        record->SetValue(value);
        return true;
    }
    return property->_setterIndex < FIRST_DECLARED_ACCESSOR ? SetMember(object, property, value)
                                                            : SetThroughProperty(object, property, value);
}

bool COMMUNICATOR::IsSavedProperty(const COM_PROPERTY* property)
{
    const i32 kind = property->_storageKind;
    return property->_type != nullptr && (kind == 0 || kind == 1 || kind == 3 || kind == 6);
}

COM_ATTRIBUTE_DATA* COMMUNICATOR::GetAttributeRecord(const COM_PROPERTY* property) const
{
    if (_attributeValues == nullptr)
        return nullptr;
    if (property->_dynamicAttributeIndex != 0xFFFF)
        return GetAttributeValue(property->_dynamicAttributeIndex);
    // A class that is not made at run time keeps one record per property, in list order.
    const bool dynamic = _class && (_class->GetFormFlags() & COM_CLASS_DESCRIPTOR::FORM_DYNAMIC) != 0;
    return dynamic ? nullptr : GetAttributeValue(property->_index);
}

bool COMMUNICATOR::SaveState(const PROPERTY_NODE& node)
{
    if (_class == nullptr || _class->GetProperties().IsEmpty())
        return true;
    const PROPERTY_NODE attributes = node.AddObject("attributes");
    for (const COM_PROPERTY* property : _class->GetProperties())
    {
        if (!IsSavedProperty(property))
            continue;
        VALUE_SLOT slot;
        GetForTree(this, property, slot);
        if (!AddTreeValue(attributes, property, slot))
            return false;
    }
    return true;
}

bool COMMUNICATOR::LoadState(const PROPERTY_NODE& node)
{
    if (_class == nullptr || _class->GetProperties().IsEmpty())
        return true;
    const PROPERTY_NODE attributes = node.FindObject("attributes");
    for (const COM_PROPERTY* property : _class->GetProperties())
    {
        if (!IsSavedProperty(property) || !attributes.Find(property->GetName()).IsValid())
            continue;
        VALUE_SLOT slot;
        // A reference the save does not map leaves the property as it is.
        if (FormOf(property->_type) == VALUE_FORM::HANDLE)
            GetForTree(this, property, slot);
        if (ReadTreeValue(attributes, property, slot))
            SetFromTree(this, property, slot);
    }
    return true;
}

void COMMUNICATOR::WriteSaveChunk(BYTE_BUFFER& buffer, COMMUNICATOR* object)
{
    const COM_CLASS_DESCRIPTOR* cls = object ? object->GetClass() : nullptr;
    if (cls == nullptr)
        return;
    for (const COM_PROPERTY* property : cls->GetProperties())
    {
        if (!IsSavedProperty(property))
            continue;
        VALUE_SLOT slot;
        const VALUE_FORM form = FormOf(property->_type);
        if (form != VALUE_FORM::NONE)
            GetForChunk(object, property, slot);
        switch (form)
        {
        case VALUE_FORM::BYTES:
            buffer.Append(slot._bytes, ByteSize(property->_type));
            break;
        case VALUE_FORM::TEXT:
            buffer.AppendU32(static_cast<u32>(slot._text.GetLength()));
            buffer.Append(slot._text.GetData(), static_cast<u32>(slot._text.GetLength()));
            break;
        case VALUE_FORM::OBJECT:
            AppendObjectIdentity(buffer, slot._pointer);
            break;
        case VALUE_FORM::HANDLE:
            SaveContext().WriteHandle(buffer, slot._handle);
            break;
        default:
            break;
        }
    }
}

bool COMMUNICATOR::ReadSaveChunk(STREAM& stream, COMMUNICATOR* object)
{
    COM_CLASS_DESCRIPTOR* cls = object ? object->GetClass() : nullptr;
    if (cls == nullptr)
        return false;
    object->BeginAttributeRestore();
    bool ok = true;
    for (const COM_PROPERTY* property : cls->GetProperties())
    {
        if (!IsSavedProperty(property))
            continue;
        VALUE_SLOT slot;
        switch (FormOf(property->_type))
        {
        case VALUE_FORM::BYTES:
            ok = ReadBytes(stream, slot._bytes, ByteSize(property->_type));
            break;
        case VALUE_FORM::TEXT:
        {
            u32 length = 0;
            ok = ReadBytes(stream, &length, 4) && length <= stream.GetSize() - stream.GetPosition();
            if (ok && length != 0)
            {
                slot._text.SetLength(static_cast<i32>(length));
                ok = ReadBytes(stream, slot._text.RawData(), length);
            }
            break;
        }
        case VALUE_FORM::OBJECT:
        {
            u64 pair[2];
            ok = ReadBytes(stream, pair, sizeof(pair));
            slot._pointer = ok ? FindScriptableObject(pair[0], pair[1]) : nullptr;
            break;
        }
        case VALUE_FORM::HANDLE:
            GetForChunk(object, property, slot);
            ok = SaveContext().ReadHandle(stream, slot._handle);
            break;
        default:
            continue;
        }
        if (!ok)
            break;
        SetFromChunk(object, property, slot);
    }
    object->EndAttributeRestore();
    return ok;
}
} // namespace KMT

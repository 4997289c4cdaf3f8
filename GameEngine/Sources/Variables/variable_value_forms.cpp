// The stored forms of one value: the byte form (save data), the chunk form (stored graphs), the
// tree form ("Value") and the "LastValue" form of a held copy.
#include "GameEngine/Sources/Variables/variable_entry.h"
#include "GameEngine/Sources/Variables/variable_value.h"

#include "GameEngine/Sources/Variables/game_object_value.h"

#include "object_model/com_handle.h"
#include "object_model/com_save_context.h"
#include "object_model/com_tree_helpers.h"
#include "object_model/communicator.h"

#include "core/byte_buffer.h"
#include "core/chunk_stream.h"
#include "core/stream.h"
#include "core/string.h"
#include "kernel/io/property_tree.h"

#include <cstring>

namespace KMT
{
namespace
{
constexpr const char* FORM_VALUE_KEY = "Value";
constexpr const char* FORM_LAST_VALUE_KEY = "LastValue";
constexpr const char* FORM_TYPE_KEY = "Type";
constexpr const char* FORM_ID_KEY = "Id";
constexpr const char* FORM_CONTEXT_ID_KEY = "ContextId";

// The script service's context, or an empty one outside a game save or load (references then
// write their ids and read back as nothing).
struct SAVE_CONTEXT_SCOPE
{
    COM_SAVE_CONTEXT* Get()
    {
        return COM_SAVE_CONTEXT::GetCurrent() ? COM_SAVE_CONTEXT::GetCurrent() : &_local;
    }
    COM_SAVE_CONTEXT _local;
};

// ---------------------------------------------------------------------------------------------
// Byte form.

void WriteByteValue(BYTE_BUFFER& buffer, u32 type, const void* value)
{
    // A variable without storage has no value to write: it is stored as VT_NONE, which every
    // reader takes as the type alone.
    if (value == nullptr && type != VT_COMMUNICATOR)
        type = VT_NONE;
    buffer.AppendU32(type);
    switch (type)
    {
    case VT_BOOL:
        buffer.AppendByte(*static_cast<const u8*>(value) == 1 ? 1 : 0);
        break;
    case VT_INT:
    case VT_CRC:
    case VT_FLOAT:
        buffer.Append(value, 4);
        break;
    case VT_VECTOR_2:
        buffer.Append(value, 8);
        break;
    case VT_VECTOR_4:
        buffer.Append(value, 16);
        break;
    case VT_STRING:
    {
        const STRING& text = *static_cast<const STRING*>(value);
        buffer.AppendU32(static_cast<u32>(text.GetLength()));
        buffer.Append(text.GetData(), static_cast<u32>(text.GetLength()));
        break;
    }
    case VT_COMMUNICATOR:
    {
        SAVE_CONTEXT_SCOPE context;
        context.Get()->WriteObjectHandle(buffer, static_cast<const COMMUNICATOR*>(value));
        break;
    }
    case VT_COM_INSTANCE:
    {
        SAVE_CONTEXT_SCOPE context;
        context.Get()->WriteHandle(buffer, *static_cast<const COM_HANDLE*>(value));
        break;
    }
    case VT_GAME_OBJECT:
    {
        const GAME_OBJECT_VALUE_ID id = GetGameObjectValueId(value);
        buffer.Append(&id._id, 8);
        buffer.Append(&id._contextId, 8);
        break;
    }
    default:
        break;
    }
}

// Whether the entry takes a stored value of the type.
bool ReceivesStoredValue(const VARIABLE_ENTRY* entry, u32 type)
{
    return entry != nullptr && entry->GetType() == type &&
           (entry->GetValue() != nullptr || type == VT_COMMUNICATOR);
}

// The fixed size of a value of the type in the byte and chunk forms (strings and references
// excluded).
u32 FixedStoredValueSize(u32 type, bool chunkForm)
{
    switch (type)
    {
    case VT_BOOL:
        return 1;
    case VT_INT:
    case VT_CRC:
    case VT_FLOAT:
        return 4;
    case VT_VECTOR_2:
        return 8;
    case VT_VECTOR_4:
        return chunkForm ? 12 : 16;
    case VT_GAME_OBJECT:
        return 16;
    default:
        return 0;
    }
}

// Stores a value read from either form into the entry (receive already checked).
void StoreFixedStoredValue(VARIABLE_ENTRY* entry, u32 type, const u32* words, u8 byte)
{
    void* value = entry->GetValue();
    switch (type)
    {
    case VT_BOOL:
        *static_cast<u8*>(value) = byte;
        break;
    case VT_INT:
    case VT_CRC:
    case VT_FLOAT:
        std::memcpy(value, words, 4);
        break;
    case VT_VECTOR_2:
        std::memcpy(value, words, 8);
        break;
    case VT_VECTOR_4:
        std::memcpy(value, words, 16);
        break;
    case VT_GAME_OBJECT:
    {
        GAME_OBJECT_VALUE_ID id;
        std::memcpy(&id._id, words, 8);
        std::memcpy(&id._contextId, words + 2, 8);
        SetGameObjectValueId(value, id);
        break;
    }
    default:
        break;
    }
}

void SetReadComplete(bool* complete, bool value)
{
    if (complete != nullptr)
        *complete = value;
}

void ReadStoredByte(STREAM& stream, u8& out)
{
    stream.ReadU8(out);
}

void ReadStoredByte(CHUNK_STREAM& stream, u8& out)
{
    stream.ReadByte(out);
}

// The values of fixed size, common to the byte and chunk forms (the caller checked that size
// bytes are there). A vector of four in the chunk form is x, y, z: the fourth word stays 0.
template <typename SOURCE>
bool ReadFixedStoredValue(VARIABLE_ENTRY* entry, SOURCE& stream, u32 type, u32 size, bool receives,
                          bool* complete)
{
    u32 words[4] = {};
    u8 byte = 0;
    if (type == VT_BOOL)
    {
        ReadStoredByte(stream, byte);
        byte = byte == 1 ? 1 : 0;
    }
    else if (type == VT_GAME_OBJECT)
    {
        u64 id = 0, contextId = 0;
        stream.ReadU64(id);
        stream.ReadU64(contextId);
        std::memcpy(words, &id, 8);
        std::memcpy(words + 2, &contextId, 8);
    }
    else
    {
        for (u32 i = 0; i < size / 4; ++i)
            stream.ReadU32(words[i]);
    }
    SetReadComplete(complete, true);
    if (!receives || size == 0)
        return false;
    StoreFixedStoredValue(entry, type, words, byte);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Tree form.

bool WriteTreeValue(const PROPERTY_NODE& node, u32 type, const void* value)
{
    if (!HasValueForm(type) || (value == nullptr && type != VT_COMMUNICATOR))
        return false;
    switch (type)
    {
    case VT_BOOL:
        return node.AddBool(FORM_VALUE_KEY, *static_cast<const u8*>(value) == 1) != nullptr;
    case VT_INT:
    case VT_CRC:
    {
        i32 number = 0;
        std::memcpy(&number, value, 4);
        return node.AddI32(FORM_VALUE_KEY, number) != nullptr;
    }
    case VT_FLOAT:
        return node.AddFloat(FORM_VALUE_KEY, *static_cast<const float*>(value)) != nullptr;
    case VT_VECTOR_2:
        return node.AddFloatArray(FORM_VALUE_KEY, static_cast<const float*>(value), 2) != nullptr;
    case VT_VECTOR_4:
        return node.AddFloatArray(FORM_VALUE_KEY, static_cast<const float*>(value), 4) != nullptr;
    case VT_STRING:
        return node.AddString(FORM_VALUE_KEY, static_cast<const STRING*>(value)->GetData()) != nullptr;
    case VT_COMMUNICATOR:
        WriteComHandleToTree(COM_SAVE_CONTEXT::GetCurrent(), node, FORM_VALUE_KEY,
                             static_cast<const COMMUNICATOR*>(value));
        return true;
    case VT_COM_INSTANCE:
        WriteComObjectToTree(node, FORM_VALUE_KEY, *static_cast<const COM_HANDLE*>(value));
        return true;
    case VT_GAME_OBJECT:
    {
        const PROPERTY_NODE child = node.AddObject(FORM_VALUE_KEY);
        if (!child.IsValid())
            return false;
        const GAME_OBJECT_VALUE_ID id = GetGameObjectValueId(value);
        child.AddI64(FORM_ID_KEY, id._id);
        child.AddI64(FORM_CONTEXT_ID_KEY, id._contextId);
        return true;
    }
    default:
        return false;
    }
}

// Reads "Value" into a value of the type (value as a variable's value pointer designates it;
// object receives a VT_COMMUNICATOR). False when "Value" is missing or of another kind.
bool ReadTreeValue(const PROPERTY_NODE& node, u32 type, void* value, void*& object)
{
    if (value == nullptr && type != VT_COMMUNICATOR)
        return false;
    switch (type)
    {
    case VT_BOOL:
    {
        bool flag = false;
        if (!node.ReadBool(FORM_VALUE_KEY, flag))
            return false;
        *static_cast<u8*>(value) = flag ? 1 : 0;
        return true;
    }
    case VT_INT:
    case VT_CRC:
    {
        i32 number = 0;
        if (!node.ReadI32(FORM_VALUE_KEY, number))
            return false;
        std::memcpy(value, &number, 4);
        return true;
    }
    case VT_FLOAT:
        return node.ReadFloat(FORM_VALUE_KEY, *static_cast<float*>(value));
    case VT_VECTOR_2:
        return node.ReadFloatArray(FORM_VALUE_KEY, static_cast<float*>(value), 2);
    case VT_VECTOR_4:
        return node.ReadFloatArray(FORM_VALUE_KEY, static_cast<float*>(value), 4);
    case VT_STRING:
    {
        const char* text = nullptr;
        u32 length = 0;
        if (!node.ReadString(FORM_VALUE_KEY, text, length))
            return false;
        static_cast<STRING*>(value)->Assign(text, static_cast<i32>(length));
        return true;
    }
    case VT_COMMUNICATOR:
    {
        SAVE_CONTEXT_SCOPE context;
        COMMUNICATOR* read = nullptr;
        if (!context.Get()->ReadValueObject(node, read))
            return false;
        object = read;
        return true;
    }
    case VT_COM_INSTANCE:
    {
        SAVE_CONTEXT_SCOPE context;
        COM_HANDLE handle;
        if (!ReadComHandleFromTree(context.Get(), node, FORM_VALUE_KEY, handle))
            return false;
        static_cast<COM_HANDLE*>(value)->Copy(handle);
        return true;
    }
    case VT_GAME_OBJECT:
    {
        // A missing object or missing ids read as 0.
        const PROPERTY_NODE child = node.FindObject(FORM_VALUE_KEY);
        GAME_OBJECT_VALUE_ID id;
        if (child.IsValid())
        {
            child.ReadI64(FORM_ID_KEY, id._id);
            child.ReadI64(FORM_CONTEXT_ID_KEY, id._contextId);
        }
        SetGameObjectValueId(value, id);
        return true;
    }
    default:
        return false;
    }
}

// The empty value of a type, for a held copy whose "Value" is missing.
void ResetHeldValue(VARIABLE_VALUE& held)
{
    void* value = held.GetValue();
    switch (held.GetType())
    {
    case VT_BOOL:
    case VT_INT:
    case VT_CRC:
    case VT_FLOAT:
        std::memset(value, 0, 4);
        break;
    case VT_VECTOR_2:
        std::memset(value, 0, 8);
        break;
    case VT_VECTOR_4:
        std::memset(value, 0, 16);
        break;
    case VT_STRING:
        static_cast<STRING*>(value)->Assign("", 0);
        break;
    case VT_COMMUNICATOR:
        held.SetCommunicator(nullptr);
        break;
    case VT_COM_INSTANCE:
        static_cast<COM_HANDLE*>(value)->Release();
        break;
    default:
        break;
    }
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Entries.

void VARIABLE_ENTRY::WriteValue(BYTE_BUFFER& buffer) const
{
    WriteByteValue(buffer, _type, _value);
}

bool VARIABLE_ENTRY::ReadValue(VARIABLE_ENTRY* entry, STREAM& stream, bool* complete)
{
    SetReadComplete(complete, false);
    if (StreamBytesLeft(stream) < 4)
        return false;
    u32 type = VT_NONE;
    stream.ReadU32(type);
    const bool receives = ReceivesStoredValue(entry, type);
    switch (type)
    {
    case VT_STRING:
    {
        u32 length = 0;
        if (StreamBytesLeft(stream) < 4)
            return false;
        stream.ReadU32(length);
        if (length > StreamBytesLeft(stream))
            return false;
        STRING text;
        text.SetLength(static_cast<i32>(length));
        if (length != 0)
            stream.ReadRaw(text.RawData(), length);
        SetReadComplete(complete, true);
        if (receives)
            entry->SetValue(&text);
        return receives;
    }
    case VT_COMMUNICATOR:
    {
        SAVE_CONTEXT_SCOPE context;
        COMMUNICATOR* object = nullptr;
        if (!context.Get()->ReadObject(stream, object))
            return false;
        SetReadComplete(complete, true);
        if (receives)
            entry->SetValue(object);
        return receives;
    }
    case VT_COM_INSTANCE:
    {
        SAVE_CONTEXT_SCOPE context;
        COM_HANDLE handle;
        if (!context.Get()->ReadHandle(stream, handle))
            return false;
        SetReadComplete(complete, true);
        if (receives)
            entry->SetValue(&handle);
        return receives;
    }
    default:
        break;
    }
    const u32 size = FixedStoredValueSize(type, false);
    if (size > StreamBytesLeft(stream))
        return false;
    return ReadFixedStoredValue(entry, stream, type, size, receives, complete);
}

bool VARIABLE_ENTRY::ReadChunkValue(VARIABLE_ENTRY* entry, CHUNK_STREAM& stream, bool* complete)
{
    SetReadComplete(complete, false);
    if (!stream.Fits(4))
        return false;
    u32 type = VT_NONE;
    stream.ReadU32(type);
    const bool receives = ReceivesStoredValue(entry, type);
    switch (type)
    {
    case VT_STRING:
    {
        STRING text;
        if (text.Read(stream) < 0)
            return false;
        SetReadComplete(complete, true);
        if (receives)
            entry->SetValue(&text);
        return receives;
    }
    case VT_COM_INSTANCE:
    {
        u8 present = 0;
        if (!stream.Fits(1))
            return false;
        stream.ReadByte(present);
        COM_HANDLE handle;
        if (present == 1)
        {
            STRING name;
            if (name.Read(stream) < 0 || !stream.Fits(8))
                return false;
            u32 classId = 0, instanceId = 0;
            stream.ReadU32(classId);
            stream.ReadU32(instanceId);
            // An absent instance leaves the handle empty.
            handle.SetFromIds(static_cast<i32>(classId), static_cast<i32>(instanceId));
        }
        SetReadComplete(complete, true);
        if (receives)
            entry->SetValue(&handle);
        return receives;
    }
    default:
        break;
    }
    const u32 size = FixedStoredValueSize(type, true);
    if (!stream.Fits(size))
        return false;
    return ReadFixedStoredValue(entry, stream, type, size, receives, complete);
}

bool VARIABLE_ENTRY::SaveValue(const PROPERTY_NODE& node) const
{
    return WriteTreeValue(node, _type, _value);
}

bool VARIABLE_ENTRY::LoadValue(const PROPERTY_NODE& node)
{
    void* object = nullptr;
    if (!ReadTreeValue(node, _type, _value, object))
        return false;
    if (_type == VT_COMMUNICATOR)
        _value = object;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Held copies.

bool VARIABLE_VALUE::SaveToTree(const PROPERTY_NODE& node) const
{
    const PROPERTY_NODE last = node.AddObject(FORM_LAST_VALUE_KEY);
    if (!last.IsValid() || last.AddI32(FORM_TYPE_KEY, _type) == nullptr)
        return false;
    if (GetType() <= VT_COM_INSTANCE)
        WriteTreeValue(last, static_cast<u32>(_type), GetValue());
    return true;
}

bool VARIABLE_VALUE::LoadFromTree(const PROPERTY_NODE& node)
{
    const PROPERTY_NODE last = node.FindObject(FORM_LAST_VALUE_KEY);
    if (!last.IsValid())
        return false;
    i32 type = VT_NONE;
    last.ReadI32(FORM_TYPE_KEY, type);
    SetType(type < 0 ? static_cast<u32>(VT_NONE) : static_cast<u32>(type));
    if (GetType() > VT_COM_INSTANCE)
        return true;
    void* object = nullptr;
    if (!ReadTreeValue(last, static_cast<u32>(_type), GetValue(), object))
        ResetHeldValue(*this);
    else if (_type == VT_COMMUNICATOR)
        SetCommunicator(object);
    return true;
}
} // namespace KMT

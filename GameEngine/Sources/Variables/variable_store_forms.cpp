// The stored forms of a whole store (tree, byte buffer, chunk block) and the copy of all its
// variables into another store.
#include "GameEngine/Sources/Variables/variable_store.h"

#include "object_model/com_save_context.h"

#include "core/byte_buffer.h"
#include "core/chunk_stream.h"
#include "core/stream.h"
#include "kernel/io/property_tree.h"

#include <cstring>

namespace KMT
{
namespace
{
constexpr const char* STORE_VARIABLES_KEY = "Variables";
constexpr u32 STORE_CHUNK_BLOCK_VERSION = 4;
// The least a byte-buffer record takes: type, CRC, name length, local byte, value type.
constexpr u32 MIN_BUFFER_RECORD_BYTES = 1 + 4 + 4 + 1 + 4;
// The least a chunk local declaration (type, name length) and a chunk value (CRC, type) take.
constexpr u32 MIN_CHUNK_LOCAL_BYTES = 8;
constexpr u32 MIN_CHUNK_VALUE_BYTES = 8;

bool IsSkippedFromBuffer(const VARIABLE_ENTRY& entry)
{
    return (entry.GetFlags() &
            (VARIABLE_ENTRY::FLAG_THIS_COMMUNICATOR | VARIABLE_ENTRY::FLAG_NOT_BUFFERED)) != 0;
}

// A stored local declaration is taken only for a type a local variable can hold.
bool IsStoredLocalType(u32 type)
{
    return type <= VT_NONE;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Tree form.

bool VARIABLE_STORE::SaveLocalVariables(const PROPERTY_NODE& node)
{
    SPIN_LOCK_SCOPE scope(_dataLock);
    const PROPERTY_NODE array = node.AddArray(STORE_VARIABLES_KEY);
    if (!array.IsValid())
        return false;
    bool allWritten = true;
    for (VARIABLE_ENTRY* entry = _first; entry != nullptr; entry = entry->_next)
    {
        // Checked before the object is added, so that no object lacks its value.
        if (!HasValueForm(entry->GetType()) ||
            (entry->GetValue() == nullptr && entry->GetType() != VT_COMMUNICATOR))
        {
            allWritten = false;
            continue;
        }
        const PROPERTY_NODE object = array.AddArrayObject();
        if (!object.IsValid())
            return false;
        object.AddI32("Type", static_cast<i32>(entry->GetType()));
        object.AddI32("ID", static_cast<i32>(entry->GetNameCrc()));
        object.AddString("Name", entry->GetName());
        object.AddString("Label",
                         entry->GetLabel().IsEmpty() ? entry->GetName() : entry->GetLabel().GetData());
        object.AddBool("Local", entry->GetLocal() != nullptr);
        if (!entry->SaveValue(object))
            allWritten = false;
    }
    return allWritten;
}

bool VARIABLE_STORE::LoadLocalVariables(const PROPERTY_NODE& node)
{
    SPIN_LOCK_SCOPE scope(_dataLock);
    RemoveLocalVariables();
    const PROPERTY_NODE array = node.Find(STORE_VARIABLES_KEY);
    if (!array.IsValid())
        return true;
    for (PROPERTY_NODE object = array.FirstChild(); object.IsValid(); object = object.NextSibling())
    {
        i32 type = 0;
        i32 id = 0;
        bool local = false;
        const char* name = nullptr;
        u32 nameLength = 0;
        const char* label = nullptr;
        u32 labelLength = 0;
        // The writer always writes all five; an object lacking one is not taken.
        if (!object.ReadI32("Type", type) || !object.ReadI32("ID", id) || !object.ReadBool("Local", local) ||
            !object.ReadString("Name", name, nameLength) || !object.ReadString("Label", label, labelLength))
            continue;
        if (local && IsStoredLocalType(static_cast<u32>(type)))
            GetOrCreateLocalVariable(STRING(name, static_cast<i32>(nameLength)), static_cast<u8>(type), true);
        VARIABLE_ENTRY* entry = FindVariableByCrc(static_cast<u32>(id));
        if (entry == nullptr)
            continue;
        entry->_label.Assign(label, static_cast<i32>(labelLength));
        if (static_cast<u32>(type) == entry->GetType())
            entry->LoadValue(object);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Byte-buffer form.

void VARIABLE_STORE::SaveToBuffer(BYTE_BUFFER& buffer)
{
    SPIN_LOCK_SCOPE scope(_dataLock);
    const u32 countAt = buffer.GetLength();
    buffer.AppendU32(0);
    u32 count = 0;
    for (VARIABLE_ENTRY* entry = _first; entry != nullptr; entry = entry->_next)
    {
        if (IsSkippedFromBuffer(*entry))
            continue;
        const char* name = entry->GetName();
        const u32 nameLength = static_cast<u32>(std::strlen(name));
        buffer.AppendByte(entry->GetType());
        buffer.AppendU32(entry->GetNameCrc());
        buffer.AppendU32(nameLength);
        buffer.Append(name, nameLength);
        buffer.AppendByte(entry->GetLocal() != nullptr ? 1 : 0);
        entry->WriteValue(buffer);
        ++count;
    }
    if (count != 0 && buffer.GetData() != nullptr)
        std::memcpy(buffer.GetData() + countAt, &count, 4);
}

bool VARIABLE_STORE::LoadFromStream(STREAM& stream)
{
    RemoveLocalVariables();
    if (StreamBytesLeft(stream) < 4)
        return false;
    u32 count = 0;
    stream.ReadU32(count);
    if (count > StreamBytesLeft(stream) / MIN_BUFFER_RECORD_BYTES)
        return false;
    for (u32 i = 0; i < count; ++i)
    {
        if (StreamBytesLeft(stream) < MIN_BUFFER_RECORD_BYTES)
            return false;
        u8 type = 0;
        u32 nameCrc = 0;
        u32 nameLength = 0;
        stream.ReadU8(type);
        stream.ReadU32(nameCrc);
        stream.ReadU32(nameLength);
        if (nameLength > StreamBytesLeft(stream) || StreamBytesLeft(stream) - nameLength < 1 + 4)
            return false;
        STRING name;
        name.SetLength(static_cast<i32>(nameLength));
        if (nameLength != 0)
            stream.ReadRaw(name.RawData(), nameLength);
        u8 local = 0;
        stream.ReadU8(local);
        if (local == 1 && IsStoredLocalType(type))
            GetOrCreateLocalVariable(name, type, true);
        bool complete = false;
        VARIABLE_ENTRY::ReadValue(FindVariableByCrc(nameCrc), stream, &complete);
        if (!complete)
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Chunk block.

bool VARIABLE_STORE::LoadFromChunkStream(CHUNK_STREAM& stream)
{
    if (!stream.Fits(4))
        return false;
    u32 version = 0;
    stream.ReadU32(version);
    if (version != STORE_CHUNK_BLOCK_VERSION)
        return false;
    RemoveLocalVariables();
    if (!stream.Fits(1))
        return false;
    u8 hasLocals = 0;
    stream.ReadByte(hasLocals);
    if (hasLocals == 1)
    {
        if (!stream.Fits(4))
            return false;
        u32 localCount = 0;
        stream.ReadU32(localCount);
        if (localCount > stream.GetRemaining() / MIN_CHUNK_LOCAL_BYTES)
            return false;
        for (u32 i = 0; i < localCount; ++i)
        {
            if (!stream.Fits(4))
                return false;
            u32 type = 0;
            stream.ReadU32(type);
            STRING name;
            if (name.Read(stream) < 0)
                return false;
            if (IsStoredLocalType(type))
                GetOrCreateLocalVariable(name, static_cast<u8>(type), true);
        }
    }
    if (!stream.Fits(4))
        return false;
    u32 valueCount = 0;
    stream.ReadU32(valueCount);
    if (valueCount > stream.GetRemaining() / MIN_CHUNK_VALUE_BYTES)
        return false;
    for (u32 i = 0; i < valueCount; ++i)
    {
        if (!stream.Fits(4))
            return false;
        u32 nameCrc = 0;
        stream.ReadU32(nameCrc);
        bool complete = false;
        VARIABLE_ENTRY::ReadChunkValue(FindVariableByCrc(nameCrc), stream, &complete);
        if (!complete)
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Copies.

void VARIABLE_STORE::CopyVariablesTo(VARIABLE_STORE& other)
{
    if (&other == this)
        return;
    CopyLocalVariablesTo(other);
    for (VARIABLE_ENTRY* entry = _first; entry != nullptr; entry = entry->_next)
    {
        SPIN_LOCK_SCOPE scope(other._dataLock);
        if (other.FindVariableByCrc(entry->GetNameCrc()) != nullptr)
            continue;
        other.CreateVariable(entry->_name, entry->GetLabel(), entry->GetNameCrc(), entry->GetType(),
                             entry->GetValue());
    }
}
} // namespace KMT

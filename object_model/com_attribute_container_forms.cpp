// Attribute containers: the chunk "CAC" with back-references, the keyed form, the container text,
// and the storage of the array and linked forms.
#include "object_model/com_attribute_container.h"

#include "object_model/class_declaration.h"
#include "object_model/class_registry.h"
#include "object_model/com_attribute_data.h"
#include "object_model/com_attribute_data_io.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/com_handle.h"
#include "object_model/com_instance.h"

#include "core/chunk_stream.h"
#include "core/mem.h"
#include "core/stream.h"

namespace KMT
{
namespace
{
STRING ElementKey(const char* name, u32 index)
{
    return STRING::FromFormat("%s_%u", name, index);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Chunk "CAC".

COM_ATTRIBUTE_DATA* COM_ATTRIBUTE_CONTAINER_ABC::CopyOfElement(u32 j) const
{
    const COM_ATTRIBUTE_DATA* source = GetElementAt(j);
    COM_ATTRIBUTE_DATA_FACTORY* factory = AttributeDataFactoryOf(GetClass());
    COM_ATTRIBUTE_DATA* copy = factory ? factory->Create(source->GetKind(), GetDatabase()) : nullptr;
    if (copy == nullptr)
        return nullptr;
    copy->SetType(_managedType);
    copy->Assign(*source);
    return copy;
}

bool COM_ATTRIBUTE_CONTAINER_ABC::ReadChunk(CHUNK_STREAM& stream, u32 version)
{
    Clear();
    u32 managed = 0;
    if (!ReadAttributeWord(stream, managed))
        return false;
    ApplyManagedId(static_cast<i32>(managed));
    if (version >= 1 && !ReadAttributeWord(stream, _serialFlags))
        return false;
    if (version >= 2 && !ReadAttributeWord(stream, _stringMode))
        return false;
    u32 count = 0;
    // Every element takes at least its reference word.
    if (!ReadAttributeWord(stream, count) || count > stream.GetRemaining() / 4)
        return false;
    COM_ATTRIBUTE_DATA_FACTORY* factory = AttributeDataFactoryOf(GetClass());
    for (u32 i = 0; i < count; ++i)
    {
        u32 reference = 0;
        if (!ReadAttributeWord(stream, reference))
            break;
        COM_ATTRIBUTE_DATA* element = nullptr;
        if (reference == NO_ELEMENT_REFERENCE)
        {
            u32 kind = 0;
            if (!ReadAttributeWord(stream, kind) || factory == nullptr)
                break;
            element = factory->Create(kind, GetDatabase());
            if (element == nullptr)
                break;
            element->SetType(_managedType);
            if (!element->ReadBinary(stream))
            {
                COM_ATTRIBUTE_DATA::Destroy(element);
                break;
            }
        }
        else if (reference < GetCount())
            element = CopyOfElement(reference);
        // An element that cannot be read ends the list; the elements before it stay.
        if (element == nullptr)
            break;
        Append(element);
    }
    return true;
}

bool COM_ATTRIBUTE_CONTAINER_ABC::ReadChunk0(CHUNK_STREAM& stream, COMMUNICATOR* object)
{
    return static_cast<COM_ATTRIBUTE_CONTAINER_ABC*>(object)->ReadChunk(stream, 0);
}

bool COM_ATTRIBUTE_CONTAINER_ABC::ReadChunk1(CHUNK_STREAM& stream, COMMUNICATOR* object)
{
    return static_cast<COM_ATTRIBUTE_CONTAINER_ABC*>(object)->ReadChunk(stream, 1);
}

bool COM_ATTRIBUTE_CONTAINER_ABC::ReadChunk2(CHUNK_STREAM& stream, COMMUNICATOR* object)
{
    return static_cast<COM_ATTRIBUTE_CONTAINER_ABC*>(object)->ReadChunk(stream, 2);
}

void COM_ATTRIBUTE_CONTAINER_ABC::WriteChunk2(STREAM& stream, COMMUNICATOR* object, const COM_CHUNK_HANDLER*)
{
    COM_ATTRIBUTE_CONTAINER_ABC* container = static_cast<COM_ATTRIBUTE_CONTAINER_ABC*>(object);
    // No managed type is stored as 0xFFFFFFFF, which names no class.
    stream.WriteU32(static_cast<u32>(container->GetManagedTypeId()));
    stream.WriteU32(container->_serialFlags);
    stream.WriteU32(container->_stringMode);
    const u32 count = container->GetCount();
    stream.WriteU32(count);
    for (u32 i = 0; i < count; ++i)
    {
        COM_ATTRIBUTE_DATA* element = container->GetMutableElementAt(i);
        u32 reference = NO_ELEMENT_REFERENCE;
        for (u32 j = 0; j < i && reference == NO_ELEMENT_REFERENCE; ++j)
        {
            if (element->Equals(*container->GetElementAt(j)))
                reference = j;
        }
        stream.WriteU32(reference);
        if (reference != NO_ELEMENT_REFERENCE)
            continue;
        stream.WriteU32(element->GetKind());
        if (!element->WriteBinary(stream))
            return;
    }
}

// ---------------------------------------------------------------------------------------------
// Keyed form.

bool COM_ATTRIBUTE_CONTAINER_ABC::WriteKeyedAttributes(KEYED_VALUE_STORE& store, const STRING& path)
{
    return WriteKeyed(store, path, STRING());
}

bool COM_ATTRIBUTE_CONTAINER_ABC::WriteKeyed(KEYED_VALUE_STORE& store, const STRING& path,
                                             const STRING& suffix)
{
    if (!GuardedWrite(store, path, suffix))
        return false;
    const u32 count = GetCount();
    if (store.WriteInt(path, STRING("COM_VERSION"), 0) != 1 ||
        store.WriteInt(path, STRING("MANAGED_TYPE"), GetManagedTypeId()) != 1 ||
        store.WriteInt(path, STRING("SERIAL_FLAGS"), static_cast<i32>(_serialFlags)) != 1 ||
        store.WriteInt(path, STRING("STRING_MODE"), static_cast<i32>(_stringMode)) != 1 ||
        store.WriteInt(path, STRING("NBR_ELEMENTS"), static_cast<i32>(count)) != 1)
        return false;
    for (u32 i = 0; i < count; ++i)
    {
        COM_ATTRIBUTE_DATA* element = GetMutableElementAt(i);
        i32 reference = -1;
        for (u32 j = 0; j < i && reference == -1; ++j)
        {
            if (element->Equals(*GetElementAt(j)))
                reference = static_cast<i32>(j);
        }
        if (store.WriteInt(path, ElementKey("ELT_INDEX", i), reference) != 1)
            return false;
        if (reference != -1)
            continue;
        if (store.WriteInt(path, ElementKey("ELT_TYPE", i), static_cast<i32>(element->GetKind())) != 1 ||
            !element->WriteKeyed(store, STRING::Concat(path, ElementKey("ELT_DATA", i)), STRING()))
            return false;
    }
    return true;
}

bool COM_ATTRIBUTE_CONTAINER_ABC::ReadKeyed(KEYED_VALUE_STORE& store, const STRING& path,
                                            const STRING& suffix)
{
    if (!GuardedRead(store, path, suffix))
        return false;
    Clear();
    store.ReadInt(path, STRING("COM_VERSION"), 0);
    ApplyManagedId(store.ReadInt(path, STRING("MANAGED_TYPE"), -1));
    _serialFlags = static_cast<u32>(store.ReadInt(path, STRING("SERIAL_FLAGS"), 0));
    _stringMode = static_cast<u32>(store.ReadInt(path, STRING("STRING_MODE"), 0));
    const i32 count = store.ReadInt(path, STRING("NBR_ELEMENTS"), 0);
    COM_ATTRIBUTE_DATA_FACTORY* factory = AttributeDataFactoryOf(GetClass());
    for (i32 e = 0; e < count; ++e)
    {
        const u32 i = static_cast<u32>(e);
        // Elements are numbered densely: a count stored wrong ends at the first missing index.
        if (!store.Has(path, ElementKey("ELT_INDEX", i)))
            return false;
        const i32 reference = store.ReadInt(path, ElementKey("ELT_INDEX", i), -1);
        COM_ATTRIBUTE_DATA* element = nullptr;
        if (reference == -1)
        {
            const i32 kind = store.ReadInt(path, ElementKey("ELT_TYPE", i), -1);
            element = factory ? factory->Create(static_cast<u32>(kind), GetDatabase()) : nullptr;
            if (element == nullptr)
                return false;
            element->SetType(_managedType);
            if (!element->ReadKeyed(store, STRING::Concat(path, ElementKey("ELT_DATA", i)), STRING()))
            {
                COM_ATTRIBUTE_DATA::Destroy(element);
                return false;
            }
        }
        else if (reference >= 0 && static_cast<u32>(reference) < GetCount())
            element = CopyOfElement(static_cast<u32>(reference));
        if (element == nullptr)
            return false;
        Append(element);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Text.

void COM_ATTRIBUTE_CONTAINER_ABC::GetText(const COM_HANDLE& handle, STRING& out)
{
    if (handle.IsEmpty())
        return;
    COMMUNICATOR* object = handle.GetObject();
    const COM_ATTRIBUTE_CONTAINER_ABC* container = ComCast<COM_ATTRIBUTE_CONTAINER_ABC>(object);
    if (container == nullptr)
        return;
    const u32 count = container->GetCount();
    STRING first;
    COM_CLASS_DESCRIPTOR* managed = container->_managedType;
    if (count != 0 && managed != nullptr)
    {
        const COM_ATTRIBUTE_DATA* element = container->GetElementAt(0);
        if (managed->HasInstances() && !managed->IsA(CLASS_COM_ATTRIBUTE_CONTAINER_ABC))
        {
            COM_HANDLE value;
            element->GetValue(&value);
            if (value.IsEmpty())
                first = "NULL";
            else if (container->_stringMode == 1)
                managed->CallMethod(METHOD_GET_STRING_VALUE, &value, &first, nullptr);
            else
                first = value->GetName();
        }
        else if (managed->HasInstances())
        {
            // Nested containers give nested texts.
            COM_HANDLE value;
            element->GetValue(&value);
            managed->CallMethod(METHOD_GET_STRING_VALUE, &value, &first, nullptr);
        }
        else if (element->GetKind() == ADK_VALUE)
            managed->CallMethod(METHOD_GET_STRING_VALUE,
                                static_cast<const COM_ATTRIBUTE_VALUE_DATA*>(element)->GetStorage(), &first,
                                nullptr);
    }
    out.Format("(L)[%d]:%s", static_cast<i32>(count), first.GetData());
}

// ---------------------------------------------------------------------------------------------
// Array form.

COM_ATTRIBUTE_VECTOR::~COM_ATTRIBUTE_VECTOR()
{
    Clear();
}

void COM_ATTRIBUTE_VECTOR::Clear()
{
    for (COM_ATTRIBUTE_DATA* element : _elements)
        COM_ATTRIBUTE_DATA::Destroy(element);
    _elements.Clear();
}

void COM_ATTRIBUTE_VECTOR::RemoveAt(u32 index)
{
    if (index >= _elements.GetCount())
        return;
    COM_ATTRIBUTE_DATA::Destroy(_elements[index]);
    _elements.EraseAt(index);
}

void COM_ATTRIBUTE_VECTOR::RemoveRange(u32 start, u32 count)
{
    const u32 size = _elements.GetCount();
    if (start >= size)
        return;
    const u32 n = count < size - start ? count : size - start;
    for (u32 i = 0; i < n; ++i)
        RemoveAt(start);
}

void COM_ATTRIBUTE_VECTOR::InsertAt(i32 index, COM_ATTRIBUTE_DATA* element)
{
    const u32 at = static_cast<u32>(index);
    if (at >= _elements.GetCount())
        _elements.PushBack(element);
    else
        _elements.Insert(ARRAY<COM_ATTRIBUTE_DATA*>::ITERATOR{&_elements, at}, element);
}

// ---------------------------------------------------------------------------------------------
// Linked form.

COM_ATTRIBUTE_DLIST::~COM_ATTRIBUTE_DLIST()
{
    Clear();
}

COM_ATTRIBUTE_DLIST::NODE* COM_ATTRIBUTE_DLIST::NodeAt(u32 index) const
{
    NODE* node = _head;
    for (u32 i = 0; i < index && node != nullptr && node->_next != nullptr; ++i)
        node = node->_next;
    return node;
}

void COM_ATTRIBUTE_DLIST::Unlink(NODE* node)
{
    (node->_previous ? node->_previous->_next : _head) = node->_next;
    (node->_next ? node->_next->_previous : _tail) = node->_previous;
    COM_ATTRIBUTE_DATA::Destroy(node->_element);
    MEM::Free(node);
    --_count;
}

void COM_ATTRIBUTE_DLIST::LinkBefore(NODE* next, NODE* node)
{
    node->_next = next;
    node->_previous = next ? next->_previous : _tail;
    (node->_previous ? node->_previous->_next : _head) = node;
    (next ? next->_previous : _tail) = node;
    ++_count;
}

void COM_ATTRIBUTE_DLIST::Clear()
{
    while (_head != nullptr)
        Unlink(_head);
}

void COM_ATTRIBUTE_DLIST::RemoveAt(u32 index)
{
    if (index < _count)
        Unlink(NodeAt(index));
}

void COM_ATTRIBUTE_DLIST::RemoveRange(u32 start, u32 count)
{
    if (start >= _count || count == 0)
        return;
    const u32 n = count < _count - start ? count : _count - start;
    NODE* node = NodeAt(start + n - 1);
    for (u32 i = 0; i < n; ++i)
    {
        NODE* previous = node->_previous;
        Unlink(node);
        node = previous;
    }
}

void COM_ATTRIBUTE_DLIST::Append(COM_ATTRIBUTE_DATA* element)
{
    InsertAt(static_cast<i32>(_count), element);
}

void COM_ATTRIBUTE_DLIST::InsertAt(i32 index, COM_ATTRIBUTE_DATA* element)
{
    NODE* node = static_cast<NODE*>(MEM::Allocate(sizeof(NODE)));
    if (node == nullptr)
    {
        COM_ATTRIBUTE_DATA::Destroy(element);
        return;
    }
    node->_element = element;
    // Past the count the list appends rather than walking past its tail.
    NODE* next = index <= 0                          ? _head
                 : static_cast<u32>(index) >= _count ? nullptr
                                                     : NodeAt(static_cast<u32>(index));
    LinkBefore(next, node);
}
} // namespace KMT

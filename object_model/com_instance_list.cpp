// COM_INSTANCE_LIST: adding and removing handles of the element class, the object-data chunk
// "CIL_CHL" (elements of memory databases embedded whole) and the save chunk "CILSAV"; the
// declarations of the list and iterator classes; COM_INSTANCE_ITERATOR.
#include "object_model/com_instance_list.h"

#include "object_model/class_declaration.h"
#include "object_model/class_registry.h"
#include "object_model/com_declarations.h"
#include "object_model/com_instance.h"
#include "object_model/com_save_context.h"

#include "core/byte_buffer.h"
#include "core/chunk_stream.h"
#include "core/mem.h"
#include "core/stream.h"
#include "kernel/io/memory_stream.h"

#include <cstring>

namespace KMT
{
namespace
{
constexpr u32 EMBED_STREAM_CAPACITY = 4096;
constexpr u32 BLOCK_HEADER_SIZE = 16;
// Smallest stored element: embedded byte, class id, and a size or an instance id.
constexpr u32 MIN_ELEMENT_SIZE = 9;

// An embedded object's chunks in block form; a chunk without a reader is skipped by its stored
// length. False when a header or a reader finds the bytes truncated or corrupt.
bool ReadEmbeddedBlocks(COMMUNICATOR* object, const u8* bytes, u32 size)
{
    const COM_CLASS_DESCRIPTOR* descriptor = object->GetClass();
    CHUNK_STREAM stream(bytes, size);
    while (stream.GetPosition() < stream.GetTotal())
    {
        if (!stream.Fits(BLOCK_HEADER_SIZE))
            return false;
        u64 tag = 0;
        u32 version = 0;
        u32 length = 0;
        stream.Read(&tag, 8).ReadU32(version).ReadU32(length);
        const COM_CHUNK_HANDLER* handler =
            descriptor != nullptr ? descriptor->FindChunkReader(tag, version) : nullptr;
        if (handler == nullptr || handler->_reader == nullptr)
        {
            if (!stream.Fits(length))
                return false;
            stream.Skip(length);
            continue;
        }
        if (!handler->_reader(stream, object))
            return false;
    }
    if (COM_INSTANCE* record = object->GetInstance(); record != nullptr)
        record->SetFlags(COM_INSTANCE::FLAG_CHUNKS_READ);
    return true;
}

// One "CIL_CHL" element into a handle; false when the bytes are truncated or corrupt.
bool ReadElement(CHUNK_STREAM& stream, COM_HANDLE& handle)
{
    if (!stream.Fits(5))
        return false;
    u8 embedded = 0;
    u32 classId = 0;
    stream.ReadByte(embedded).ReadU32(classId);
    if (!stream.Fits(4))
        return false;
    if (embedded != 1)
    {
        u32 instanceId = 0;
        stream.ReadU32(instanceId);
        if (classId != 0 || instanceId != 0)
            ResolveStoredIds(handle, static_cast<i32>(classId), static_cast<i32>(instanceId));
        return true;
    }
    u32 size = 0;
    stream.ReadU32(size);
    if (!stream.Fits(size))
        return false;
    COM_CLASS_DESCRIPTOR* descriptor = GetInstantiableClassDescriptor(static_cast<i32>(classId));
    if (descriptor == nullptr || !descriptor->HasInstances())
    {
        // A class this program does not know: the element is dropped, the stream stays aligned.
        stream.Skip(size);
        return true;
    }
    handle.Assign(descriptor->NewInstance(nullptr, true));
    u8* bytes = size != 0 ? static_cast<u8*>(MEM::Allocate(size)) : nullptr;
    if (size != 0 && bytes == nullptr)
        return false;
    stream.Read(bytes, size);
    COMMUNICATOR* object = handle.IsEmpty() ? nullptr : handle->PeekObject();
    const bool ok = object == nullptr || ReadEmbeddedBlocks(object, bytes, size);
    MEM::Free(bytes);
    if (!ok)
        return false;
    if (object != nullptr && !handle->HasAnyFlag(COM_INSTANCE::FLAG_OBJECT_KEPT))
    {
        handle->SetFlags(COM_INSTANCE::FLAG_OBJECT_KEPT);
        object->RequestContentLoad();
    }
    return true;
}

void WriteElement(STREAM& stream, const COM_HANDLE& handle)
{
    const bool embedded = !handle.IsEmpty() && handle->HasAnyFlag(COM_INSTANCE::FLAG_MEMORY_DATABASE);
    stream.WriteU8(embedded ? 1 : 0);
    stream.WriteU32(handle.IsEmpty() ? 0u : static_cast<u32>(handle->GetClassId()));
    if (!embedded)
    {
        stream.WriteU32(handle.IsEmpty() ? 0u : static_cast<u32>(handle->GetInstanceId()));
        return;
    }
    MEMORY_STREAM chunks(EMBED_STREAM_CAPACITY);
    chunks.SetWriteMode();
    const u32 size = handle->WriteChunksToMemory(chunks);
    stream.WriteU32(size);
    if (size != 0)
        stream.WriteRaw(chunks.GetBlock(), size);
}

// The context that maps saved handles: the published one, or an empty one (nothing maps).
COM_SAVE_CONTEXT& ContextOrEmpty(COM_SAVE_CONTEXT& empty)
{
    COM_SAVE_CONTEXT* current = COM_SAVE_CONTEXT::GetCurrent();
    return current != nullptr ? *current : empty;
}

bool InMemoryDatabase(const COMMUNICATOR* object)
{
    const COM_INSTANCE* record = object->GetInstance();
    return record != nullptr && record->HasAnyFlag(COM_INSTANCE::FLAG_MEMORY_DATABASE);
}
} // namespace

static_assert(sizeof(COM_INSTANCE_LIST) <= COM_INSTANCE_LIST::INSTANCE_SIZE);

COM_INSTANCE_LIST::COM_INSTANCE_LIST(COM_INSTANCE* instance, COM_CLASS_DESCRIPTOR* cls)
    : COMMUNICATOR(instance, cls)
{
}

COM_INSTANCE_LIST::~COM_INSTANCE_LIST()
{
    Clear();
}

bool COM_INSTANCE_LIST::Accepts(const COM_HANDLE& handle) const
{
    if (handle.IsEmpty())
        return false;
    const COM_CLASS_DESCRIPTOR* descriptor = GetInstantiableClassDescriptor(handle->GetClassId());
    return descriptor != nullptr && descriptor->IsA(static_cast<i32>(_elementClass));
}

void COM_INSTANCE_LIST::Add(const COM_HANDLE& handle)
{
    if (handle.IsEmpty())
        return;
    if (_elementClass == 0)
        _elementClass = static_cast<u32>(handle->GetClassId());
    if (!Accepts(handle))
        return;
    NODE* node = new NODE();
    node->_handle = handle;
    node->_previous = _tail;
    if (_tail != nullptr)
        _tail->_next = node;
    else
        _head = node;
    _tail = node;
    ++_count;
}

void COM_INSTANCE_LIST::Unlink(NODE* node)
{
    (node->_previous != nullptr ? node->_previous->_next : _head) = node->_next;
    (node->_next != nullptr ? node->_next->_previous : _tail) = node->_previous;
    if (_cursor == node)
        _cursor = nullptr;
    --_count;
    delete node;
}

void COM_INSTANCE_LIST::Remove(const COM_HANDLE& handle)
{
    if (!Accepts(handle))
        return;
    for (u32 i = 0; i < _count; ++i)
    {
        NODE* node = MoveCursorTo(i);
        if (node != nullptr && node->_handle.Get() == handle.Get())
        {
            Unlink(node);
            return;
        }
    }
}

void COM_INSTANCE_LIST::Clear()
{
    if (_storageFlag == 0)
    {
        NODE* node = _head;
        while (node != nullptr)
        {
            NODE* next = node->_next;
            delete node;
            node = next;
        }
    }
    _head = nullptr;
    _tail = nullptr;
    _count = 0;
    _elementClass = 0;
    _cursor = nullptr;
}

COM_INSTANCE_LIST::NODE* COM_INSTANCE_LIST::MoveCursorTo(u32 index)
{
    NODE* node = _head;
    for (u32 i = 0; node != nullptr && i < index; ++i)
        node = node->_next;
    _cursor = node;
    return node;
}

COM_INSTANCE_LIST::NODE* COM_INSTANCE_LIST::StepCursor()
{
    _cursor = _cursor == nullptr ? _head : _cursor->_next;
    return _cursor;
}

void COM_INSTANCE_LIST::Walk()
{
    _cursor = _head;
    while (_cursor != nullptr)
        _cursor = _cursor->_next;
}

// ---------------------------------------------------------------------------------------------
// Chunks.

bool COM_INSTANCE_LIST::ReadContent(CHUNK_STREAM& stream, COMMUNICATOR* object)
{
    COM_INSTANCE_LIST* list = static_cast<COM_INSTANCE_LIST*>(object);
    list->Clear();
    if (!stream.Fits(8))
        return false;
    u32 elementClass = 0;
    u32 count = 0;
    stream.ReadU32(elementClass).ReadU32(count);
    if (count > stream.GetRemaining() / MIN_ELEMENT_SIZE)
        return false;
    list->_elementClass = elementClass;
    for (u32 i = 0; i < count; ++i)
    {
        COM_HANDLE handle;
        if (!ReadElement(stream, handle))
            return false;
        list->Add(handle);
    }
    return true;
}

void COM_INSTANCE_LIST::WriteContent(STREAM& stream, COMMUNICATOR* object, const COM_CHUNK_HANDLER*)
{
    const COM_INSTANCE_LIST* list = static_cast<const COM_INSTANCE_LIST*>(object);
    stream.WriteU32(list->_elementClass);
    stream.WriteU32(list->_count);
    for (const NODE* node = list->_head; node != nullptr; node = node->_next)
        WriteElement(stream, node->_handle);
}

bool COM_INSTANCE_LIST::ReadSavedHandles(STREAM& stream, bool keep)
{
    if (StreamBytesLeft(stream) < 8)
        return false;
    u32 elementClass = 0;
    u32 count = 0;
    stream.ReadU32(elementClass);
    stream.ReadU32(count);
    // A saved handle takes at least its present byte.
    if (count > StreamBytesLeft(stream))
        return false;
    if (keep)
    {
        Clear();
        _elementClass = elementClass;
    }
    COM_SAVE_CONTEXT empty;
    COM_SAVE_CONTEXT& context = ContextOrEmpty(empty);
    for (u32 i = 0; i < count; ++i)
    {
        COM_HANDLE handle;
        if (!context.ReadHandle(stream, handle))
            return false;
        if (keep && !handle.IsEmpty())
            Add(handle);
    }
    return true;
}

bool COM_INSTANCE_LIST::ReadSave0(STREAM& stream, COMMUNICATOR* object)
{
    // Lists of archive databases keep their stored content; the payload is still walked so the
    // record's size check holds.
    COM_INSTANCE_LIST* list = static_cast<COM_INSTANCE_LIST*>(object);
    return list->ReadSavedHandles(stream, InMemoryDatabase(object));
}

bool COM_INSTANCE_LIST::ReadSave1(STREAM& stream, COMMUNICATOR* object)
{
    if (StreamBytesLeft(stream) < 1)
        return false;
    u8 memory = 0;
    stream.ReadU8(memory);
    if (memory != 1)
        return true;
    return static_cast<COM_INSTANCE_LIST*>(object)->ReadSavedHandles(stream, true);
}

void COM_INSTANCE_LIST::WriteSave1(BYTE_BUFFER& buffer, COMMUNICATOR* object)
{
    const COM_INSTANCE_LIST* list = static_cast<const COM_INSTANCE_LIST*>(object);
    const bool memory = InMemoryDatabase(object);
    buffer.AppendByte(memory ? 1 : 0);
    if (!memory)
        return;
    buffer.AppendU32(list->_elementClass);
    buffer.AppendU32(list->_count);
    COM_SAVE_CONTEXT empty;
    COM_SAVE_CONTEXT& context = ContextOrEmpty(empty);
    for (const NODE* node = list->_head; node != nullptr; node = node->_next)
        context.WriteHandle(buffer, node->_handle);
}

// ---------------------------------------------------------------------------------------------
// Declarations.

namespace
{
bool ReadIteratorCheck(CHUNK_STREAM&, COMMUNICATOR*)
{
    return true;
}
} // namespace

void DeclareComInstanceList(COM_CLASS_DESCRIPTOR* d)
{
    DeclareObjectNatives<COM_INSTANCE_LIST>(d);
    d->AddChunkReader("CIL_CHL", 0, COM_INSTANCE_LIST::ReadContent);
    d->AddChunkWriter("CIL_CHL", 0, COM_INSTANCE_LIST::WriteContent);
    d->AddSaveChunkReader("CILSAV", 0, COM_INSTANCE_LIST::ReadSave0);
    d->AddSaveChunkReader("CILSAV", 1, COM_INSTANCE_LIST::ReadSave1);
    COM_CHUNK_HANDLER* saveWriter = new COM_CHUNK_HANDLER("CILSAV", 1);
    saveWriter->_saveWriter = COM_INSTANCE_LIST::WriteSave1;
    d->AddSaveChunkWriter(saveWriter);
    // Their Lua functions are the script VM's.
    const COM_METHOD_ROW methods[] = {
        {"Clear", 4, nullptr, nullptr, {}, CLASS_RESERVED},
        {"Add", 4, nullptr, nullptr, {CLASS_COMMUNICATOR}, CLASS_RESERVED},
        {"Remove", 4, nullptr, nullptr, {CLASS_COMMUNICATOR}, CLASS_RESERVED},
        {"GetNbrElements", 4, nullptr, nullptr, {}, CLASS_INT},
        {"Print", 4, nullptr, nullptr, {}, CLASS_RESERVED},
    };
    AddMethodRows(d, methods);
}

void DeclareComInstanceListIterator(COM_CLASS_DESCRIPTOR* d)
{
    d->AddChunkReader("CLICHK", 0, ReadIteratorCheck);
    MODULE_ABC* registry = MODULE_ABC::Get();
    d->AddComInstanceProperty("List", COM_INSTANCE_LIST_ITERATOR_LIST_OFFSET, 0,
                              registry != nullptr ? registry->GetClassDescriptor(CLASS_COM_INSTANCE_LIST)
                                                  : nullptr);
    constexpr u32 START =
        COM_METHOD_DESCRIPTOR::FLAG_NO_PARAMETER_CONTROL | COM_METHOD_DESCRIPTOR::FLAG_CONTROL;
    constexpr u32 EVENT = COM_METHOD_DESCRIPTOR::FLAG_EVENT | COM_METHOD_DESCRIPTOR::FLAG_EVENT_NO_RESULT;
    const COM_METHOD_ROW methods[] = {
        {"Start", 4, nullptr, nullptr, {}, CLASS_RESERVED, START},
        {"Stop", 4, nullptr, nullptr, {}, CLASS_RESERVED, START},
        {"OnItem", 4, nullptr, nullptr, {CLASS_COMMUNICATOR}, CLASS_RESERVED, EVENT},
        {"OnNoItemFound", 4, nullptr, nullptr, {}, CLASS_RESERVED, EVENT},
    };
    AddMethodRows(d, methods);
}

// ---------------------------------------------------------------------------------------------
// COM_INSTANCE_ITERATOR.

COM_INSTANCE_ITERATOR::COM_INSTANCE_ITERATOR(COM_CLASS_DESCRIPTOR* descriptor) : _descriptor(descriptor)
{
    if (_descriptor != nullptr)
        _descriptor->GetInstanceLock().Lock();
}

COM_INSTANCE_ITERATOR::~COM_INSTANCE_ITERATOR()
{
    if (_descriptor != nullptr)
        _descriptor->GetInstanceLock().Unlock();
}

i32 COM_INSTANCE_ITERATOR::Count() const
{
    return _descriptor != nullptr ? static_cast<i32>(_descriptor->GetInstanceCount()) : 0;
}

COM_INSTANCE* COM_INSTANCE_ITERATOR::HeadFrom(i32 bucket)
{
    if (_descriptor == nullptr || !_descriptor->HasInstances())
        return nullptr;
    for (u32 b = static_cast<u32>(bucket < 0 ? 0 : bucket); b < _descriptor->GetBucketCount(); ++b)
    {
        if (COM_INSTANCE* head = _descriptor->GetBucketHead(b); head != nullptr)
        {
            _bucket = static_cast<i32>(b);
            return head;
        }
    }
    return nullptr;
}

bool COM_INSTANCE_ITERATOR::First()
{
    _index = 0;
    _current = HeadFrom(0);
    return _current != nullptr;
}

bool COM_INSTANCE_ITERATOR::Next()
{
    ++_index;
    if (_current == nullptr)
        return false;
    if (_current->_next != nullptr)
    {
        _current = _current->_next;
        return true;
    }
    _current = HeadFrom(_bucket + 1);
    return _current != nullptr;
}

bool COM_INSTANCE_ITERATOR::Previous()
{
    if (_current == nullptr)
        return false;
    --_index;
    if (_current->_previous != nullptr)
    {
        _current = _current->_previous;
        return true;
    }
    // Heads a bucket: the end of the previous non-empty bucket's chain.
    for (i32 b = _bucket - 1; b >= 0; --b)
    {
        COM_INSTANCE* walk = _descriptor->GetBucketHead(static_cast<u32>(b));
        if (walk == nullptr)
            continue;
        while (walk->_next != nullptr)
            walk = walk->_next;
        _bucket = b;
        _current = walk;
        return true;
    }
    _current = nullptr;
    return false;
}

bool COM_INSTANCE_ITERATOR::Last()
{
    _index = Count() - 1;
    _current = _descriptor != nullptr ? _descriptor->GetLastInstance() : nullptr;
    if (_current != nullptr)
        _bucket = static_cast<i32>(_descriptor->GetBucketIndex(_current->GetInstanceId()));
    return _current != nullptr;
}
} // namespace KMT

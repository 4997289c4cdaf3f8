// Class descriptors: construction, inheritance from the parent, methods, chunk handlers,
// objects and singletons. The instance table and new instances are in
// com_class_descriptor_instances.cpp.
#include "object_model/com_class_descriptor.h"

#include "object_model/class_registry.h"
#include "object_model/com_attribute_data.h"
#include "object_model/com_declarations.h"

#include "core/chunk_stream.h"
#include "core/mem.h"

#include <atomic>
#include <cstring>

namespace KMT
{
namespace
{
// Set by the attribute-chunk code: that writer is added once per object, not once per class.
COM_CHUNK_WRITER g_attributeChunkWriter = nullptr;

} // namespace

void SetAttributeChunkWriter(COM_CHUNK_WRITER writer)
{
    g_attributeChunkWriter = writer;
}

// ---------------------------------------------------------------------------------------------

COM_CHUNK_HANDLER::COM_CHUNK_HANDLER(const char* tagName, u32 version)
    : _version(version), _tag(MakeChunkTag(tagName))
{
}

void COM_CHUNK_HANDLER::CopyTagBytes(char out[8]) const
{
    std::memcpy(out, &_tag, 8);
}

// ---------------------------------------------------------------------------------------------

COM_CLASS_DESCRIPTOR::COM_CLASS_DESCRIPTOR(const char* name, i32 classId, const char* guidText,
                                           i32 instanceSize, COM_DECLARATION_CALLBACK declare,
                                           const char* description, COM_CLASS_DESCRIPTOR* parent,
                                           i16 accessLevel)
    : _accessLevel(accessLevel), _name(name), _description(description), _parent(parent), _declare(declare),
      _instanceSize(instanceSize), _classId(classId), _guidText(guidText)
{
}

COM_CLASS_DESCRIPTOR* COM_CLASS_DESCRIPTOR::DefaultParent(i32 classId)
{
    if (classId == CLASS_COMMUNICATOR)
        return nullptr;
    COM_CLASS_DESCRIPTOR* communicator = GetRegisteredClassDescriptor(CLASS_COMMUNICATOR);
    return communicator && communicator->HasInstances() ? communicator : nullptr;
}

void COM_CLASS_DESCRIPTOR::CreateInstanceTable(u32 bucketCount)
{
    _bucketCount = bucketCount ? bucketCount : DEFAULT_INSTANCE_BUCKETS;
    _buckets = static_cast<COM_INSTANCE**>(MEM::Allocate(_bucketCount * sizeof(COM_INSTANCE*)));
    std::memset(static_cast<void*>(_buckets), 0, _bucketCount * sizeof(COM_INSTANCE*));
}

COM_CLASS_DESCRIPTOR* COM_CLASS_DESCRIPTOR::ConstructAbstract(const char* name, i32 classId, i32 instanceSize,
                                                              COM_DECLARATION_CALLBACK declare,
                                                              i16 accessLevel, u32 bucketCount)
{
    return Construct<COM_CLASS_DESCRIPTOR>(name, classId, instanceSize, declare, nullptr, accessLevel,
                                           bucketCount);
}

COM_CLASS_DESCRIPTOR*
COM_CLASS_DESCRIPTOR::ConstructDerived(const char* name, i32 classId, const char* guidText, i32 instanceSize,
                                       COM_DECLARATION_CALLBACK declare, const char* description,
                                       COM_CLASS_DESCRIPTOR* parent, i16 accessLevel, u32 bucketCount)
{
    return Construct<COM_CLASS_DESCRIPTOR>(name, classId, instanceSize, declare, parent, accessLevel,
                                           bucketCount, guidText, description);
}

COM_CLASS_DESCRIPTOR::~COM_CLASS_DESCRIPTOR()
{
    if (_buckets)
        MEM::Free(_buckets);
    for (const COM_METHOD_ENTRY& entry : _methods)
    {
        if (!entry._inherited && !IsSharedGenericMethod(entry._descriptor))
            delete entry._descriptor;
    }
    for (COM_ENUM_ENTRY& entry : _enums)
    {
        if ((entry._flags & 2) == 0)
            delete entry._enum;
    }
    for (COM_PROPERTY* property : _properties)
    {
        if (--property->_referenceCount <= 0)
            delete property;
    }
    for (COM_CHUNK_HANDLER* handler : _chunkReaders)
        delete handler;
    for (COM_CHUNK_HANDLER* handler : _chunkWriters)
        delete handler;
    for (COM_CHUNK_HANDLER* handler : _saveChunkReaders)
        delete handler;
    for (COM_CHUNK_HANDLER* handler : _saveChunkWriters)
        delete handler;
    for (COM_PROPERTY* property : _unlistedProperties)
        delete property;
    delete _attributeDataFactory;
}

bool COM_CLASS_DESCRIPTOR::IsCatalogClass(i32 classId) const
{
    const COM_CLASS_DESCRIPTOR* descriptor = GetRegisteredClassDescriptor(classId);
    return descriptor && descriptor->IsA(CLASS_CATALOG);
}

bool COM_CLASS_DESCRIPTOR::IsA(i32 classId) const
{
    for (const COM_CLASS_DESCRIPTOR* cls = this; cls; cls = cls->_parent)
    {
        if (cls->_classId == classId)
            return true;
    }
    return false;
}

bool COM_CLASS_DESCRIPTOR::IsA(const COM_CLASS_DESCRIPTOR* other) const
{
    for (const COM_CLASS_DESCRIPTOR* cls = this; cls; cls = cls->_parent)
    {
        if (cls == other)
            return true;
    }
    return false;
}

i32 COM_CLASS_DESCRIPTOR::GetLiveObjectCount() const
{
    return std::atomic_ref<const i32>(_liveObjects).load(std::memory_order_relaxed);
}

COM_ATTRIBUTE_DATA_FACTORY* COM_CLASS_DESCRIPTOR::GetAttributeDataFactory() const
{
    for (const COM_CLASS_DESCRIPTOR* cls = this; cls; cls = cls->_parent)
    {
        if (cls->_attributeDataFactory)
            return cls->_attributeDataFactory;
    }
    return nullptr;
}

void COM_CLASS_DESCRIPTOR::SetAttributeDataFactory(COM_ATTRIBUTE_DATA_FACTORY* factory)
{
    if (_attributeDataFactory != factory)
        delete _attributeDataFactory;
    _attributeDataFactory = factory;
}

// ---------------------------------------------------------------------------------------------
// Methods.

COM_NATIVE_FUNCTION COM_CLASS_DESCRIPTOR::GetMethodNative(i32 index) const
{
    return index >= 0 && static_cast<u32>(index) < _methods.GetCount() ? _methods[index]._native : nullptr;
}

COM_LUA_FUNCTION COM_CLASS_DESCRIPTOR::GetMethodScriptFunction(i32 index) const
{
    return index >= 0 && static_cast<u32>(index) < _methods.GetCount() ? _methods[index]._luaFunction
                                                                       : nullptr;
}

// CallMethodFromScript is in com_script_hooks.cpp: it runs through the script VM.

i64 COM_CLASS_DESCRIPTOR::CallMethodOnHandle(i32 index, void* a, void* b, COM_INSTANCE* record)
{
    return CallMethod(index, a, b, record);
}

i64 COM_CLASS_DESCRIPTOR::CallMethod(i32 index, void* a, void* b, void* c)
{
    const COM_NATIVE_FUNCTION native = GetMethodNative(index);
    return native ? native(a, b, c) : 0;
}

void COM_CLASS_DESCRIPTOR::SetMethodNative(i32 index, COM_NATIVE_FUNCTION native)
{
    if (index >= 0 && static_cast<u32>(index) < _methods.GetCount())
        _methods[index]._native = native;
}

void COM_CLASS_DESCRIPTOR::SetMethodScriptFunction(i32 index, COM_LUA_FUNCTION function)
{
    if (index >= 0 && static_cast<u32>(index) < _methods.GetCount())
        _methods[index]._luaFunction = function;
}

void COM_CLASS_DESCRIPTOR::AddMethod(COM_METHOD_DESCRIPTOR* method, COM_LUA_FUNCTION luaFunction,
                                     COM_NATIVE_FUNCTION native, u8 flag)
{
    if (IsSingletonClass() || (!HasInstances() && _instanceSize == 0))
        method->_flags |= COM_METHOD_DESCRIPTOR::FLAG_STATIC;
    _methods.PushBack(COM_METHOD_ENTRY{method, native, luaFunction, flag});
}

void COM_CLASS_DESCRIPTOR::AddNativeMethod(COM_METHOD_DESCRIPTOR* method, COM_NATIVE_FUNCTION native, u8 flag)
{
    AddMethod(method, nullptr, native, flag);
}

i32 COM_CLASS_DESCRIPTOR::FindMethod(const char* name) const
{
    if (!name)
        return -1;
    const ARRAY<u16>& bucket = _methodNameIndex[ComNameHash(name) & (METHOD_BUCKET_COUNT - 1)];
    for (u16 index : bucket)
    {
        if (index < _methods.GetCount() && std::strcmp(_methods[index]._descriptor->GetName(), name) == 0)
            return index;
    }
    return -1;
}

void COM_CLASS_DESCRIPTOR::IndexMethodName(const char* name, u16 index)
{
    _methodNameIndex[ComNameHash(name) & (METHOD_BUCKET_COUNT - 1)].PushBack(index);
}

// ---------------------------------------------------------------------------------------------
// Chunk handlers.

void COM_CLASS_DESCRIPTOR::AddChunkReader(const char* tag, i32 version, COM_CHUNK_READER reader)
{
    COM_CHUNK_HANDLER* handler = new COM_CHUNK_HANDLER(tag, static_cast<u32>(version));
    handler->_reader = reader;
    _chunkReaders.PushBack(handler);
}

bool COM_CLASS_DESCRIPTOR::HasChunkWriterFunction(COM_CHUNK_WRITER writer) const
{
    for (const COM_CLASS_DESCRIPTOR* cls = this; cls; cls = cls->_parent)
    {
        for (const COM_CHUNK_HANDLER* handler : cls->_chunkWriters)
        {
            if (handler->_writer == writer)
                return true;
        }
    }
    return false;
}

void COM_CLASS_DESCRIPTOR::AddChunkWriter(const char* tag, i32 version, COM_CHUNK_WRITER writer)
{
    if (writer && writer == g_attributeChunkWriter && _parent && _parent->HasChunkWriterFunction(writer))
        return;
    COM_CHUNK_HANDLER* handler = new COM_CHUNK_HANDLER(tag, static_cast<u32>(version));
    handler->_writer = writer;
    AddChunkWriterRecord(handler);
}

void COM_CLASS_DESCRIPTOR::AddChunkWriterRecord(COM_CHUNK_HANDLER* handler)
{
    _chunkWriters.PushBack(handler);
}

void COM_CLASS_DESCRIPTOR::AddSaveChunkReader(const char* tag, i32 version, COM_SAVE_CHUNK_READER reader)
{
    COM_CHUNK_HANDLER* handler = new COM_CHUNK_HANDLER(tag, static_cast<u32>(version));
    handler->_saveReader = reader;
    _saveChunkReaders.PushBack(handler);
    _saved = 1;
}

void COM_CLASS_DESCRIPTOR::AddSaveChunkWriter(COM_CHUNK_HANDLER* handler)
{
    _saveChunkWriters.PushBack(handler);
}

static const COM_CHUNK_HANDLER* FindHandler(const ARRAY<COM_CHUNK_HANDLER*>& list, u64 tag, u32 version)
{
    for (const COM_CHUNK_HANDLER* handler : list)
    {
        if (handler->Matches(tag, version))
            return handler;
    }
    return nullptr;
}

const COM_CHUNK_HANDLER* COM_CLASS_DESCRIPTOR::FindChunkReader(u64 tag, u32 version) const
{
    return FindHandler(_chunkReaders, tag, version);
}

const COM_CHUNK_HANDLER* COM_CLASS_DESCRIPTOR::FindSaveChunkReader(u64 tag, u32 version) const
{
    return FindHandler(_saveChunkReaders, tag, version);
}

COM_CHUNK_HANDLER* COM_CLASS_DESCRIPTOR::CopyHandler(const COM_CHUNK_HANDLER* source)
{
    COM_CHUNK_HANDLER* copy = new COM_CHUNK_HANDLER(nullptr, source->_version);
    copy->_tag = source->_tag;
    copy->_writer = source->_writer;
    copy->_saveReader = source->_saveReader;
    copy->_saveWriter = source->_saveWriter;
    copy->_reader = source->_reader;
    return copy;
}

// ---------------------------------------------------------------------------------------------
// Inheritance.

void COM_CONTROLLER_CLASS_DESCRIPTOR::InheritFromParent()
{
    if (IsFinalised())
        return;
    COM_CLASS_DESCRIPTOR::InheritFromParent();
    constexpr u32 START =
        COM_METHOD_DESCRIPTOR::FLAG_NO_PARAMETER_CONTROL | COM_METHOD_DESCRIPTOR::FLAG_CONTROL;
    _startMethodCount = 0;
    _handlerlessEventCount = 0;
    for (const COM_METHOD_ENTRY& entry : _methods)
    {
        // Inherited entries are counted through the parent's totals below.
        if (entry._inherited != 0 || entry._descriptor == nullptr)
            continue;
        const u32 flags = entry._descriptor->GetFlags();
        if ((flags & START) == START)
            ++_startMethodCount;
        if ((flags & COM_METHOD_DESCRIPTOR::FLAG_EVENT_NO_RESULT) != 0)
            ++_handlerlessEventCount;
    }
    if (_parent != nullptr && _parent->IsControllerClass())
    {
        const auto* parent = static_cast<const COM_CONTROLLER_CLASS_DESCRIPTOR*>(_parent);
        _startMethodCount += parent->_startMethodCount;
        _handlerlessEventCount += parent->_handlerlessEventCount;
    }
}

void COM_CLASS_DESCRIPTOR::InheritFromParent()
{
    if (IsFinalised())
        return;
    // Marked at once so that a cycle in a broken parent chain cannot recurse forever.
    _stateFlags &= ~STATE_NOT_FINALISED;
    if (_parent)
    {
        COM_CLASS_DESCRIPTOR* parent = _parent;
        parent->InheritFromParent();

        _methods.Reserve(_methods.GetCount() + parent->_methods.GetCount());
        for (const COM_METHOD_ENTRY& entry : parent->_methods)
            _methods.PushBack(COM_METHOD_ENTRY{entry._descriptor, entry._native, entry._luaFunction, 1});
        // Constructors and destructors are never inherited.
        for (u32 i = 0; i < 2 && i < _methods.GetCount(); ++i)
            _methods[i]._native = nullptr;

        for (COM_PROPERTY* property : parent->_properties)
        {
            COM_PROPERTY* record = property;
            if (IsProxyClass() && !property->IsProxyProperty())
            {
                record = new COM_PROPERTY();
                record->CopyFrom(*property);
                record->_referenceCount = 0;
            }
            record->_accessLevel = _accessLevel;
            if (record->_storageKind != COM_PROPERTY::STORAGE_NOT_LISTED)
            {
                ++record->_referenceCount;
                record->_index = static_cast<u16>(_properties.GetCount());
                _properties.PushBack(record);
            }
            else if (record != property)
            {
                delete record;
            }
        }
        for (const COM_ENUM_ENTRY& entry : parent->_enums)
            _enums.PushBack(COM_ENUM_ENTRY{entry._enum, static_cast<u8>(entry._flags | 2)});
        _relatedClassIds.Append(parent->_relatedClassIds);

        for (const COM_CHUNK_HANDLER* handler : parent->_chunkReaders)
            _chunkReaders.PushBack(CopyHandler(handler));
        for (const COM_CHUNK_HANDLER* handler : parent->_chunkWriters)
            AddChunkWriterRecord(CopyHandler(handler));
        for (const COM_CHUNK_HANDLER* handler : parent->_saveChunkReaders)
        {
            _saveChunkReaders.PushBack(CopyHandler(handler));
            _saved = 1;
        }
        for (const COM_CHUNK_HANDLER* handler : parent->_saveChunkWriters)
            _saveChunkWriters.PushBack(CopyHandler(handler));
        _saved = parent->_saved;
    }
    else
    {
        RegisterGenericAccessors();
    }

    const u32 saveWritersBefore = _saveChunkWriters.GetCount();
    if (_declare)
        _declare(this);
    if (_saveChunkWriters.GetCount() > saveWritersBefore)
        _stateFlags |= STATE_OWN_SAVE_WRITERS;

    for (u32 i = 0; i < _methods.GetCount(); ++i)
        IndexMethodName(_methods[i]._descriptor->GetName(), static_cast<u16>(i));
}

// ---------------------------------------------------------------------------------------------
// Objects.

void* COM_CLASS_DESCRIPTOR::AllocateInstance(i32 classId, i32 instanceId)
{
    std::atomic_ref<i32>(_liveObjects).fetch_add(1, std::memory_order_relaxed);
    const u64 tag = (static_cast<u64>(static_cast<u32>(classId)) << 19) |
                    (instanceId < 0 ? 0u : (static_cast<u32>(instanceId) & 0x7ffffu));
    const u32 size = _instanceSize > 0 ? static_cast<u32>(_instanceSize) : 1u;
    return MEM::AllocateAligned(16, size, tag);
}

void COM_CLASS_DESCRIPTOR::FreeInstance(void* memory)
{
    if (!memory)
        return;
    std::atomic_ref<i32>(_liveObjects).fetch_sub(1, std::memory_order_relaxed);
    MEM::FreeAligned(memory);
}

void* COM_SINGLETON_CLASS_DESCRIPTOR::GetSingleton()
{
    if (_singleton)
        return _singleton;
    _singleton = AllocateInstance(0, 0);
    CallMethod(0, _singleton, nullptr, nullptr);
    if (_serviceId != 0)
    {
        if (MODULE_ABC* registry = MODULE_ABC::Get())
        {
            if (COM_SERVICE_ENTRY* entry = registry->FindService(_serviceId))
                entry->_instance = _singleton;
        }
    }
    return _singleton;
}

void COM_SINGLETON_CLASS_DESCRIPTOR::DestroySingleton()
{
    if (!_singleton)
        return;
    CallMethod(1, _singleton, nullptr, nullptr);
    FreeInstance(_singleton);
    _singleton = nullptr;
    if (_serviceId != 0)
    {
        if (MODULE_ABC* registry = MODULE_ABC::Get())
        {
            if (COM_SERVICE_ENTRY* entry = registry->FindService(_serviceId))
                entry->_instance = nullptr;
        }
    }
}

} // namespace KMT

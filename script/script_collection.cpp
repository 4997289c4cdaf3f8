// SCRIPT_COLLECTION: its entries, the "SBCHK" readers, and running an entry's chunk.
#include "script/script_collection.h"

#include "script/script_call.h"
#include "script/value_array.h"
#include "script/vm_service.h"

#include "object_model/class_declaration.h"
#include "object_model/class_registry.h"
#include "object_model/com_class_descriptor.h"

#include "core/chunk_stream.h"

#include <lua5.1/lua.hpp>

namespace KMT
{
namespace
{
// The smallest stored entry: key and code size; an object: id and class id.
constexpr u32 MIN_COLLECTION_ENTRY_BYTES = 12;
constexpr u32 MIN_COLLECTION_OBJECT_BYTES = 12;
const char* const COLLECTION_CHUNK_TAG = "SBCHK";

// MEMORY_STREAM answers its size only to a mutable caller.
u32 CollectionCodeSize(const MEMORY_STREAM& code)
{
    return const_cast<MEMORY_STREAM&>(code).GetSize();
}

const COM_HANDLE& SharedEmptyCollectionHandle()
{
    static const COM_HANDLE empty;
    return empty;
}
} // namespace

static_assert(sizeof(SCRIPT_COLLECTION) <= SCRIPT_COLLECTION_SIZE,
              "class 63's instance size holds the object");

SCRIPT_ENTRY::SCRIPT_ENTRY(const SCRIPT_ENTRY& other) : _key(other._key), _code(0)
{
    SetCode(other.GetCode(), CollectionCodeSize(other._code));
}

SCRIPT_ENTRY::SCRIPT_ENTRY(SCRIPT_ENTRY&& other) noexcept
    : SCRIPT_ENTRY(static_cast<const SCRIPT_ENTRY&>(other))
{
    _objects = static_cast<ARRAY<SCRIPT_OBJECT_REF>&&>(other._objects);
}

SCRIPT_ENTRY& SCRIPT_ENTRY::operator=(const SCRIPT_ENTRY& other)
{
    if (this != &other)
    {
        _key = other._key;
        SetCode(other.GetCode(), CollectionCodeSize(other._code));
        _objects.Clear();
    }
    return *this;
}

u32 SCRIPT_ENTRY::GetCodeSize() const
{
    return CollectionCodeSize(_code);
}

void SCRIPT_ENTRY::SetCode(const void* bytes, u32 size)
{
    _code.Clear();
    if (size > 0 && bytes != nullptr)
        _code.Write(bytes, size);
    _code.Rewind();
}

SCRIPT_COLLECTION::SCRIPT_COLLECTION(COM_INSTANCE* instance, COM_CLASS_DESCRIPTOR* cls)
    : COMMUNICATOR(instance, cls)
{
}

SCRIPT_COLLECTION::~SCRIPT_COLLECTION() = default;

const SCRIPT_ENTRY* SCRIPT_COLLECTION::FindEntry(u64 key) const
{
    for (const SCRIPT_ENTRY& entry : _entries)
        if (entry._key == key)
            return &entry;
    return nullptr;
}

bool SCRIPT_COLLECTION::RunScript(u64 key, const char* chunkName)
{
    const SCRIPT_ENTRY* entry = FindEntry(key);
    if (entry == nullptr)
        return false;
    VM_SERVICE* service = VM_SERVICE::Get();
    lua_State* state = service != nullptr ? service->GetCurrentState() : nullptr;
    if (state == nullptr)
        return true;
    const u32 size = entry->GetCodeSize();
    const char* code = size > 0 ? reinterpret_cast<const char*>(entry->GetCode()) : "";
    SCRIPT_STATE_LOCK_SCOPE lock(state);
    const int top = lua_gettop(state);
    const VALUE_ARRAY noArguments;
    CompileNamedChunk(state, code, static_cast<i32>(size), chunkName != nullptr ? chunkName : "",
                      noArguments);
    lua_settop(state, top);
    return true;
}

const COM_HANDLE& SCRIPT_COLLECTION::FindObject(u64 key, u64 id) const
{
    const SCRIPT_ENTRY* entry = FindEntry(key);
    if (entry != nullptr)
        for (const SCRIPT_OBJECT_REF& reference : entry->_objects)
            if (reference._id == id)
                return reference._object;
    return SharedEmptyCollectionHandle();
}

bool SCRIPT_COLLECTION::ReadEntries(CHUNK_STREAM& stream, bool withObjects)
{
    if (!stream.Fits(4))
        return false;
    u32 count = 0;
    stream.ReadU32(count);
    // A count the remaining bytes cannot hold is refused before anything is allocated.
    if (count > stream.GetRemaining() / MIN_COLLECTION_ENTRY_BYTES)
        return false;
    _entries.Resize(count);
    for (SCRIPT_ENTRY& entry : _entries)
    {
        if (!stream.Fits(MIN_COLLECTION_ENTRY_BYTES))
            return false;
        u32 size = 0;
        stream.ReadU64(entry._key).ReadU32(size);
        if (!stream.Fits(size))
            return false;
        entry._code.Clear();
        entry._code.AppendFromChunkStream(stream, size);
        entry._code.Rewind();
        entry._objects.Clear();
        if (!withObjects)
            continue;
        if (!stream.Fits(4))
            return false;
        u32 objectCount = 0;
        stream.ReadU32(objectCount);
        if (objectCount > stream.GetRemaining() / MIN_COLLECTION_OBJECT_BYTES)
            return false;
        entry._objects.Resize(objectCount);
        for (SCRIPT_OBJECT_REF& reference : entry._objects)
        {
            if (!stream.Fits(8))
                return false;
            stream.ReadU64(reference._id);
            if (!reference._object.ReadEmbedded(stream))
                return false;
        }
    }
    return true;
}

bool SCRIPT_COLLECTION::ReadChunk0(CHUNK_STREAM& stream, COMMUNICATOR* object)
{
    return static_cast<SCRIPT_COLLECTION*>(object)->ReadEntries(stream, false);
}

bool SCRIPT_COLLECTION::ReadChunk1(CHUNK_STREAM& stream, COMMUNICATOR* object)
{
    return static_cast<SCRIPT_COLLECTION*>(object)->ReadEntries(stream, true);
}

void BindScriptCollectionClass()
{
    MODULE_ABC* registry = MODULE_ABC::Get();
    COM_CLASS_DESCRIPTOR* descriptor =
        registry != nullptr ? registry->GetClassDescriptor(CLASS_SCRIPT_COLLECTION) : nullptr;
    if (descriptor == nullptr)
        return;
    DeclareObjectNatives<SCRIPT_COLLECTION>(descriptor);
    for (const COM_CHUNK_HANDLER* handler : descriptor->GetChunkReaders())
        if (handler->_reader == SCRIPT_COLLECTION::ReadChunk0)
            return;
    descriptor->AddChunkReader(COLLECTION_CHUNK_TAG, 0, SCRIPT_COLLECTION::ReadChunk0);
    descriptor->AddChunkReader(COLLECTION_CHUNK_TAG, 1, SCRIPT_COLLECTION::ReadChunk1);
}
} // namespace KMT

// Game-object value classes: binding and resolving, tool-data import, stored forms, natives.
#include "game_objects/game_object_values.h"

#include "game_objects/game_object.h"

#include "object_model/class_registry.h"
#include "object_model/com_class_descriptor.h"

#include "kernel/io/data_node.h"
#include "core/chunk_stream.h"
#include "core/hash.h"
#include "core/stream.h"

#include <cstring>
#include <new>

namespace KMT
{
static_assert(sizeof(GAME_OBJECT_VARIABLE) <= GAME_OBJECT_VARIABLE::INSTANCE_SIZE);
static_assert(sizeof(GAME_OBJECT_3D_TARGET) <= GAME_OBJECT_3D_TARGET::INSTANCE_SIZE);

namespace
{
constexpr u8 STORED_MARKER = 0;
constexpr u32 OFFSET_BYTES = 16;

bool ReadFloats(CHUNK_STREAM& stream, float (&out)[4])
{
    for (float& value : out)
        stream.ReadF32(value);
    return true;
}

void ReadOffsetText(const DATA_NODE* node, const char* name, float (&offset)[4])
{
    STRING path;
    path.Format("QVector3D[name=%s]/value", name);
    const DATA_NODE_REF found = DATA_NODE::Select(DATA_NODE_REF(node), path.GetData());
    if (found.IsNull())
        return;
    ReadToolDataFloats(found.GetString().GetData(), offset, 4);
}

// Resolves a bound reference not resolved yet; true when its entry holds a game object.
bool ResolveBound(GAME_OBJECT_REF& reference)
{
    if (reference.GetId() != 0 && reference.GetEntry() == nullptr)
        reference.Resolve();
    const GAME_OBJECT_ENTRY* entry = reference.GetEntry();
    return entry != nullptr && entry->GetObject() != nullptr;
}

i64 SelectInt64(const DATA_NODE* node, const char* path)
{
    return DATA_NODE::Select(DATA_NODE_REF(node), path).GetInt64();
}

template <typename T> i64 ConstructValue(void* memory, void*, void*)
{
    if (memory != nullptr)
        new (memory) T();
    return 0;
}

template <typename T> i64 DestroyValue(void* object, void*, void*)
{
    if (object != nullptr)
        static_cast<T*>(object)->~T();
    return 0;
}

template <typename T> void InstallNatives()
{
    MODULE_ABC* registry = MODULE_ABC::Get();
    COM_CLASS_DESCRIPTOR* d = registry ? registry->GetClassDescriptor(T::CLASS_ID) : nullptr;
    if (d == nullptr)
        return;
    d->SetMethodNative(METHOD_CONSTRUCTOR, ConstructValue<T>);
    d->SetMethodNative(METHOD_DESTRUCTOR, DestroyValue<T>);
}
} // namespace

// ---------------------------------------------------------------------------------------------

GCA_GAME_OBJECT_VALUE::~GCA_GAME_OBJECT_VALUE()
{
    if (_reference.GetId() != 0)
        _reference.Reset();
}

bool GCA_GAME_OBJECT_VALUE::Resolve()
{
    if (_reference.GetId() == 0 && _id != 0)
        _reference.SetIdentity(_id, _contextId);
    return ResolveBound(_reference);
}

bool GCA_GAME_OBJECT_VALUE::SetContext(i64 contextId)
{
    if (_id == 0)
        return false;
    if (_contextId == 0)
        _contextId = contextId;
    if (_reference.GetContextId() == 0)
        _reference.SetIdentity(_reference.GetId(), contextId); // unbinds a bound target first
    return true;
}

void GAME_OBJECT_VARIABLE::ImportToolData(const DATA_NODE* node)
{
    const i64 runtimeId = SelectInt64(node, "VARIABLE/runtimeId");
    const i64 nodeRuntimeId = SelectInt64(node, "VARIABLE/nodeRuntimeId");
    if (runtimeId == 0 || nodeRuntimeId == 0)
        return;
    _id = runtimeId;
    _contextId = 0;
    _third = static_cast<u64>(nodeRuntimeId);
}

bool GAME_OBJECT_VARIABLE::Read(CHUNK_STREAM& stream)
{
    u8 marker = 0;
    if (!stream.Fits(1))
        return false;
    stream.ReadByte(marker);
    if (marker != STORED_MARKER)
        return true;
    if (!stream.Fits(16))
        return false;
    u64 runtimeId = 0, nodeRuntimeId = 0;
    stream.ReadU64(runtimeId).ReadU64(nodeRuntimeId);
    _id = static_cast<i64>(runtimeId);
    _contextId = 0;
    _third = nodeRuntimeId;
    return true;
}

// ---------------------------------------------------------------------------------------------

GAME_OBJECT_3D_TARGET::~GAME_OBJECT_3D_TARGET()
{
    if (_reference.GetId() != 0)
        _reference.Reset();
}

bool GAME_OBJECT_3D_TARGET::Resolve(i64 contextId)
{
    if (_reference.GetId() == 0 && _runtimeId != 0)
    {
        _reference.SetIdentity(static_cast<i64>(_runtimeId), contextId);
        if (!_boneName.IsEmpty())
            _boneId = StringCrc32(_boneName);
    }
    return ResolveBound(_reference);
}

void GAME_OBJECT_3D_TARGET::ImportToolData(const DATA_NODE* node)
{
    _runtimeId = static_cast<u64>(SelectInt64(node, "PARAMETER[name=Entity]/UUID_NODE/runtimeId"));
    _boneName = DATA_NODE::Select(DATA_NODE_REF(node), "QString[name=Bone]/value").GetString();
    ReadOffsetText(node, "Local Offset", _localOffset);
    ReadOffsetText(node, "Global Offset", _globalOffset);
}

bool GAME_OBJECT_3D_TARGET::Read(CHUNK_STREAM& stream)
{
    u8 marker = 0;
    if (!stream.Fits(1))
        return false;
    stream.ReadByte(marker);
    if (marker != STORED_MARKER)
        return true;
    u64 runtimeId = 0;
    u32 length = 0;
    if (!stream.Fits(12))
        return false;
    stream.ReadU64(runtimeId).ReadU32(length);
    // The length is checked against the bytes left before anything is reserved.
    if (static_cast<u64>(length) + 2 * OFFSET_BYTES > stream.GetRemaining())
        return false;
    STRING name;
    if (length != 0)
    {
        if (!name.Reserve(static_cast<i32>(length)))
            return false;
        name.SetLength(static_cast<i32>(length));
        stream.Read(name.RawData(), length);
    }
    float local[4], global[4];
    ReadFloats(stream, local);
    ReadFloats(stream, global);
    _runtimeId = runtimeId;
    _boneName = name;
    std::memcpy(_localOffset, local, sizeof(local));
    std::memcpy(_globalOffset, global, sizeof(global));
    return true;
}

void GAME_OBJECT_3D_TARGET::Write(STREAM& stream) const
{
    stream.WriteU8(STORED_MARKER);
    stream.WriteU64(_runtimeId);
    stream.WriteU32(static_cast<u32>(_boneName.GetLength()));
    if (!_boneName.IsEmpty())
        stream.Write(_boneName.GetData(), static_cast<u32>(_boneName.GetLength()));
    for (const float value : _localOffset)
        stream.WriteF32(value);
    for (const float value : _globalOffset)
        stream.WriteF32(value);
}

// ---------------------------------------------------------------------------------------------

const COM_HANDLE* NAMED_HANDLE_LIST::Find(const NAMED_HANDLE_LIST& list, const STRING& name)
{
    static const COM_HANDLE s_empty;
    for (const NAMED_HANDLE_ENTRY* entry : list._entries)
    {
        if (entry != nullptr && entry->_name.GetLength() == name.GetLength() &&
            std::memcmp(entry->_name.GetData(), name.GetData(), static_cast<size_t>(name.GetLength())) == 0)
            return &entry->_handle;
    }
    return &s_empty;
}

COM_TOOL_DATA_HOOKS GetGameObjectToolDataHooks()
{
    COM_TOOL_DATA_HOOKS hooks;
    hooks._importValue = [](i32 classId, void* field, const DATA_NODE* element)
    {
        if (classId == GAME_OBJECT_3D_TARGET::CLASS_ID)
            static_cast<GAME_OBJECT_3D_TARGET*>(field)->ImportToolData(element);
        else if (classId == GAME_OBJECT_VARIABLE::CLASS_ID)
            static_cast<GAME_OBJECT_VARIABLE*>(field)->ImportToolData(element);
        else
            return false;
        return true;
    };
    return hooks;
}

void InstallGameObjectValueClasses()
{
    InstallNatives<GAME_OBJECT_3D_TARGET>();
    InstallNatives<GAME_OBJECT_VARIABLE>();
}
} // namespace KMT

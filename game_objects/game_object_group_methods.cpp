// The script side of groups and collections: descriptions from JSON files or from stored templates
// named by identifier, and groups pushed onto a collection.
#include "game_objects/game_object_group.h"
#include "game_objects/game_object_group_collection.h"

#include "script/script_call.h"

#include "object_model/class_declaration.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/com_declarations.h"

#include "kernel/io/file.h"
#include "kernel/io/value_serializer.h"
#include "core/mem.h"

#include <lua5.1/lua.hpp>

#include <cstdio>

namespace KMT
{
namespace
{
constexpr u32 TEMPLATE_IDENTIFIER_LENGTH = 36;
constexpr u32 TEMPLATE_IDENTIFIER_DASHES[] = {8, 13, 18, 23};
// Stored templates: "<identifier>.nochk" in this folder of the working folder, each holding the
// packed description as the chunk does after its first byte.
constexpr const char* TEMPLATE_FOLDER = "GameObjectTemplates/";
constexpr const char* TEMPLATE_EXTENSION = ".nochk";
constexpr u32 TEMPLATE_BLOCK_ALIGNMENT = 16;

i32 GroupMethodIndex(i32 classId, const char* name)
{
    const COM_CLASS_DESCRIPTOR* descriptor = FindClass(classId);
    return descriptor != nullptr ? descriptor->FindMethod(name) : -1;
}

// The frame of a group method and the group it is called on.
struct GROUP_FRAME
{
    GROUP_FRAME(lua_State* state, const char* method)
        : _frame(state, GAME_OBJECT_GROUP::CLASS_ID, GroupMethodIndex(GAME_OBJECT_GROUP::CLASS_ID, method))
    {
        if (_frame.HasSelf())
            _self = ComCast<GAME_OBJECT_GROUP>(_frame.GetObject());
    }

    SCRIPT_METHOD_FRAME _frame;
    GAME_OBJECT_GROUP* _self = nullptr;
};

int GroupInitializeFromUidMethod(lua_State* state)
{
    GROUP_FRAME call(state, "InitializeFromUID");
    if (call._self != nullptr)
        call._self->InitializeFromUid(call._frame.ReadString(0));
    return 0;
}

int GroupInitializeFromJsonMethod(lua_State* state)
{
    GROUP_FRAME call(state, "InitializeFromJson");
    if (call._self != nullptr)
        call._self->GetTemplate().LoadDescriptionFile(call._frame.ReadString(0).GetData());
    return 0;
}

int GroupCreateFromUidMethod(lua_State* state)
{
    GROUP_FRAME call(state, "CreateFromUID");
    if (call._self != nullptr)
    {
        call._self->InitializeFromUid(call._frame.ReadString(0));
        call._self->Create();
    }
    return 0;
}

int GroupCreateFromJsonMethod(lua_State* state)
{
    GROUP_FRAME call(state, "CreateFromJson");
    if (call._self != nullptr)
    {
        call._self->GetTemplate().LoadDescriptionFile(call._frame.ReadString(0).GetData());
        call._self->Create();
    }
    return 0;
}

template <void (GAME_OBJECT_GROUP::*OPERATION)()> int GroupOperationMethod(lua_State* state, const char* name)
{
    GROUP_FRAME call(state, name);
    if (call._self != nullptr)
        (call._self->*OPERATION)();
    return 0;
}

int GroupCreateMethod(lua_State* state)
{
    return GroupOperationMethod<&GAME_OBJECT_GROUP::Create>(state, "Create");
}

int GroupDestroyMethod(lua_State* state)
{
    return GroupOperationMethod<&GAME_OBJECT_GROUP::Destroy>(state, "Destroy");
}

int GroupActivateMethod(lua_State* state)
{
    return GroupOperationMethod<&GAME_OBJECT_GROUP::Activate>(state, "Activate");
}

int GroupDeactivateMethod(lua_State* state)
{
    return GroupOperationMethod<&GAME_OBJECT_GROUP::Deactivate>(state, "Deactivate");
}

template <void (GAME_OBJECT_GROUP_COLLECTION::*OPERATION)()>
int CollectionOperationMethod(lua_State* state, const char* name)
{
    SCRIPT_METHOD_FRAME frame(state, GAME_OBJECT_GROUP_COLLECTION::CLASS_ID,
                              GroupMethodIndex(GAME_OBJECT_GROUP_COLLECTION::CLASS_ID, name));
    if (auto* collection =
            frame.HasSelf() ? ComCast<GAME_OBJECT_GROUP_COLLECTION>(frame.GetObject()) : nullptr)
        (collection->*OPERATION)();
    return 0;
}

int CollectionCreateMethod(lua_State* state)
{
    return CollectionOperationMethod<&GAME_OBJECT_GROUP_COLLECTION::Create>(state, "Create");
}

int CollectionDestroyMethod(lua_State* state)
{
    return CollectionOperationMethod<&GAME_OBJECT_GROUP_COLLECTION::Destroy>(state, "Destroy");
}

int CollectionActivateMethod(lua_State* state)
{
    return CollectionOperationMethod<&GAME_OBJECT_GROUP_COLLECTION::Activate>(state, "Activate");
}

int CollectionDeactivateMethod(lua_State* state)
{
    return CollectionOperationMethod<&GAME_OBJECT_GROUP_COLLECTION::Deactivate>(state, "Deactivate");
}

int CollectionPushMethod(lua_State* state)
{
    SCRIPT_METHOD_FRAME frame(state, GAME_OBJECT_GROUP_COLLECTION::CLASS_ID,
                              GroupMethodIndex(GAME_OBJECT_GROUP_COLLECTION::CLASS_ID, "Push"));
    auto* collection = frame.HasSelf() ? ComCast<GAME_OBJECT_GROUP_COLLECTION>(frame.GetObject()) : nullptr;
    COM_HANDLE group;
    if (collection != nullptr && frame.ReadHandle(0, group) && group.IsOfClass(CLASS_GAME_OBJECT_GROUP))
        collection->Push(group);
    return 0;
}
} // namespace

bool ParseTemplateIdentifier(const char* text, u64 (&parts)[5])
{
    if (text == nullptr)
        return false;
    u32 length = 0;
    while (length <= TEMPLATE_IDENTIFIER_LENGTH && text[length] != 0)
        ++length;
    for (const u32 dash : TEMPLATE_IDENTIFIER_DASHES)
        if (dash >= length || text[dash] != '-')
            return false;
    unsigned long long read[5] = {};
    if (std::sscanf(text, "%8llx-%4llx-%4llx-%4llx-%12llx", &read[0], &read[1], &read[2], &read[3],
                    &read[4]) != 5)
        return false;
    for (u32 i = 0; i < 5; ++i)
        parts[i] = read[i];
    return true;
}

bool GAME_OBJECT_GROUP::InitializeFromUid(const STRING& identifier)
{
    // A malformed identifier is not parsed, but the description is still read again.
    u64 parts[5] = {};
    const bool parsed = ParseTemplateIdentifier(identifier.GetData(), parts);
    _template.ClearDescription();
    STRING path(TEMPLATE_FOLDER);
    path.Append(identifier);
    path.AppendCString(TEMPLATE_EXTENSION);
    FILE file(FILE_ROOT_AS_GIVEN);
    if (!file.Open(path.GetData(), FM_READ, false))
        return false;
    const u32 size = file.GetSize();
    u8* bytes = size != 0 ? static_cast<u8*>(MEM::AllocateAligned(TEMPLATE_BLOCK_ALIGNMENT, size)) : nullptr;
    const bool read = bytes != nullptr && file.ReadAt(bytes, 0, size, true);
    file.Close();
    if (!read)
    {
        if (bytes != nullptr)
            MEM::FreeAligned(bytes);
        return false;
    }
    MEMORY_VALUE_SERIALIZER reader;
    reader.Adopt(bytes, size);
    return _template.ReadDescription(reader) && parsed;
}

void DeclareGameObjectGroupMethods(COM_CLASS_DESCRIPTOR* descriptor)
{
    const COM_METHOD_ROW methods[] = {
        {"InitializeFromUID", 2, GroupInitializeFromUidMethod, nullptr, {CLASS_STRING}, CLASS_RESERVED},
        {"InitializeFromJson", 2, GroupInitializeFromJsonMethod, nullptr, {CLASS_STRING}, CLASS_RESERVED},
        {"CreateFromUID", 2, GroupCreateFromUidMethod, nullptr, {CLASS_STRING}, CLASS_RESERVED},
        {"CreateFromJson", 2, GroupCreateFromJsonMethod, nullptr, {CLASS_STRING}, CLASS_RESERVED},
        {"Create", 2, GroupCreateMethod, nullptr, {}, CLASS_RESERVED},
        {"Destroy", 2, GroupDestroyMethod, nullptr, {}, CLASS_RESERVED},
        {"Activate", 2, GroupActivateMethod, nullptr, {}, CLASS_RESERVED},
        {"Deactivate", 2, GroupDeactivateMethod, nullptr, {}, CLASS_RESERVED},
    };
    AddMethodRows(descriptor, methods);
}

void DeclareGameObjectGroupCollectionMethods(COM_CLASS_DESCRIPTOR* descriptor)
{
    const COM_METHOD_ROW methods[] = {
        {"Push", 2, CollectionPushMethod, nullptr, {CLASS_GAME_OBJECT_GROUP}, CLASS_RESERVED},
        {"Create", 2, CollectionCreateMethod, nullptr, {}, CLASS_RESERVED},
        {"Destroy", 2, CollectionDestroyMethod, nullptr, {}, CLASS_RESERVED},
        {"Activate", 2, CollectionActivateMethod, nullptr, {}, CLASS_RESERVED},
        {"Deactivate", 2, CollectionDeactivateMethod, nullptr, {}, CLASS_RESERVED},
    };
    AddMethodRows(descriptor, methods);
}
} // namespace KMT

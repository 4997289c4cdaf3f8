// The attribute containers' script methods: self and the typed argument read by the method frame,
// the container's operation, one result pushed (its zero value on a mismatch or without self).
#include "script/attribute_container_methods.h"

#include "script/script_call.h"

#include "object_model/class_declaration.h"
#include "object_model/class_registry.h"
#include "object_model/com_attribute_container.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/com_handle.h"

#include "core/string.h"

#include <lua5.1/lua.hpp>

#include <cstring>
#include <utility>

namespace KMT
{
namespace
{
enum FAMILY : i32
{
    FAMILY_PUSH = 3,
    FAMILY_INSERT = 14,
    FAMILY_SET = 25,
    FAMILY_GET = 36,
    FAMILY_REMOVE_ENTRIES = 49,
    FAMILY_FIND = 60,
};
constexpr i32 METHOD_COUNT = 71;
constexpr i32 OFFSET_SET_MANAGED_TYPE = 47;
constexpr i32 OFFSET_GET_MANAGED_TYPE = 48;

// The element classes in the order of each family.
constexpr i32 ROW_CLASSES[] = {CLASS_FLOAT,      CLASS_INT,         CLASS_BOOL,        CLASS_STRING,
                               CLASS_QUATERNION, CLASS_VECTOR,      CLASS_POINT_2D,    CLASS_ANGLE_3D,
                               CLASS_COLOR,      CLASS_COLOR_FLOAT, CLASS_COMMUNICATOR};
constexpr u32 ROW_COUNT = sizeof(ROW_CLASSES) / sizeof(ROW_CLASSES[0]);

i32 MethodIndex(i32 offset)
{
    const i32 first = FirstAttributeContainerMethod(FindClass(CLASS_COM_ATTRIBUTE_CONTAINER_ABC));
    return first < 0 ? -1 : first + offset;
}

COM_ATTRIBUTE_CONTAINER_ABC* ContainerOf(SCRIPT_METHOD_FRAME& frame)
{
    return frame.HasSelf() ? ComCast<COM_ATTRIBUTE_CONTAINER_ABC>(frame.GetObject()) : nullptr;
}

// One argument of an element class, as the class holds it.
struct ARGUMENT
{
    alignas(16) u8 _bytes[16] = {};
    STRING _text;
    COM_HANDLE _handle;

    void Read(SCRIPT_METHOD_FRAME& frame, i32 k, i32 classId)
    {
        switch (classId)
        {
        case CLASS_FLOAT:
        {
            const float value = frame.ReadFloat(k);
            std::memcpy(_bytes, &value, 4);
            break;
        }
        case CLASS_INT:
        {
            const i32 value = frame.ReadInt(k);
            std::memcpy(_bytes, &value, 4);
            break;
        }
        case CLASS_BOOL:
            _bytes[0] = frame.ReadBool(k) ? 1 : 0;
            break;
        case CLASS_STRING:
            _text = frame.ReadString(k);
            break;
        case CLASS_COMMUNICATOR:
            // nil stands for an empty reference.
            if (!frame.ReadHandle(k, _handle))
                _handle.Release();
            break;
        default:
            frame.ReadValue(k, _bytes, FindClass(classId));
            break;
        }
    }
    void* Pointer(i32 classId)
    {
        return classId == CLASS_STRING ? static_cast<void*>(&_text) : static_cast<void*>(_bytes);
    }

    int Push(SCRIPT_METHOD_FRAME& frame, i32 classId)
    {
        switch (classId)
        {
        case CLASS_FLOAT:
        {
            float value;
            std::memcpy(&value, _bytes, 4);
            return frame.PushFloat(value);
        }
        case CLASS_INT:
        {
            i32 value;
            std::memcpy(&value, _bytes, 4);
            return frame.PushInt(value);
        }
        case CLASS_BOOL:
            return frame.PushBool(_bytes[0] != 0);
        case CLASS_STRING:
            // Up to the first zero byte.
            return frame.PushString(STRING(_text.GetData()));
        case CLASS_COMMUNICATOR:
            return frame.PushHandle(_handle);
        default:
            return frame.PushValue(_bytes, FindClass(classId));
        }
    }
};

template <i32 FAMILY_START, u32 ROW> int FamilyMethod(lua_State* state)
{
    constexpr i32 classId = ROW_CLASSES[ROW];
    SCRIPT_METHOD_FRAME frame(state, CLASS_COM_ATTRIBUTE_CONTAINER_ABC, MethodIndex(FAMILY_START + ROW));
    COM_ATTRIBUTE_CONTAINER_ABC* container = ContainerOf(frame);
    if (container == nullptr)
        return frame.PushDefault();
    const bool ci = classId == CLASS_COMMUNICATOR;
    ARGUMENT argument;
    i32 index = 0;
    if constexpr (FAMILY_START == FAMILY_INSERT || FAMILY_START == FAMILY_SET || FAMILY_START == FAMILY_GET)
        index = frame.ReadInt(0);
    if constexpr (FAMILY_START != FAMILY_GET)
        argument.Read(frame, FAMILY_START == FAMILY_INSERT || FAMILY_START == FAMILY_SET ? 1 : 0, classId);
    switch (FAMILY_START)
    {
    case FAMILY_PUSH:
        ci ? container->PushCI(argument._handle) : container->PushValue(classId, argument.Pointer(classId));
        return 0;
    case FAMILY_INSERT:
        ci ? container->InsertCI(index, argument._handle)
           : container->InsertValue(classId, index, argument.Pointer(classId));
        return 0;
    case FAMILY_SET:
        ci ? container->SetCI(index, argument._handle)
           : container->SetValueAt(classId, index, argument.Pointer(classId));
        return 0;
    case FAMILY_GET:
    {
        const bool found = ci ? container->GetCI(index, argument._handle)
                              : container->GetValueAt(classId, index, argument.Pointer(classId));
        return found ? argument.Push(frame, classId) : frame.PushDefault();
    }
    case FAMILY_REMOVE_ENTRIES:
        ci ? container->RemoveEntriesCI(argument._handle)
           : container->RemoveEntries(classId, argument.Pointer(classId));
        return 0;
    default:
        return frame.PushInt(ci ? container->FindCI(argument._handle)
                                : container->FindValue(classId, argument.Pointer(classId)));
    }
}

int GetNbrElements(lua_State* state)
{
    SCRIPT_METHOD_FRAME frame(state, CLASS_COM_ATTRIBUTE_CONTAINER_ABC, MethodIndex(0));
    COM_ATTRIBUTE_CONTAINER_ABC* container = ContainerOf(frame);
    return container ? frame.PushInt(static_cast<i32>(container->GetCount())) : frame.PushDefault();
}

int ClearMethod(lua_State* state)
{
    SCRIPT_METHOD_FRAME frame(state, CLASS_COM_ATTRIBUTE_CONTAINER_ABC, MethodIndex(1));
    if (COM_ATTRIBUTE_CONTAINER_ABC* container = ContainerOf(frame))
        container->ClearIfAny();
    return 0;
}

int RemoveMethod(lua_State* state)
{
    SCRIPT_METHOD_FRAME frame(state, CLASS_COM_ATTRIBUTE_CONTAINER_ABC, MethodIndex(2));
    if (COM_ATTRIBUTE_CONTAINER_ABC* container = ContainerOf(frame))
        container->RemoveChecked(frame.ReadInt(0));
    return 0;
}

int SetManagedType(lua_State* state)
{
    SCRIPT_METHOD_FRAME frame(state, CLASS_COM_ATTRIBUTE_CONTAINER_ABC, MethodIndex(OFFSET_SET_MANAGED_TYPE));
    if (COM_ATTRIBUTE_CONTAINER_ABC* container = ContainerOf(frame))
        container->SetManagedTypeId(frame.ReadInt(0));
    return 0;
}

int GetManagedType(lua_State* state)
{
    SCRIPT_METHOD_FRAME frame(state, CLASS_COM_ATTRIBUTE_CONTAINER_ABC, MethodIndex(OFFSET_GET_MANAGED_TYPE));
    COM_ATTRIBUTE_CONTAINER_ABC* container = ContainerOf(frame);
    return frame.PushInt(container ? container->GetManagedTypeId() : -1);
}

// The functions of one family, in row order.
template <i32 FAMILY_START, u32... ROWS>
constexpr void FillFamily(COM_LUA_FUNCTION* out, std::integer_sequence<u32, ROWS...>)
{
    ((out[FAMILY_START + ROWS] = FamilyMethod<FAMILY_START, ROWS>), ...);
}

struct FUNCTION_TABLE
{
    COM_LUA_FUNCTION _functions[METHOD_COUNT] = {};
    FUNCTION_TABLE()
    {
        using ROWS = std::make_integer_sequence<u32, ROW_COUNT>;
        _functions[0] = GetNbrElements;
        _functions[1] = ClearMethod;
        _functions[2] = RemoveMethod;
        FillFamily<FAMILY_PUSH>(_functions, ROWS{});
        FillFamily<FAMILY_INSERT>(_functions, ROWS{});
        FillFamily<FAMILY_SET>(_functions, ROWS{});
        FillFamily<FAMILY_GET>(_functions, ROWS{});
        _functions[OFFSET_SET_MANAGED_TYPE] = SetManagedType;
        _functions[OFFSET_GET_MANAGED_TYPE] = GetManagedType;
        FillFamily<FAMILY_REMOVE_ENTRIES>(_functions, ROWS{});
        FillFamily<FAMILY_FIND>(_functions, ROWS{});
    }
};
} // namespace

void DeclareAttributeContainerScriptMethods()
{
    const i32 first = MethodIndex(0);
    if (first < 0)
        return;
    static const FUNCTION_TABLE table;
    COM_SCRIPT_FUNCTION_ROW rows[METHOD_COUNT];
    for (i32 i = 0; i < METHOD_COUNT; ++i)
        rows[i] = COM_SCRIPT_FUNCTION_ROW{first + i, table._functions[i]};
    BindScriptFunctions(MODULE_ABC::Get(), CLASS_COM_ATTRIBUTE_CONTAINER_ABC, rows, METHOD_COUNT);
}
} // namespace KMT

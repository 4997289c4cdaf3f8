// Held copies of variable values: blocks by type, copies and comparison.
#include "GameEngine/Sources/Variables/variable_value.h"

#include "GameEngine/Sources/Variables/game_object_value.h"
#include "GameEngine/Sources/Variables/variable_binding.h"
#include "GameEngine/Sources/Variables/variable_entry.h"

#include "object_model/com_handle.h"

#include "core/mem.h"
#include "core/string.h"

#include <cstring>
#include <new>

namespace KMT
{
namespace
{
constexpr u32 HELD_VECTOR_2_BYTES = 8;
constexpr u32 HELD_VECTOR_4_BYTES = 16;

bool HoldsBlock(i32 type)
{
    switch (type)
    {
    case VT_VECTOR_2:
    case VT_STRING:
    case VT_VECTOR_4:
    case VT_COM_INSTANCE:
    case VT_GAME_OBJECT:
        return true;
    default:
        return false;
    }
}

// Zeroed: a held vector may be saved before it is first assigned.
void* NewZeroedBlock(u32 alignment, u32 size)
{
    void* block = MEM::AllocateAligned(alignment, size);
    if (block != nullptr)
        std::memset(block, 0, size);
    return block;
}

bool SameFloats(const void* a, const void* b, u32 count)
{
    const float* x = static_cast<const float*>(a);
    const float* y = static_cast<const float*>(b);
    for (u32 i = 0; i < count; ++i)
    {
        if (!(x[i] == y[i]))
            return false;
    }
    return true;
}
} // namespace

void VARIABLE_VALUE::Clear()
{
    if (HoldsBlock(_type) && _field._block != nullptr)
    {
        switch (_type)
        {
        case VT_STRING:
            static_cast<STRING*>(_field._block)->~STRING();
            MEM::Free(_field._block);
            break;
        case VT_COM_INSTANCE:
            static_cast<COM_HANDLE*>(_field._block)->~COM_HANDLE();
            MEM::Free(_field._block);
            break;
        case VT_GAME_OBJECT:
            DestroyGameObjectValue(_field._block);
            break;
        default:
            MEM::FreeAligned(_field._block);
            break;
        }
    }
    _field._block = nullptr;
    std::memset(_field._bytes, 0, sizeof(_field._bytes));
    _type = VT_NONE;
}

void VARIABLE_VALUE::SetType(u32 type)
{
    if (type > VT_NONE)
        type = VT_NONE;
    if (static_cast<u32>(_type) == type)
        return;
    Clear();
    _type = static_cast<i32>(type);
    switch (type)
    {
    case VT_VECTOR_2:
        _field._block = NewZeroedBlock(16, HELD_VECTOR_2_BYTES);
        break;
    case VT_VECTOR_4:
        _field._block = NewZeroedBlock(16, HELD_VECTOR_4_BYTES);
        break;
    case VT_STRING:
        _field._block = new (MEM::Allocate(sizeof(STRING))) STRING();
        break;
    case VT_COM_INSTANCE:
        _field._block = new (MEM::Allocate(sizeof(COM_HANDLE))) COM_HANDLE();
        break;
    case VT_GAME_OBJECT:
        _field._block = CreateGameObjectValue();
        break;
    default:
        break;
    }
}

void* VARIABLE_VALUE::GetValue() const
{
    if (_type == VT_NONE)
        return nullptr;
    if (_type == VT_COMMUNICATOR || HoldsBlock(_type))
        return _field._block;
    return const_cast<u8*>(_field._bytes);
}

void VARIABLE_VALUE::SetCommunicator(void* object)
{
    if (_type == VT_COMMUNICATOR)
        _field._block = object;
}

void VARIABLE_VALUE::Assign(const VARIABLE_ENTRY& entry)
{
    SetType(entry.GetType());
    if (_type == VT_COMMUNICATOR)
        _field._block = entry.GetValue();
    else
        CopyVariableValue(static_cast<u8>(_type), GetValue(), entry.GetValue());
}

void VARIABLE_VALUE::AssignGameObject(const void* reference)
{
    SetType(VT_GAME_OBJECT);
    if (reference != nullptr)
        SetGameObjectValueId(_field._block, GetGameObjectValueId(reference));
}

void VARIABLE_VALUE::Copy(const VARIABLE_VALUE& other)
{
    if (&other == this)
        return;
    SetType(other.GetType());
    if (_type == VT_COMMUNICATOR)
        _field._block = other._field._block;
    else
        CopyVariableValue(static_cast<u8>(_type), GetValue(), other.GetValue());
}

void VARIABLE_VALUE::ReadFromBinding(VARIABLE_BINDING& binding)
{
    if (const VARIABLE_ENTRY* entry = binding.GetVariable())
        Assign(*entry);
}

bool VARIABLE_VALUE::Equals(const VARIABLE_VALUE& other) const
{
    if (_type != other._type)
        return false;
    const void* a = GetValue();
    const void* b = other.GetValue();
    switch (_type)
    {
    case VT_BOOL:
        return _field._bytes[0] == other._field._bytes[0];
    case VT_INT:
    case VT_CRC:
        return std::memcmp(a, b, 4) == 0;
    case VT_FLOAT:
        return SameFloats(a, b, 1);
    case VT_VECTOR_2:
        return a != nullptr && b != nullptr && SameFloats(a, b, 2);
    case VT_VECTOR_4:
        return a != nullptr && b != nullptr && SameFloats(a, b, 3);
    case VT_STRING:
        return a != nullptr && b != nullptr &&
               static_cast<const STRING*>(a)->Equals(*static_cast<const STRING*>(b));
    case VT_COMMUNICATOR:
        return a == b;
    case VT_COM_INSTANCE:
        return a != nullptr && b != nullptr &&
               static_cast<const COM_HANDLE*>(a)->Get() == static_cast<const COM_HANDLE*>(b)->Get();
    case VT_GAME_OBJECT:
        return GetGameObjectValueId(a) == GetGameObjectValueId(b);
    case VT_NONE:
        return true;
    default:
        return false;
    }
}
} // namespace KMT

// Variables and local variables: construction, the copy rule of each value type, value blocks.
#include "GameEngine/Sources/Variables/variable_entry.h"

#include "GameEngine/Sources/Variables/game_object_value.h"

#include "object_model/com_handle.h"

#include "core/hash.h"
#include "core/mem.h"

#include <cstring>
#include <new>

namespace KMT
{
namespace
{
u32 NameCrc(const char* name)
{
    return name ? Crc32(name, static_cast<u32>(std::strlen(name))) : 0;
}

constexpr u32 VECTOR_4_BYTES = 16;
constexpr u32 VECTOR_2_BYTES = 8;
} // namespace

VARIABLE_ENTRY::VARIABLE_ENTRY(const char* name, const STRING& label, u8 type, void* value)
    : VARIABLE_ENTRY(name, label, NameCrc(name), type, value)
{
}

VARIABLE_ENTRY::VARIABLE_ENTRY(const char* name, const STRING& label, u32 nameCrc, u8 type, void* value)
    : _label(label), _value(value), _name(name), _nameCrc(nameCrc), _type(type)
{
}

VARIABLE_ENTRY::VARIABLE_ENTRY(const VARIABLE_ENTRY& other)
    : _label(other._label), _value(other._value), _name(other._name), _nameCrc(other._nameCrc),
      _flags(other._flags), _type(other._type)
{
}

VARIABLE_ENTRY::~VARIABLE_ENTRY()
{
    SPIN_LOCK_SCOPE scope(_listeners.GetLock());
    _listeners.NotifyEach1(reinterpret_cast<LISTENER_ARG>(this));
}

void VARIABLE_ENTRY::SetValue(const void* source)
{
    if (_type == VT_COMMUNICATOR)
    {
        _value = const_cast<void*>(source);
        return;
    }
    CopyVariableValue(_type, _value, source);
}

void VARIABLE_ENTRY::SetGameObjectValue(const void* reference)
{
    if (_type == VT_GAME_OBJECT)
        AssignGameObjectValue(_value, reference);
}

void VARIABLE_ENTRY::AssignStringValue(const char* text)
{
    if (_type == VT_STRING && _value != nullptr)
        *static_cast<STRING*>(_value) = text != nullptr ? text : "";
}

void CopyVariableValue(u8 type, void* destination, const void* source)
{
    if (destination == nullptr || source == nullptr || destination == source)
        return;
    switch (type)
    {
    case VT_BOOL:
        std::memcpy(destination, source, 1);
        break;
    case VT_INT:
    case VT_CRC:
    case VT_FLOAT:
        std::memcpy(destination, source, 4);
        break;
    case VT_VECTOR_2:
        std::memcpy(destination, source, VECTOR_2_BYTES);
        break;
    case VT_VECTOR_4:
        std::memcpy(destination, source, VECTOR_4_BYTES);
        break;
    case VT_STRING:
        *static_cast<STRING*>(destination) = *static_cast<const STRING*>(source);
        break;
    case VT_COM_INSTANCE:
        static_cast<COM_HANDLE*>(destination)->Copy(*static_cast<const COM_HANDLE*>(source));
        break;
    case VT_GAME_OBJECT:
        // The identity only: the target binds again on its next use.
        SetGameObjectValueId(destination, GetGameObjectValueId(source));
        break;
    default:
        // Communicators are copied by pointer into the entry.
        break;
    }
}

// ---------------------------------------------------------------------------------------------

LOCAL_VARIABLE::LOCAL_VARIABLE(const STRING& name, u32 nameCrc, u8 type)
    : _nameCrc(nameCrc), _type(type), _name(name)
{
    switch (type)
    {
    case VT_VECTOR_2:
        // Zeroed so that no stale bytes reach a save before the first assignment.
        _slot._block = MEM::Allocate(VECTOR_2_BYTES);
        if (_slot._block)
            std::memset(_slot._block, 0, VECTOR_2_BYTES);
        _onHeap = 1;
        break;
    case VT_VECTOR_4:
        _slot._block = MEM::AllocateAligned(16, VECTOR_4_BYTES);
        if (_slot._block)
            std::memset(_slot._block, 0, VECTOR_4_BYTES);
        _onHeap = 1;
        break;
    case VT_STRING:
        _slot._block = new (MEM::Allocate(sizeof(STRING))) STRING();
        _onHeap = 1;
        break;
    case VT_COM_INSTANCE:
        _slot._block = new (MEM::Allocate(sizeof(COM_HANDLE))) COM_HANDLE();
        _onHeap = 1;
        break;
    case VT_GAME_OBJECT:
        _slot._block = CreateGameObjectValue();
        _onHeap = 1;
        break;
    default:
        break;
    }
}

LOCAL_VARIABLE::~LOCAL_VARIABLE()
{
    if (!_onHeap || _slot._block == nullptr)
        return;
    switch (_type)
    {
    case VT_VECTOR_2:
        MEM::Free(_slot._block);
        break;
    case VT_VECTOR_4:
        MEM::FreeAligned(_slot._block);
        break;
    case VT_STRING:
        static_cast<STRING*>(_slot._block)->~STRING();
        MEM::Free(_slot._block);
        break;
    case VT_COM_INSTANCE:
        static_cast<COM_HANDLE*>(_slot._block)->~COM_HANDLE();
        MEM::Free(_slot._block);
        break;
    case VT_GAME_OBJECT:
        DestroyGameObjectValue(_slot._block);
        break;
    default:
        break;
    }
}

void* LOCAL_VARIABLE::GetValue()
{
    // A communicator variable's value is the object itself: none until one is assigned.
    if (_type == VT_COMMUNICATOR)
        return nullptr;
    return _onHeap ? _slot._block : _slot._bytes;
}
} // namespace KMT

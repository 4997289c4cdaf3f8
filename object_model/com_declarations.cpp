// Declarations of classes: method descriptors, the 44 generic methods, properties and their
// adders, enumerations and constants, and the argument pack's byte encoding.
#include "object_model/com_declarations.h"

#include "object_model/class_registry.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/com_handle.h"
#include "object_model/com_script_hooks.h"
#include "object_model/communicator.h"

#include "core/mem.h"

#include <cmath>
#include <cstring>

namespace KMT
{
namespace
{
// The descriptors of entries 0 to 4 and "DoNothing": one set for the whole program.
struct SHARED_GENERIC_METHODS
{
    COM_METHOD_DESCRIPTOR* _methods[5] = {};
    COM_METHOD_DESCRIPTOR* _doNothing = nullptr;
};

SHARED_GENERIC_METHODS& SharedGenericMethods()
{
    static SHARED_GENERIC_METHODS shared = []
    {
        SHARED_GENERIC_METHODS created;
        static const char* const names[5] = {"Constructor", "Destructor", "GetStringValue", "SetStringValue",
                                             "ConstructorInMemory"};
        const u32 flags = COM_METHOD_DESCRIPTOR::FLAG_DECLARED;
        for (u32 i = 0; i < 5; ++i)
            created._methods[i] = COM_METHOD_DESCRIPTOR::Create(names[i], 2, flags);
        created._doNothing = COM_METHOD_DESCRIPTOR::Create("DoNothing", 2, flags);
        return created;
    }();
    return shared;
}

// Setter and getter names of generic accessors 6 to 43 with their value class.
struct GENERIC_ACCESSOR
{
    const char* _setter;
    const char* _getter;
    i32 _valueClass;
};

constexpr GENERIC_ACCESSOR GENERIC_ACCESSORS[] = {
    {"GenericSetFloat", "GenericGetFloat", CLASS_FLOAT},
    {"GenericSetInt", "GenericGetInt", CLASS_INT},
    {"GenericSetBool", "GenericGetBool", CLASS_BOOL},
    {"GenericSetCI", "GenericGetCI", CLASS_COMMUNICATOR},
    {"GenericSetString", "GenericGetString", CLASS_STRING},
    {"GenericSetChar", "GenericGetChar", CLASS_CHAR},
    {"GenericSetShort", "GenericGetShort", CLASS_SHORT},
    {"GenericSetQuaternion", "GenericGetQuaternion", CLASS_QUATERNION},
    {"GenericSetVector", "GenericGetVector", CLASS_VECTOR},
    {"GenericSetPoint2D", "GenericGetPoint2D", CLASS_POINT_2D},
    {"GenericSetColor", "GenericGetColor", CLASS_COLOR},
    {"GenericSetColorFloat", "GenericGetColorFloat", CLASS_COLOR_FLOAT},
    {"GenericSetAngle3D", "GenericGetAngle3D", CLASS_ANGLE_3D},
    {"GenericSetVectorContainer", "GenericGetVectorContainer", CLASS_COM_ATTRIBUTE_VECTOR},
    {"GenericSetDListContainer", "GenericGetListContainer", CLASS_COM_ATTRIBUTE_DLIST},
    {"GenericSetKpf", "GenericGetKpf", CLASS_KPF_COM_CLASS},
    {"GenericSetScriptableObject", "GenericGetScriptableObject", CLASS_SCRIPTABLE_OBJECT},
    {"GenericSetGameObject3dTarget", "GenericGetGameObject3dTarget", CLASS_GAME_OBJECT_3D_TARGET},
    {"GenericSetGameObjectVariable", "GenericGetGameObjectVariable", CLASS_GAME_OBJECT_VARIABLE},
};
static_assert(sizeof(GENERIC_ACCESSORS) / sizeof(GENERIC_ACCESSORS[0]) * 2 + METHOD_FIRST_GENERIC_ACCESSOR ==
              METHOD_GENERIC_COUNT);
} // namespace

bool IsSharedGenericMethod(const COM_METHOD_DESCRIPTOR* method)
{
    const SHARED_GENERIC_METHODS& shared = SharedGenericMethods();
    for (const COM_METHOD_DESCRIPTOR* candidate : shared._methods)
    {
        if (candidate == method)
            return true;
    }
    return method == shared._doNothing;
}

void COM_CLASS_DESCRIPTOR::RegisterGenericAccessors()
{
    const SHARED_GENERIC_METHODS& shared = SharedGenericMethods();
    _methods.Reserve(_methods.GetCount() + GENERIC_METHOD_COUNT);
    for (COM_METHOD_DESCRIPTOR* method : shared._methods)
        _methods.PushBack(COM_METHOD_ENTRY{method, nullptr, nullptr, 0});

    const u32 copyFlags = COM_METHOD_DESCRIPTOR::FLAG_DECLARED;
    COM_METHOD_DESCRIPTOR* copy = COM_METHOD_DESCRIPTOR::Create("Copy", 0, copyFlags);
    copy->AddParameter(this);
    _methods.PushBack(COM_METHOD_ENTRY{copy, nullptr, nullptr, 0});

    COM_CLASS_DESCRIPTOR* intClass = GetRegisteredClassDescriptor(CLASS_INT);
    const u32 flags = COM_METHOD_DESCRIPTOR::FLAG_DECLARED | COM_METHOD_DESCRIPTOR::FLAG_GENERIC_ACCESSOR;
    for (const GENERIC_ACCESSOR& accessor : GENERIC_ACCESSORS)
    {
        COM_CLASS_DESCRIPTOR* valueClass = GetRegisteredClassDescriptor(accessor._valueClass);
        COM_METHOD_DESCRIPTOR* setter = COM_METHOD_DESCRIPTOR::Create(accessor._setter, 0, flags);
        setter->AddParameter(intClass);
        setter->AddParameter(intClass);
        setter->AddParameter(valueClass);
        _methods.PushBack(COM_METHOD_ENTRY{setter, nullptr, GetComScriptHooks()._genericSetValue, 0});
        COM_METHOD_DESCRIPTOR* getter = COM_METHOD_DESCRIPTOR::Create(accessor._getter, 0, flags);
        getter->AddParameter(intClass);
        getter->AddParameter(intClass);
        getter->SetResult(valueClass);
        _methods.PushBack(COM_METHOD_ENTRY{getter, nullptr, GetComScriptHooks()._genericGetValue, 0});
    }
}

// ---------------------------------------------------------------------------------------------
// Method descriptors.

COM_METHOD_DESCRIPTOR* COM_METHOD_DESCRIPTOR::Create(const char* name, i16 accessLevel, const u32& flags)
{
    COM_METHOD_DESCRIPTOR* method = new COM_METHOD_DESCRIPTOR();
    method->_name = name;
    method->_accessLevel = accessLevel;
    method->_flags = flags;
    return method;
}

COM_METHOD_DESCRIPTOR::~COM_METHOD_DESCRIPTOR()
{
    for (PARAMETER_ENTRY& entry : _parameters)
        delete entry._parameter;
    delete _result;
}

void COM_METHOD_DESCRIPTOR::AddParameter(COM_CLASS_DESCRIPTOR* type)
{
    _parameters.PushBack(PARAMETER_ENTRY{new COM_METHOD_PARAMETER{nullptr, type, -1}, -1});
}

void COM_METHOD_DESCRIPTOR::SetResult(COM_CLASS_DESCRIPTOR* type)
{
    delete _result;
    _result = new COM_METHOD_PARAMETER{nullptr, type, -1};
}

const COM_METHOD_PARAMETER* COM_METHOD_DESCRIPTOR::FindParameter(const STRING& name) const
{
    const u32 length = static_cast<u32>(name.GetLength());
    for (const PARAMETER_ENTRY& entry : _parameters)
    {
        const char* parameterName = entry._parameter->_name ? entry._parameter->_name : "";
        if (std::strlen(parameterName) == length && std::memcmp(parameterName, name.GetData(), length) == 0)
            return entry._parameter;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Enumerations.

COM_ENUM* COM_ENUM::Create(const char* name)
{
    COM_ENUM* enumeration = new COM_ENUM();
    enumeration->_name = name;
    return enumeration;
}

COM_ENUM::~COM_ENUM()
{
    _notOwned = 0;
    Clear();
}

void COM_ENUM::AddValue(const char* name, i32 value)
{
    COM_ENUM_VALUE* node = new COM_ENUM_VALUE();
    node->_name = name;
    node->_value = value;
    node->_older = _last;
    if (_last)
        _last->_newer = node;
    else
        _first = node;
    _last = node;
    ++_count;
}

void COM_ENUM::CopyFrom(const COM_ENUM& other)
{
    if (&other == this)
        return;
    _one = other._one;
    _zero = other._zero;
    _name = other._name;
    Clear();
    _notOwned = 0;
    for (const COM_ENUM_VALUE* value = other._first; value; value = value->_newer)
        AddValue(value->_name, value->_value);
}

void COM_ENUM::Clear()
{
    MEM::Free(_buffer);
    _buffer = nullptr;
    COM_ENUM_VALUE* node = _first;
    while (node)
    {
        COM_ENUM_VALUE* next = node->_newer;
        if (!_notOwned)
            delete node;
        node = next;
    }
    _first = nullptr;
    _last = nullptr;
    _count = 0;
}

const COM_ENUM_VALUE* COM_ENUM::FindValue(const char* name) const
{
    for (const COM_ENUM_VALUE* value = _first; value; value = value->_newer)
    {
        if (value->_name && name && std::strcmp(value->_name, name) == 0)
            return value;
    }
    return nullptr;
}

COM_ENUM_CONSTRAINT::~COM_ENUM_CONSTRAINT()
{
    delete _enum;
}

COM_PROPERTY_CONSTRAINT* COM_ENUM_CONSTRAINT::Clone() const
{
    COM_ENUM* copy = nullptr;
    if (_enum)
    {
        copy = COM_ENUM::Create(_enum->_name);
        copy->CopyFrom(*_enum);
    }
    return new COM_ENUM_CONSTRAINT(copy);
}

void COM_ENUM_CONSTRAINT::SetEnum(COM_ENUM* enumeration)
{
    if (_enum != enumeration)
        delete _enum;
    _enum = enumeration;
}

void COM_CLASS_DESCRIPTOR::AddEnum(COM_ENUM* enumeration, u8 flags)
{
    _enums.PushBack(COM_ENUM_ENTRY{enumeration, flags});
}

void COM_CLASS_DESCRIPTOR::AddConstant(const char* name, i32 value)
{
    for (COM_ENUM_ENTRY& entry : _enums)
    {
        if (entry._enum && entry._enum->_name && std::strcmp(entry._enum->_name, "DEFAULT") == 0)
        {
            entry._enum->AddValue(name, value);
            return;
        }
    }
    COM_ENUM* defaults = COM_ENUM::Create("DEFAULT");
    AddEnum(defaults, 0);
    defaults->AddValue(name, value);
}

// ---------------------------------------------------------------------------------------------
// Properties.

COM_PROPERTY::~COM_PROPERTY()
{
    delete _constraint;
}

void COM_PROPERTY::CopyFrom(const COM_PROPERTY& other)
{
    if (&other == this)
        return;
    _referenceCount = other._referenceCount;
    _accessLevel = other._accessLevel;
    _name = other._name;
    _group = other._group;
    _type = other._type;
    _flags = other._flags;
    _reserved = other._reserved;
    _getterIndex = other._getterIndex;
    _setterIndex = other._setterIndex;
    _storageKind = other._storageKind;
    _constraintKind = other._constraintKind;
    delete _constraint;
    _constraint = other._constraint ? other._constraint->Clone() : nullptr;
    _unit = other._unit;
    _offset = other._offset;
    _referenceFlag = other._referenceFlag;
    _index = other._index;
    _dynamicAttributeIndex = other._dynamicAttributeIndex;
    _elementClassId = other._elementClassId;
}

float COM_PROPERTY::ToStored(i32 unit, float shown)
{
    switch (unit)
    {
    case UNIT_DEGREES:
        return shown * 0.01745329f;
    case UNIT_THOUSANDTH:
        return shown / 1000.0f;
    case UNIT_THOUSANDS:
        return shown * 1000.0f;
    case UNIT_KMH:
        return shown / 3.6f;
    case UNIT_SQUARED:
        return shown * shown;
    case UNIT_PERCENT:
        return shown * 0.01f;
    default:
        return shown;
    }
}

float COM_PROPERTY::ToShown(i32 unit, float stored)
{
    switch (unit)
    {
    case UNIT_DEGREES:
        return stored * 57.29578f;
    case UNIT_THOUSANDTH:
        return stored * 1000.0f;
    case UNIT_THOUSANDS:
        return stored / 1000.0f;
    case UNIT_KMH:
        return stored * 3.6f;
    case UNIT_SQUARED:
        return std::sqrt(stored);
    case UNIT_PERCENT:
        return stored / 0.01f;
    default:
        return stored;
    }
}

// Bytes of a plain value of a value class at its offset; 0 for types handled otherwise.
static u32 PlainValueSize(i32 classId)
{
    switch (classId)
    {
    case CLASS_BOOL:
    case CLASS_CHAR:
        return 1;
    case CLASS_INT:
    case CLASS_COLOR:
        return 4;
    case CLASS_SHORT:
        return 2;
    case CLASS_ANGLE_3D:
        return 12;
    case CLASS_COLOR_FLOAT:
    case CLASS_QUATERNION:
    case CLASS_VECTOR:
        return 16;
    case CLASS_POINT_2D:
    case CLASS_SCRIPTABLE_OBJECT:
        return 8;
    default:
        return 0;
    }
}

bool COM_PROPERTY::GetNative(const void* object, void* value) const
{
    if (_offset < 0 || !object || !value || !_type)
        return false;
    const u8* field = static_cast<const u8*>(object) + _offset;
    const i32 classId = _type->GetClassId();
    if (classId == CLASS_FLOAT)
    {
        float stored;
        std::memcpy(&stored, field, sizeof(stored));
        const float shown = ToShown(_unit, stored);
        std::memcpy(value, &shown, sizeof(shown));
        return true;
    }
    if (classId == CLASS_STRING)
    {
        *static_cast<STRING*>(value) = *reinterpret_cast<const STRING*>(field);
        return true;
    }
    if (_type->HasInstances())
    {
        static_cast<COM_HANDLE*>(value)->Copy(*reinterpret_cast<const COM_HANDLE*>(field));
        return true;
    }
    const u32 size = PlainValueSize(classId);
    if (size == 0)
        return false;
    std::memcpy(value, field, size);
    return true;
}

bool COM_PROPERTY::SetNative(void* object, const void* value) const
{
    if (_offset < 0 || !object || !value || !_type)
        return false;
    u8* field = static_cast<u8*>(object) + _offset;
    const i32 classId = _type->GetClassId();
    if (classId == CLASS_FLOAT)
    {
        float shown;
        std::memcpy(&shown, value, sizeof(shown));
        const float stored = ToStored(_unit, shown);
        std::memcpy(field, &stored, sizeof(stored));
        return true;
    }
    if (classId == CLASS_STRING)
    {
        *reinterpret_cast<STRING*>(field) = *static_cast<const STRING*>(value);
        return true;
    }
    if (_type->HasInstances())
    {
        reinterpret_cast<COM_HANDLE*>(field)->Copy(*static_cast<const COM_HANDLE*>(value));
        return true;
    }
    const u32 size = PlainValueSize(classId);
    if (size == 0)
        return false;
    std::memcpy(field, value, size);
    return true;
}

bool COM_PROPERTY::GetNative(const COM_HANDLE& handle, void* value) const
{
    if (_offset < 0 || handle.IsEmpty())
        return false;
    return GetNative(static_cast<const void*>(handle.GetObject()), value);
}

bool COM_PROPERTY::SetNative(const COM_HANDLE& handle, const void* value) const
{
    if (_offset < 0 || handle.IsEmpty())
        return false;
    return SetNative(static_cast<void*>(handle.GetObject()), value);
}

COM_PROPERTY* COM_CLASS_DESCRIPTOR::AppendProperty(COM_PROPERTY* property)
{
    property->_accessLevel = _accessLevel;
    if (property->_storageKind == COM_PROPERTY::STORAGE_NOT_LISTED)
    {
        _unlistedProperties.PushBack(property);
        return property;
    }
    property->_index = static_cast<u16>(_properties.GetCount());
    _properties.PushBack(property);
    return property;
}

COM_PROPERTY* COM_CLASS_DESCRIPTOR::FindProperty(const char* name) const
{
    if (!name)
        return nullptr;
    for (COM_PROPERTY* property : _properties)
    {
        if (std::strcmp(property->GetName(), name) == 0)
            return property;
    }
    return nullptr;
}

static COM_PROPERTY* NewProperty(const char* name, const char* group, i32 typeId, i32 offset, i32 storageKind,
                                 i32 getter, i32 setter)
{
    COM_PROPERTY* property = new COM_PROPERTY();
    property->_name = name;
    property->_group = group;
    property->_type = GetRegisteredClassDescriptor(typeId);
    property->_offset = offset;
    property->_storageKind = storageKind;
    property->_getterIndex = getter;
    property->_setterIndex = setter;
    return property;
}

static void SetConstraint(COM_PROPERTY* property, i32 constraintKind, float minimum, float maximum,
                          COM_ENUM* enumeration)
{
    property->_constraintKind = constraintKind;
    if (constraintKind == 1)
        property->_constraint = new COM_RANGE_CONSTRAINT(minimum, maximum);
    else if (constraintKind >= 2 && constraintKind <= 4)
        property->_constraint = new COM_ENUM_CONSTRAINT(enumeration);
}

COM_PROPERTY* COM_CLASS_DESCRIPTOR::AddFloatProperty(const char* name, const char* group, i32 offset,
                                                     i32 storageKind, i32 unit, i32 constraintKind,
                                                     float minimum, float maximum, COM_ENUM* enumeration)
{
    COM_PROPERTY* property = NewProperty(name, group, CLASS_FLOAT, offset, storageKind, 7, 6);
    property->_unit = unit;
    SetConstraint(property, constraintKind > 3 ? 0 : constraintKind, minimum, maximum, enumeration);
    return AppendProperty(property);
}

COM_PROPERTY* COM_CLASS_DESCRIPTOR::AddIntProperty(const char* name, const char* group, i32 offset,
                                                   i32 storageKind, i32 constraintKind, i32 minimum,
                                                   i32 maximum, COM_ENUM* enumeration)
{
    COM_PROPERTY* property = NewProperty(name, group, CLASS_INT, offset, storageKind, 9, 8);
    SetConstraint(property, constraintKind, static_cast<float>(minimum), static_cast<float>(maximum),
                  enumeration);
    return AppendProperty(property);
}

COM_PROPERTY* COM_CLASS_DESCRIPTOR::AddBoolProperty(const char* name, const char* group, i32 offset,
                                                    i32 storageKind)
{
    return AppendProperty(NewProperty(name, group, CLASS_BOOL, offset, storageKind, 11, 10));
}

COM_PROPERTY* COM_CLASS_DESCRIPTOR::AddCharProperty(const char* name, const char* group, i32 offset,
                                                    i32 storageKind, i32 constraintKind, char minimum,
                                                    char maximum, COM_ENUM* enumeration)
{
    COM_PROPERTY* property = NewProperty(name, group, CLASS_CHAR, offset, storageKind, 17, 16);
    SetConstraint(property, constraintKind > 3 ? 0 : constraintKind, static_cast<float>(minimum),
                  static_cast<float>(maximum), enumeration);
    return AppendProperty(property);
}

COM_PROPERTY* COM_CLASS_DESCRIPTOR::AddStringProperty(const char* name, const char* group, i32 offset,
                                                      i32 storageKind)
{
    return AppendProperty(NewProperty(name, group, CLASS_STRING, offset, storageKind, 15, 14));
}

COM_PROPERTY* COM_CLASS_DESCRIPTOR::AddComInstanceProperty(const char* name, i32 offset, i32 storageKind,
                                                           COM_CLASS_DESCRIPTOR* type)
{
    COM_PROPERTY* property = NewProperty(name, nullptr, CLASS_COMMUNICATOR, offset, storageKind, 13, 12);
    property->_type = type;
    return AppendProperty(property);
}

COM_PROPERTY* COM_CLASS_DESCRIPTOR::AddComInstancePropertyEx(const char* name, i32 offset, i32 storageKind,
                                                             COM_CLASS_DESCRIPTOR* type)
{
    COM_PROPERTY* property = AddComInstanceProperty(name, offset, storageKind, type);
    property->_referenceFlag = 1;
    return property;
}

COM_PROPERTY* COM_CLASS_DESCRIPTOR::AddVectorProperty(const char* name, const char* group, i32 offset,
                                                      i32 storageKind)
{
    return AppendProperty(NewProperty(name, group, CLASS_VECTOR, offset, storageKind, 23, 22));
}

COM_PROPERTY* COM_CLASS_DESCRIPTOR::AddColorProperty(const char* name, i32 offset, i32 storageKind)
{
    return AppendProperty(NewProperty(name, nullptr, CLASS_COLOR, offset, storageKind, 27, 26));
}

COM_PROPERTY* COM_CLASS_DESCRIPTOR::AddColorFloatProperty(const char* name, i32 offset, i32 storageKind)
{
    return AppendProperty(NewProperty(name, nullptr, CLASS_COLOR_FLOAT, offset, storageKind, 29, 28));
}

COM_PROPERTY* COM_CLASS_DESCRIPTOR::AddScriptableObjectProperty(const char* name, i32 offset, i32 storageKind)
{
    return AppendProperty(NewProperty(name, nullptr, CLASS_SCRIPTABLE_OBJECT, offset, storageKind, 39, 38));
}

COM_PROPERTY* COM_CLASS_DESCRIPTOR::AddGameObject3dTargetProperty(const char* name, i32 offset)
{
    return AppendProperty(NewProperty(name, nullptr, CLASS_GAME_OBJECT_3D_TARGET, offset, 0, 41, 40));
}

COM_PROPERTY* COM_CLASS_DESCRIPTOR::AddGameObjectVariableProperty(const char* name, const char* group,
                                                                  i32 offset)
{
    return AppendProperty(NewProperty(name, group, CLASS_GAME_OBJECT_VARIABLE, offset, 6, 43, 42));
}

COM_PROPERTY* COM_CLASS_DESCRIPTOR::AddVectorContainerProperty(const char* name, const char* group,
                                                               i32 offset, i32 storageKind,
                                                               i32 elementClassId)
{
    COM_PROPERTY* property =
        NewProperty(name, group, CLASS_COM_ATTRIBUTE_VECTOR, offset, storageKind, 33, 32);
    property->_elementClassId = elementClassId;
    return AppendProperty(property);
}

COM_PROPERTY* COM_CLASS_DESCRIPTOR::AddProperty(const char* name, i32 storageKind, i32 constraintKind,
                                                void* constraint, COM_CLASS_DESCRIPTOR* type, i32 setterIndex,
                                                i32 getterIndex)
{
    COM_PROPERTY* property = NewProperty(name, nullptr, 0, -1, storageKind, getterIndex, setterIndex);
    property->_type = type;
    property->_constraintKind = constraintKind;
    property->_constraint = static_cast<COM_PROPERTY_CONSTRAINT*>(constraint);
    return AppendProperty(property);
}

// ---------------------------------------------------------------------------------------------
// Argument packs (the handle arguments are in com_argument_pack_handles.cpp).

COM_ARGUMENT_PACK::~COM_ARGUMENT_PACK()
{
    Clear();
    MEM::Free(_buffer);
}

void COM_ARGUMENT_PACK::Reserve(i32 capacity)
{
    if (capacity <= _capacity)
        return;
    u8* buffer = static_cast<u8*>(MEM::Allocate(static_cast<u32>(capacity)));
    if (_buffer)
    {
        if (_length > 0)
            std::memcpy(buffer, _buffer, static_cast<u32>(_length));
        MEM::Free(_buffer);
    }
    _buffer = buffer;
    _capacity = capacity;
}

u8* COM_ARGUMENT_PACK::Extend(u32 n, COM_CLASS_DESCRIPTOR* type, bool typed)
{
    const i32 newLength = _length + static_cast<i32>(n);
    if (newLength > _capacity)
        Reserve(newLength * 2);
    u8* at = _buffer + _length;
    _length = newLength;
    // One entry per argument, even when its class is not registered, so entries and bytes agree.
    if (typed)
        _types.PushBack(TYPE_ENTRY{type, 0});
    return at;
}

void COM_ARGUMENT_PACK::PushBool(bool value)
{
    *Extend(1, GetRegisteredClassDescriptor(CLASS_BOOL), true) = value ? 1 : 0;
}

void COM_ARGUMENT_PACK::PushInt(i32 value)
{
    std::memcpy(Extend(4, GetRegisteredClassDescriptor(CLASS_INT), true), &value, 4);
}

void COM_ARGUMENT_PACK::PushFloat(float value)
{
    std::memcpy(Extend(4, GetRegisteredClassDescriptor(CLASS_FLOAT), true), &value, 4);
}

void COM_ARGUMENT_PACK::PushString(const char* chars, u32 length)
{
    u8* at = Extend(4 + length, GetRegisteredClassDescriptor(CLASS_STRING), true);
    std::memcpy(at, &length, 4);
    if (length)
        std::memcpy(at + 4, chars, length);
}

void COM_ARGUMENT_PACK::PushString(const STRING& value)
{
    PushString(value.GetData(), static_cast<u32>(value.GetLength()));
}

void COM_ARGUMENT_PACK::PushVector(const float value[4])
{
    std::memcpy(Extend(16, GetRegisteredClassDescriptor(CLASS_VECTOR), true), value, 16);
}

void COM_ARGUMENT_PACK::PushScriptableObject(void* object)
{
    std::memcpy(Extend(8, GetRegisteredClassDescriptor(CLASS_SCRIPTABLE_OBJECT), true), &object, 8);
}

void COM_ARGUMENT_PACK::AppendBytes(const void* bytes, u32 n)
{
    if (n)
        std::memcpy(Extend(n, nullptr, false), bytes, n);
}

u32 COM_ARGUMENT_PACK::ArgumentSize(const COM_CLASS_DESCRIPTOR* type, const u8* bytes, u32 available)
{
    if (!type)
        return 0;
    u32 size = 0;
    if (type->HasInstances())
        size = 8;
    else
    {
        switch (type->GetClassId())
        {
        case 11:
        case 12:
            size = 1;
            break;
        case 13:
        case 14:
            size = 4;
            break;
        case 15:
            size = 2;
            break;
        case 16:
        {
            if (available < 4)
                return 0;
            u32 length;
            std::memcpy(&length, bytes, 4);
            if (length > available - 4)
                return 0;
            size = length + 4;
            break;
        }
        case 25:
            size = 16;
            break;
        case 59:
            size = 8;
            break;
        default:
            return 0;
        }
    }
    return size <= available ? size : 0;
}

void COM_ARGUMENT_PACK::Clear()
{
    // Arguments before the read position were taken by a reader, with their handles.
    if (_readPosition < _length)
    {
        u32 position = 0;
        for (const TYPE_ENTRY& entry : _types)
        {
            const u32 available = static_cast<u32>(_length) - position;
            const u32 size = ArgumentSize(entry._type, _buffer + position, available);
            if (size == 0)
                break;
            if (entry._type->HasInstances() && position >= static_cast<u32>(_readPosition))
                ReleasePackedHandle(_buffer + position);
            position += size;
        }
    }
    _readPosition = 0;
    _length = 0;
    _types.Clear();
}
} // namespace KMT

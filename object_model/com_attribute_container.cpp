// Attribute containers: element creation and search, the operations behind the script methods,
// and the declarations of classes 38 to 40.
#include "object_model/com_attribute_container.h"

#include "object_model/class_declaration.h"
#include "object_model/class_registry.h"
#include "object_model/com_attribute_data.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/com_declarations.h"
#include "object_model/com_handle.h"
#include "object_model/com_instance.h"

#include <cstring>

namespace KMT
{
namespace
{
// The class of an instance's object (loaded when it is not resident).
COM_CLASS_DESCRIPTOR* ObjectClassOf(const COM_HANDLE& handle)
{
    return handle.IsEmpty() ? nullptr : handle.GetClassDescriptor();
}

// Values whose comparison is by their bytes: the scalar and value-object classes.
bool IsByteValue(const COM_CLASS_DESCRIPTOR* type)
{
    return type != nullptr && !type->HasInstances() && type->GetClassId() != CLASS_STRING;
}
} // namespace

COM_ATTRIBUTE_DATA* COM_ATTRIBUTE_CONTAINER_ABC::CreateElementWriter() const
{
    COM_ATTRIBUTE_DATA_FACTORY* factory = AttributeDataFactoryOf(GetClass());
    if (factory == nullptr)
        return nullptr;
    u32 kind = ADK_VALUE;
    if (ManagesInstances())
        kind = (_serialFlags & SERIAL_EMBEDDED) != 0 ? ADK_EMBEDDED_INSTANCE : ADK_HANDLE;
    COM_ATTRIBUTE_DATA* record = factory->Create(kind, GetDatabase());
    if (record != nullptr)
        record->SetType(_managedType);
    return record;
}

i32 COM_ATTRIBUTE_CONTAINER_ABC::Find(const void* value) const
{
    const u32 count = GetCount();
    for (u32 i = 0; i < count; ++i)
    {
        if (GetElementAt(i)->EqualsValue(value))
            return static_cast<i32>(i);
    }
    return -1;
}

bool COM_ATTRIBUTE_CONTAINER_ABC::TypeMatches(i32 typeId) const
{
    return _managedType != nullptr && _managedType->GetClassId() == typeId;
}

bool COM_ATTRIBUTE_CONTAINER_ABC::ManagesInstances() const
{
    return _managedType != nullptr && _managedType->HasInstances();
}

bool COM_ATTRIBUTE_CONTAINER_ABC::AcceptsInstance(const COM_HANDLE& handle) const
{
    if (!ManagesInstances())
        return false;
    if (handle.IsEmpty())
        return true;
    const COM_CLASS_DESCRIPTOR* cls = ObjectClassOf(handle);
    return cls != nullptr && cls->IsA(_managedType->GetClassId());
}

COM_ATTRIBUTE_DATA* COM_ATTRIBUTE_CONTAINER_ABC::NewElement(const void* value) const
{
    COM_ATTRIBUTE_DATA* element = CreateElementWriter();
    if (element != nullptr)
        element->SetValue(value);
    return element;
}

void COM_ATTRIBUTE_CONTAINER_ABC::PushValue(i32 typeId, const void* value)
{
    if (!TypeMatches(typeId) || Refused(value))
        return;
    if (COM_ATTRIBUTE_DATA* element = NewElement(value))
        Append(element);
}

void COM_ATTRIBUTE_CONTAINER_ABC::InsertValue(i32 typeId, i32 index, const void* value)
{
    if (!TypeMatches(typeId) || Refused(value))
        return;
    if (COM_ATTRIBUTE_DATA* element = NewElement(value))
        InsertAt(index, element);
}

void COM_ATTRIBUTE_CONTAINER_ABC::SetValueAt(i32 typeId, i32 index, const void* value)
{
    if (!TypeMatches(typeId) || index < 0 || static_cast<u32>(index) >= GetCount() || Refused(value))
        return;
    GetMutableElementAt(static_cast<u32>(index))->SetValue(value);
}

bool COM_ATTRIBUTE_CONTAINER_ABC::GetValueAt(i32 typeId, i32 index, void* out) const
{
    if (!TypeMatches(typeId) || index < 0 || static_cast<u32>(index) >= GetCount())
        return false;
    GetElementAt(static_cast<u32>(index))->GetValue(out);
    return true;
}

void COM_ATTRIBUTE_CONTAINER_ABC::RemoveEntries(i32 typeId, const void* value)
{
    if (!TypeMatches(typeId))
        return;
    for (i32 found = Find(value); found != -1; found = Find(value))
        RemoveAt(static_cast<u32>(found));
}

i32 COM_ATTRIBUTE_CONTAINER_ABC::FindValue(i32 typeId, const void* value) const
{
    const COM_CLASS_DESCRIPTOR* type = GetRegisteredClassDescriptor(typeId);
    if (_managedType == nullptr || type == nullptr)
        return -1;
    // Same kind and size: bytes of one value class compare with another's (floats with ints).
    const bool sameText = typeId == CLASS_STRING && _managedType->GetClassId() == CLASS_STRING;
    const bool sameBytes = IsByteValue(type) && IsByteValue(_managedType) &&
                           type->GetInstanceSize() == _managedType->GetInstanceSize();
    return sameText || sameBytes ? Find(value) : -1;
}

void COM_ATTRIBUTE_CONTAINER_ABC::PushCI(const COM_HANDLE& handle)
{
    if (_managedType == nullptr && !handle.IsEmpty())
        _managedType = ObjectClassOf(handle);
    if (!AcceptsInstance(handle) || Refused(&handle))
        return;
    if (COM_ATTRIBUTE_DATA* element = NewElement(&handle))
        Append(element);
}

void COM_ATTRIBUTE_CONTAINER_ABC::InsertCI(i32 index, const COM_HANDLE& handle)
{
    if (!AcceptsInstance(handle) || Refused(&handle))
        return;
    if (COM_ATTRIBUTE_DATA* element = NewElement(&handle))
        InsertAt(index, element);
}

void COM_ATTRIBUTE_CONTAINER_ABC::SetCI(i32 index, const COM_HANDLE& handle)
{
    if (!AcceptsInstance(handle) || index < 0 || static_cast<u32>(index) >= GetCount() || Refused(&handle))
        return;
    GetMutableElementAt(static_cast<u32>(index))->SetValue(&handle);
}

bool COM_ATTRIBUTE_CONTAINER_ABC::GetCI(i32 index, COM_HANDLE& out) const
{
    if (!ManagesInstances() || index < 0 || static_cast<u32>(index) >= GetCount())
        return false;
    GetElementAt(static_cast<u32>(index))->GetValue(&out);
    return true;
}

void COM_ATTRIBUTE_CONTAINER_ABC::RemoveEntriesCI(const COM_HANDLE& handle)
{
    if (_managedType == nullptr || _managedType->GetClassId() != CLASS_COMMUNICATOR)
        return;
    for (i32 found = Find(&handle); found != -1; found = Find(&handle))
        RemoveAt(static_cast<u32>(found));
}

i32 COM_ATTRIBUTE_CONTAINER_ABC::FindCI(const COM_HANDLE& handle) const
{
    return ManagesInstances() ? Find(&handle) : -1;
}

void COM_ATTRIBUTE_CONTAINER_ABC::ClearIfAny()
{
    if (GetCount() != 0)
        Clear();
}

void COM_ATTRIBUTE_CONTAINER_ABC::RemoveChecked(i32 index)
{
    if (index >= 0 && static_cast<u32>(index) < GetCount())
        RemoveAt(static_cast<u32>(index));
}

void COM_ATTRIBUTE_CONTAINER_ABC::ApplyManagedId(i32 classId)
{
    if (classId < FIRST_RUN_TIME_CLASS_ID)
        _managedType = GetRegisteredClassDescriptor(classId);
}

void COM_ATTRIBUTE_CONTAINER_ABC::SetManagedTypeId(i32 classId)
{
    ApplyManagedId(classId);
}

i32 COM_ATTRIBUTE_CONTAINER_ABC::GetManagedTypeId() const
{
    return _managedType ? _managedType->GetClassId() : -1;
}

void COM_ATTRIBUTE_CONTAINER_ABC::DestroyElements()
{
    while (GetCount() != 0)
        RemoveAt(GetCount() - 1);
}

// ---------------------------------------------------------------------------------------------
// Declarations.

namespace
{
// One row per element type, in the order of the method families.
struct ELEMENT_TYPE
{
    i32 _classId;
    const char* _push;
    const char* _insert;
    const char* _set;
    const char* _get;
    const char* _removeEntries;
    const char* _find;
};

const ELEMENT_TYPE ELEMENT_TYPES[] = {
    {CLASS_FLOAT, "PushFloat", "InsertFloat", "SetFloat", "GetFloat", "RemoveEntriesFloat", "FindFloat"},
    {CLASS_INT, "PushInt", "InsertInt", "SetInt", "GetInt", "RemoveEntriesInt", "FindInt"},
    {CLASS_BOOL, "PushBool", "InsertBool", "SetBool", "GetBool", "RemoveEntriesBool", "FindBool"},
    {CLASS_STRING, "PushString", "InsertString", "SetString", "GetString", "RemoveEntriesString",
     "FindString"},
    {CLASS_QUATERNION, "PushQuat", "InsertQuat", "SetQuat", "GetQuat", "RemoveEntriesQuat", "FindQuaternion"},
    {CLASS_VECTOR, "PushVector", "InsertVector", "SetVector", "GetVector", "RemoveEntriesVector",
     "FindVector"},
    {CLASS_POINT_2D, "PushPoint", "InsertPoint", "SetPoint", "GetPoint", "RemoveEntriesPoint", "FindPoint2D"},
    {CLASS_ANGLE_3D, "PushAngle", "InsertAngle", "SetAngle", "GetAngle", "RemoveEntriesAngle", "FindAngle3D"},
    {CLASS_COLOR, "PushColor", "InsertColor", "SetColor", "GetColor", "RemoveEntriesColor", "FindColor"},
    {CLASS_COLOR_FLOAT, "PushColorF", "InsertColorF", "SetColorF", "GetColorF", "RemoveEntriesColorF",
     "FindColorFloat"},
    {CLASS_COMMUNICATOR, "PushCI", "InsertCI", "SetCI", "GetCI", "RemoveEntriesCI", "FindCI"},
};

void AddRow(COM_CLASS_DESCRIPTOR* d, const char* name, i16 kind, std::initializer_list<i32> parameters,
            i32 result)
{
    COM_METHOD_ROW row{name, kind, nullptr, nullptr, {}, result};
    u32 i = 0;
    for (const i32 parameter : parameters)
        row._parameters[i++] = parameter;
    AddMethodRows(d, &row, 1);
}

i64 ContainerText(void* handle, void* out, void*)
{
    if (handle != nullptr && out != nullptr)
        COM_ATTRIBUTE_CONTAINER_ABC::GetText(*static_cast<const COM_HANDLE*>(handle),
                                             *static_cast<STRING*>(out));
    return 0;
}

i64 NothingToDo(void*, void*, void*)
{
    return 0;
}
} // namespace

void DeclareAttributeContainerClass(COM_CLASS_DESCRIPTOR* d)
{
    // Class 38 makes no objects: its concrete classes install their own.
    d->SetMethodNative(METHOD_CONSTRUCTOR, NothingToDo);
    d->SetMethodNative(METHOD_DESTRUCTOR, NothingToDo);
    d->SetMethodNative(METHOD_CONSTRUCTOR_IN_MEMORY, NothingToDo);
    d->SetMethodNative(METHOD_GET_STRING_VALUE, ContainerText);
    d->AddChunkReader("CAC", 0, COM_ATTRIBUTE_CONTAINER_ABC::ReadChunk0);
    d->AddChunkReader("CAC", 1, COM_ATTRIBUTE_CONTAINER_ABC::ReadChunk1);
    d->AddChunkReader("CAC", 2, COM_ATTRIBUTE_CONTAINER_ABC::ReadChunk2);
    d->AddChunkWriter("CAC", 2, COM_ATTRIBUTE_CONTAINER_ABC::WriteChunk2);

    AddRow(d, "GetNbrElements", 4, {}, CLASS_INT);
    AddRow(d, "Clear", 4, {}, CLASS_RESERVED);
    AddRow(d, "Remove", 4, {CLASS_INT}, CLASS_RESERVED);
    for (const ELEMENT_TYPE& t : ELEMENT_TYPES)
        AddRow(d, t._push, 4, {t._classId}, CLASS_RESERVED);
    for (const ELEMENT_TYPE& t : ELEMENT_TYPES)
        AddRow(d, t._insert, 4, {CLASS_INT, t._classId}, CLASS_RESERVED);
    for (const ELEMENT_TYPE& t : ELEMENT_TYPES)
        AddRow(d, t._set, 4, {CLASS_INT, t._classId}, CLASS_RESERVED);
    for (const ELEMENT_TYPE& t : ELEMENT_TYPES)
        AddRow(d, t._get, 4, {CLASS_INT}, t._classId);
    AddRow(d, "SetManagedType", 2, {CLASS_INT}, CLASS_RESERVED);
    AddRow(d, "GetManagedType", 2, {}, CLASS_INT);
    for (const ELEMENT_TYPE& t : ELEMENT_TYPES)
        AddRow(d, t._removeEntries, 4, {t._classId}, CLASS_RESERVED);
    for (const ELEMENT_TYPE& t : ELEMENT_TYPES)
        AddRow(d, t._find, 4, {t._classId}, CLASS_INT);
}

void DeclareAttributeVectorClass(COM_CLASS_DESCRIPTOR* d)
{
    DeclareObjectNatives<COM_ATTRIBUTE_VECTOR>(d);
}

void DeclareAttributeListClass(COM_CLASS_DESCRIPTOR* d)
{
    DeclareObjectNatives<COM_ATTRIBUTE_DLIST>(d);
}

i32 FirstAttributeContainerMethod(const COM_CLASS_DESCRIPTOR* descriptor)
{
    return descriptor ? descriptor->FindMethod("GetNbrElements") : -1;
}

COM_CLASS_DESCRIPTOR* COM_ATTRIBUTE_VECTOR::GetVectorClass()
{
    COM_CLASS_DESCRIPTOR* cls = GetInstantiableClassDescriptor(CLASS_ID);
    return cls != nullptr && cls->HasInstances() ? cls : nullptr;
}
} // namespace KMT

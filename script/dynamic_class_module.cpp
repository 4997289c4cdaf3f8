// The run-time class module: shared names, class making, attributes, actions and events, use
// counts and removal.
#include "script/dynamic_class_module.h"

#include "script/vm_service.h"

#include "object_model/class_registry.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/com_declarations.h"
#include "object_model/communicator.h"
#include "object_model/kernel_class_bank.h"

#include <lua5.1/lua.hpp>

#include <cstring>

namespace KMT
{
namespace
{
constexpr i16 DYNAMIC_CONTROLLER_ACCESS = 2;
constexpr i16 DYNAMIC_CLASS_ACCESS = 4;
constexpr i16 DYNAMIC_METHOD_ACCESS = 4;
constexpr i32 NO_ACCESSOR = -1;

DYNAMIC_CLASS_MODULE* g_dynamicClassModule = nullptr;

// The controller form with the counters this module raises as it adds actions and events.
class DYNAMIC_CONTROLLER_CLASS_DESCRIPTOR : public COM_CONTROLLER_CLASS_DESCRIPTOR
{
public:
    DYNAMIC_CONTROLLER_CLASS_DESCRIPTOR(const char* name, i32 classId, const char* guidText, i32 instanceSize,
                                        COM_DECLARATION_CALLBACK declare, const char* description,
                                        COM_CLASS_DESCRIPTOR* parent, i16 accessLevel)
        : COM_CONTROLLER_CLASS_DESCRIPTOR(name, classId, guidText, instanceSize, declare, description, parent,
                                          accessLevel)
    {
    }
    void CountStartMethod() { ++_startMethodCount; }
    void CountHandlerlessEvent() { ++_handlerlessEventCount; }
};

class DYNAMIC_CONTAINER_CLASS_DESCRIPTOR : public COM_CONTAINER_CLASS_DESCRIPTOR
{
public:
    DYNAMIC_CONTAINER_CLASS_DESCRIPTOR(const char* name, i32 classId, const char* guidText, i32 instanceSize,
                                       COM_DECLARATION_CALLBACK declare, const char* description,
                                       COM_CLASS_DESCRIPTOR* parent, i16 accessLevel)
        : COM_CONTAINER_CLASS_DESCRIPTOR(name, classId, guidText, instanceSize, declare, description, parent,
                                         accessLevel)
    {
    }
};

// Setter and getter entries of the generic accessors by value class; -1 when the class has none.
struct DYNAMIC_ACCESSOR_PAIR
{
    i32 _valueClass;
    i32 _setter;
};
constexpr DYNAMIC_ACCESSOR_PAIR DYNAMIC_ACCESSORS[] = {
    {CLASS_FLOAT, 6},          {CLASS_INT, 8},    {CLASS_BOOL, 10},        {CLASS_STRING, 14},
    {CLASS_CHAR, 16},          {CLASS_SHORT, 18}, {CLASS_QUATERNION, 20},  {CLASS_VECTOR, 22},
    {CLASS_POINT_2D, 24},      {CLASS_COLOR, 26}, {CLASS_COLOR_FLOAT, 28}, {CLASS_ANGLE_3D, 30},
    {CLASS_KPF_COM_CLASS, 36},
};
constexpr i32 COM_INSTANCE_SETTER = 12;

i32 DynamicSetterIndex(const COM_CLASS_DESCRIPTOR* type)
{
    const i32 id = type->GetClassId();
    for (const DYNAMIC_ACCESSOR_PAIR& pair : DYNAMIC_ACCESSORS)
    {
        if (pair._valueClass == id)
            return pair._setter;
    }
    return type->HasInstances() ? COM_INSTANCE_SETTER : NO_ACCESSOR;
}

u16 DynamicAttributeCount(const COM_CLASS_DESCRIPTOR* cls)
{
    u16 count = 0;
    for (const COM_PROPERTY* property : cls->GetProperties())
        count += (property->_flags & COM_PROPERTY::FLAG_DYNAMIC_ATTRIBUTE) != 0 ? 1 : 0;
    return count;
}

bool HasParameterNamed(const COM_METHOD_DESCRIPTOR* method, const char* name)
{
    for (const COM_METHOD_DESCRIPTOR::PARAMETER_ENTRY& entry : method->_parameters)
    {
        if (entry._parameter->_name != nullptr && std::strcmp(entry._parameter->_name, name) == 0)
            return true;
    }
    return false;
}

int DynamicEventDoesNothing(lua_State*)
{
    return 0;
}
} // namespace

// ---------------------------------------------------------------------------------------------

DYNAMIC_CLASS_MODULE* DYNAMIC_CLASS_MODULE::Create()
{
    if (g_dynamicClassModule == nullptr)
        g_dynamicClassModule = new DYNAMIC_CLASS_MODULE();
    return g_dynamicClassModule;
}

DYNAMIC_CLASS_MODULE* DYNAMIC_CLASS_MODULE::Find(const MODULE_ABC* registry)
{
    if (registry == nullptr)
        registry = MODULE_ABC::Get();
    if (registry == nullptr)
        return nullptr;
    for (COM_CLASS_MODULE* module : registry->GetModules())
    {
        // Only this class makes a module of that base id.
        if (module->GetBaseId() == DYNAMIC_BASE_ID)
            return static_cast<DYNAMIC_CLASS_MODULE*>(module);
    }
    return nullptr;
}

DYNAMIC_CLASS_MODULE::DYNAMIC_CLASS_MODULE(MODULE_ABC* registry) : COM_CLASS_MODULE(DYNAMIC_BASE_ID, registry)
{
    _names.Reserve(NAME_TABLE_RESERVE);
    AttachBank(nullptr, 0);
}

DYNAMIC_CLASS_MODULE::~DYNAMIC_CLASS_MODULE()
{
    if (g_dynamicClassModule == this)
        g_dynamicClassModule = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Names

const char* DYNAMIC_CLASS_MODULE::InternName(const char* text)
{
    const char* wanted = text != nullptr ? text : "";
    const i32 length = static_cast<i32>(std::strlen(wanted));
    for (NAME_ENTRY* entry : _names)
    {
        if (entry->_text.GetLength() == length && std::memcmp(entry->_text.GetData(), wanted, length) == 0)
        {
            ++entry->_useCount;
            return entry->_text.GetData();
        }
    }
    // An entry's text never moves while it is used: descriptors point at it.
    NAME_ENTRY* entry = new NAME_ENTRY{1, STRING(wanted)};
    _names.PushBack(entry);
    return entry->_text.GetData();
}

void DYNAMIC_CLASS_MODULE::ReleaseName(const char* text)
{
    if (text == nullptr)
        return;
    const i32 length = static_cast<i32>(std::strlen(text));
    for (u32 i = 0; i < _names.GetCount(); ++i)
    {
        NAME_ENTRY* entry = _names[i];
        if (entry->_text.GetLength() != length || std::memcmp(entry->_text.GetData(), text, length) != 0)
            continue;
        // Freed only once nothing uses it: a name still pointed at must stay.
        if (--entry->_useCount == 0)
        {
            _names.Erase(ARRAY<NAME_ENTRY*>::ITERATOR{&_names, i});
            delete entry;
        }
        return;
    }
}

u32 DYNAMIC_CLASS_MODULE::GetNameUseCount(const char* text) const
{
    const char* wanted = text != nullptr ? text : "";
    for (const NAME_ENTRY* entry : _names)
    {
        if (std::strcmp(entry->_text.GetData(), wanted) == 0)
            return entry->_useCount;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Classes

DYNAMIC_CLASS_MODULE::CLASS_USE* DYNAMIC_CLASS_MODULE::FindUse(i32 classId)
{
    for (CLASS_USE& use : _classUses)
    {
        if (use._classId == classId)
            return &use;
    }
    return nullptr;
}

const DYNAMIC_CLASS_MODULE::CLASS_USE* DYNAMIC_CLASS_MODULE::FindUse(i32 classId) const
{
    return const_cast<DYNAMIC_CLASS_MODULE*>(this)->FindUse(classId);
}

DYNAMIC_CLASS_MODULE::CLASS_USE* DYNAMIC_CLASS_MODULE::FindUse(const COM_CLASS_DESCRIPTOR* cls)
{
    if (cls == nullptr)
        return nullptr;
    CLASS_USE* use = FindUse(cls->GetClassId());
    return use != nullptr && use->_class == cls ? use : nullptr;
}

bool DYNAMIC_CLASS_MODULE::OwnsClass(const COM_CLASS_DESCRIPTOR* cls) const
{
    return const_cast<DYNAMIC_CLASS_MODULE*>(this)->FindUse(cls) != nullptr;
}

i32 DYNAMIC_CLASS_MODULE::GetUseCount(i32 classId) const
{
    const CLASS_USE* use = FindUse(classId);
    return use != nullptr ? use->_useCount : 0;
}

bool DYNAMIC_CLASS_MODULE::IsRemovalPending(i32 classId) const
{
    const CLASS_USE* use = FindUse(classId);
    return use != nullptr && use->_removalPending;
}

i32 DYNAMIC_CLASS_MODULE::RegisterClass(const char* name, const char* description,
                                        COM_CLASS_DESCRIPTOR* parent, i32 id)
{
    if (id == -1)
    {
        // Past ids another registrar took, so a new class never shares one.
        while (_registry->GetClassDescriptor(_nextClassId) != nullptr)
            ++_nextClassId;
        id = _nextClassId++;
    }
    else if (id < DYNAMIC_BASE_ID || _registry->GetClassDescriptor(id) != nullptr)
        return -1;
    const char* className = name != nullptr ? name : "";
    if (const COM_CLASS_DESCRIPTOR* existing = _registry->GetClassDescriptorByName(className))
        return existing->GetClassId();
    if (parent == nullptr)
        parent = _registry->GetClassDescriptor(CLASS_COMMUNICATOR);
    // Objects are built by a communicator ancestor's natives: a value or singleton parent has none.
    if (parent == nullptr || !parent->HasInstances() || parent->IsSingletonClass() ||
        !parent->IsA(CLASS_COMMUNICATOR))
        return -1;

    const char* interned = InternName(className);
    const char* guid = InternName(CLASS_GUID::Create().ToText().GetData());
    const i32 size = parent->GetInstanceSize();
    COM_CLASS_DESCRIPTOR* cls = nullptr;
    bool controller = false;
    if (parent->IsControllerClass())
    {
        cls = COM_CLASS_DESCRIPTOR::Construct<DYNAMIC_CONTROLLER_CLASS_DESCRIPTOR>(
            interned, id, size, DeclareDynamicClass, parent, DYNAMIC_CONTROLLER_ACCESS, 0, guid, description);
        controller = true;
    }
    else if (parent->IsContainerClass())
    {
        cls = COM_CLASS_DESCRIPTOR::Construct<DYNAMIC_CONTAINER_CLASS_DESCRIPTOR>(
            interned, id, size, DeclareDynamicClass, parent, DYNAMIC_CLASS_ACCESS, 0, guid, description);
    }
    else
    {
        cls = COM_CLASS_DESCRIPTOR::ConstructDerived(interned, id, guid, size, DeclareDynamicClass,
                                                     description, parent, DYNAMIC_CLASS_ACCESS, 0);
    }
    cls->SetFormFlags(cls->GetFormFlags() | COM_CLASS_DESCRIPTOR::FORM_DYNAMIC);
    _classUses.PushBack(CLASS_USE{id, 0, cls, controller, false});
    _registry->RegisterClass(cls);
    cls->InheritFromParent();
    AddUse(id);
    return id;
}

COM_PROPERTY* DYNAMIC_CLASS_MODULE::AddAttribute(COM_CLASS_DESCRIPTOR* cls, COM_CLASS_DESCRIPTOR* type,
                                                 const char* name, u8 kind)
{
    if (FindUse(cls) == nullptr || type == nullptr || name == nullptr)
        return nullptr;
    if (COM_PROPERTY* existing = cls->FindProperty(name))
        return existing;
    const i32 typeId = type->GetClassId();
    // Containers need an element class no caller gives; scriptable objects are raw pointers.
    if (typeId == CLASS_SCRIPTABLE_OBJECT || typeId == CLASS_COM_ATTRIBUTE_VECTOR ||
        typeId == CLASS_COM_ATTRIBUTE_DLIST)
        return nullptr;
    const i32 setter = DynamicSetterIndex(type);
    const i32 getter = setter == NO_ACCESSOR ? NO_ACCESSOR : setter + 1;
    // Counted before the new one: the records of an object follow the class's flagged properties.
    const u16 attributeIndex = DynamicAttributeCount(cls);
    COM_PROPERTY* property = cls->AddProperty(InternName(name), kind, 0, nullptr, type, setter, getter);
    property->_flags |= COM_PROPERTY::FLAG_DYNAMIC_ATTRIBUTE;
    property->_dynamicAttributeIndex = attributeIndex;
    return property;
}

i32 DYNAMIC_CLASS_MODULE::AddMethodEntry(COM_CLASS_DESCRIPTOR* cls, const char* name, bool event)
{
    CLASS_USE* use = FindUse(cls);
    if (use == nullptr || name == nullptr || cls->FindMethod(name) >= 0)
        return -1;
    const u32 declared = COM_METHOD_DESCRIPTOR::FLAG_DECLARED;
    COM_METHOD_DESCRIPTOR* method =
        COM_METHOD_DESCRIPTOR::Create(InternName(name), DYNAMIC_METHOD_ACCESS, declared);
    auto* controller =
        use->_controllerForm ? static_cast<DYNAMIC_CONTROLLER_CLASS_DESCRIPTOR*>(cls) : nullptr;
    if (event)
    {
        method->_flags |= COM_METHOD_DESCRIPTOR::FLAG_EVENT_NO_RESULT;
        // Every controller event carries the event flag; so do the run-time ones.
        if (controller != nullptr)
        {
            method->_flags |= COM_METHOD_DESCRIPTOR::FLAG_EVENT;
            controller->CountHandlerlessEvent();
        }
        cls->AddMethod(method, DynamicEventDoesNothing, nullptr, 0);
    }
    else
    {
        method->_flags |=
            COM_METHOD_DESCRIPTOR::FLAG_NO_PARAMETER_CONTROL | COM_METHOD_DESCRIPTOR::FLAG_CONTROL;
        if (controller != nullptr)
            controller->CountStartMethod();
        cls->AddMethod(method, CallDynamicAction, nullptr, 0);
    }
    method->_flags |= COM_METHOD_DESCRIPTOR::FLAG_DYNAMIC;
    const i32 index = static_cast<i32>(cls->GetMethodCount()) - 1;
    cls->IndexMethodName(method->GetName(), static_cast<u16>(index));
    return index;
}

i32 DYNAMIC_CLASS_MODULE::AddAction(COM_CLASS_DESCRIPTOR* cls, const char* name)
{
    return AddMethodEntry(cls, name, false);
}

i32 DYNAMIC_CLASS_MODULE::AddEvent(COM_CLASS_DESCRIPTOR* cls, const char* name)
{
    return AddMethodEntry(cls, name, true);
}

void DYNAMIC_CLASS_MODULE::AddEventParameter(i32 classId, i32 methodIndex, COM_CLASS_DESCRIPTOR* type,
                                             const char* name)
{
    CLASS_USE* use = FindUse(classId);
    if (use == nullptr || type == nullptr || methodIndex < 0 ||
        static_cast<u32>(methodIndex) >= use->_class->GetMethodCount())
        return;
    const COM_METHOD_ENTRY& entry = use->_class->GetMethods()[static_cast<u32>(methodIndex)];
    COM_METHOD_DESCRIPTOR* method = entry._descriptor;
    // Only the module's own methods: the others are shared with their declaring class.
    if (method == nullptr || entry._inherited != 0 ||
        (method->GetFlags() & COM_METHOD_DESCRIPTOR::FLAG_DYNAMIC) == 0)
        return;
    const char* parameterName = name != nullptr ? name : "";
    if (HasParameterNamed(method, parameterName))
        return;
    method->AddParameter(type);
    method->_parameters.GetLastElement()._parameter->_name = InternName(parameterName);
}

// ---------------------------------------------------------------------------------------------
// Uses and removal

void DYNAMIC_CLASS_MODULE::AddUse(i32 classId)
{
    if (CLASS_USE* use = FindUse(classId))
        ++use->_useCount;
}

void DYNAMIC_CLASS_MODULE::DropUse(i32 classId)
{
    for (u32 i = 0; i < _classUses.GetCount(); ++i)
    {
        if (_classUses[i]._classId != classId)
            continue;
        if (--_classUses[i]._useCount <= 0)
        {
            _classUses[i] = _classUses.GetLastElement();
            _classUses.PopBack();
        }
        return;
    }
}

bool ClassUsesClass(const COM_CLASS_DESCRIPTOR* cls, const COM_CLASS_DESCRIPTOR* other)
{
    if (cls == nullptr || other == nullptr)
        return false;
    for (const COM_METHOD_ENTRY& entry : other->GetMethods())
    {
        const COM_METHOD_DESCRIPTOR* method = entry._descriptor;
        if (method == nullptr)
            continue;
        if (method->_result != nullptr && method->_result->_type == cls)
            return true;
        for (const COM_METHOD_DESCRIPTOR::PARAMETER_ENTRY& parameter : method->_parameters)
        {
            if (parameter._parameter->_type == cls)
                return true;
        }
    }
    for (const COM_PROPERTY* property : other->GetProperties())
    {
        if (property->_type == cls)
            return true;
    }
    return false;
}

bool DYNAMIC_CLASS_MODULE::IsNeededByOtherClass(const COM_CLASS_DESCRIPTOR* cls) const
{
    ARRAY<COM_CLASS_DESCRIPTOR*> classes;
    _registry->CopyDynamicClasses(classes);
    for (const COM_CLASS_DESCRIPTOR* other : classes)
    {
        if (other == cls)
            continue;
        // A derived class points at its parent for as long as it exists.
        if (other->GetParent() == cls)
            return true;
        if (ClassUsesClass(cls, other) && !IsRemovalPending(other->GetClassId()))
            return true;
    }
    return false;
}

bool DYNAMIC_CLASS_MODULE::RemoveClass(COM_CLASS_DESCRIPTOR* cls)
{
    CLASS_USE* use = FindUse(cls);
    if (use == nullptr)
        return false;
    if (cls->GetInstanceCount() != 0)
    {
        use->_removalPending = true;
        return false;
    }
    if (cls->GetClassId() < DYNAMIC_BASE_ID || IsNeededByOtherClass(cls))
        return false;
    if (VM_SERVICE* service = VM_SERVICE::Get())
    {
        for (i32 i = 0; i < VM_SERVICE::MAX_STATES; ++i)
            service->RemoveClassTables(i, cls);
    }
    if (!_registry->UnregisterClass(cls))
        return false;
    DropUse(cls->GetClassId());
    return true;
}

void DYNAMIC_CLASS_MODULE::ReleaseClassNames(COM_CLASS_DESCRIPTOR* cls)
{
    const COM_CLASS_DESCRIPTOR* parent = cls->GetParent();
    for (const COM_PROPERTY* property : cls->GetProperties())
    {
        // Inherited run-time attributes keep their names for the parent.
        const bool inherited =
            parent != nullptr && parent->GetProperties().Contains(const_cast<COM_PROPERTY*>(property));
        if (!inherited && (property->_flags & COM_PROPERTY::FLAG_DYNAMIC_ATTRIBUTE) != 0)
            ReleaseName(property->_name);
    }
    for (const COM_METHOD_ENTRY& entry : cls->GetMethods())
    {
        const COM_METHOD_DESCRIPTOR* method = entry._descriptor;
        if (entry._inherited != 0 || method == nullptr ||
            (method->GetFlags() & COM_METHOD_DESCRIPTOR::FLAG_DYNAMIC) == 0)
            continue;
        for (const COM_METHOD_DESCRIPTOR::PARAMETER_ENTRY& parameter : method->_parameters)
            ReleaseName(parameter._parameter->_name);
        if (method->_result != nullptr)
            ReleaseName(method->_result->_name);
        ReleaseName(method->_name);
    }
    ReleaseName(cls->GetGuidText());
    ReleaseName(cls->GetName());
}

bool DYNAMIC_CLASS_MODULE::UnregisterClass(i32 classId)
{
    CLASS_USE* use = FindUse(classId);
    if (use == nullptr)
        return false;
    if (use->_useCount >= 2)
    {
        DropUse(classId);
        return true;
    }
    COM_CLASS_DESCRIPTOR* cls = use->_class;
    if (!RemoveClass(cls))
        return false;
    ReleaseClassNames(cls);
    delete cls;
    return true;
}

u32 DYNAMIC_CLASS_MODULE::RemovePendingClasses()
{
    ARRAY<COM_CLASS_DESCRIPTOR*> classes;
    _registry->CopyDynamicClasses(classes);
    u32 removed = 0;
    // Last first: a class that uses an earlier one goes before it.
    for (u32 i = classes.GetCount(); i-- > 0;)
    {
        const i32 id = classes[i]->GetClassId();
        const CLASS_USE* use = FindUse(classes[i]);
        if (use != nullptr && use->_removalPending && UnregisterClass(id) &&
            _registry->GetClassDescriptor(id) == nullptr)
            ++removed;
    }
    return removed;
}
} // namespace KMT

// Class rows, method rows and script-function rows made into descriptors and entries.
#include "object_model/class_declaration.h"

#include "object_model/com_declarations.h"

namespace KMT
{
namespace
{
// The script side of an event declared without a result: nothing to run, no value.
int EventWithoutResult(lua_State*)
{
    return 0;
}

COM_CLASS_DESCRIPTOR* ConstructForm(const COM_CLASS_ROW& row, i32 size, COM_CLASS_DESCRIPTOR* parent)
{
    switch (row._form)
    {
    case FORM_PLAIN:
        return new COM_CLASS_DESCRIPTOR(row._name, row._id, nullptr, size, row._declare, nullptr, parent,
                                        row._accessLevel);
    case FORM_CONTAINER:
        return COM_CLASS_DESCRIPTOR::Construct<COM_CONTAINER_CLASS_DESCRIPTOR>(
            row._name, row._id, size, row._declare, parent, row._accessLevel, row._bucketCount);
    case FORM_CONTROLLER:
        return COM_CLASS_DESCRIPTOR::Construct<COM_CONTROLLER_CLASS_DESCRIPTOR>(
            row._name, row._id, size, row._declare, parent, row._accessLevel, row._bucketCount);
    case FORM_DATA_CONTAINER:
        return COM_CLASS_DESCRIPTOR::Construct<COM_DATA_CONTAINER_CLASS_DESCRIPTOR>(
            row._name, row._id, size, row._declare, parent, row._accessLevel, row._bucketCount);
    case FORM_PARTITION:
        return COM_CLASS_DESCRIPTOR::Construct<COM_PARTITION_CLASS_DESCRIPTOR>(
            row._name, row._id, size, row._declare, parent, row._accessLevel, row._bucketCount);
    case FORM_PROXY:
        return COM_CLASS_DESCRIPTOR::Construct<COM_PROXY_CLASS_DESCRIPTOR>(
            row._name, row._id, size, row._declare, parent, row._accessLevel, row._bucketCount);
    case FORM_SINGLETON:
        return new COM_SINGLETON_CLASS_DESCRIPTOR(row._name, row._id, nullptr, size, row._declare, nullptr,
                                                  nullptr, row._accessLevel);
    case FORM_INSTANTIABLE:
    default:
        return COM_CLASS_DESCRIPTOR::Construct<COM_CLASS_DESCRIPTOR>(
            row._name, row._id, size, row._declare, parent, row._accessLevel, row._bucketCount);
    }
}
} // namespace

COM_CLASS_DESCRIPTOR* CreateClass(MODULE_ABC* registry, const COM_CLASS_ROW& row)
{
    COM_CLASS_DESCRIPTOR* parent = row._parentId != NO_PARENT && registry != nullptr
                                       ? registry->GetClassDescriptor(row._parentId)
                                       : nullptr;
    i32 size = row._instanceSize;
    if (size == SIZE_OF_PARENT)
        size = parent != nullptr ? parent->GetInstanceSize() : COMMUNICATOR::INSTANCE_SIZE;
    COM_CLASS_DESCRIPTOR* descriptor = ConstructForm(row, size, parent);
    descriptor->SetClassFlags(descriptor->GetClassFlags() | row._classFlags);
    descriptor->SetStateFlags(descriptor->GetStateFlags() | row._stateFlags);
    return descriptor;
}

void RegisterClassRows(MODULE_ABC* registry, const COM_CLASS_ROW* rows, u32 count)
{
    for (u32 i = 0; i < count; ++i)
        registry->RegisterClass(CreateClass(registry, rows[i]));
}

void AddMethodRows(COM_CLASS_DESCRIPTOR* descriptor, const COM_METHOD_ROW* rows, u32 count)
{
    MODULE_ABC* registry = MODULE_ABC::Get();
    for (u32 i = 0; i < count; ++i)
    {
        const COM_METHOD_ROW& row = rows[i];
        const u32 flags = COM_METHOD_DESCRIPTOR::FLAG_DECLARED | row._flags;
        COM_METHOD_DESCRIPTOR* method = COM_METHOD_DESCRIPTOR::Create(row._name, row._accessLevel, flags);
        for (const i32 parameter : row._parameters)
        {
            if (parameter == CLASS_RESERVED)
                break;
            method->AddParameter(registry != nullptr ? registry->GetClassDescriptor(parameter) : nullptr);
        }
        if (row._result != CLASS_RESERVED)
            method->SetResult(registry != nullptr ? registry->GetClassDescriptor(row._result) : nullptr);
        COM_LUA_FUNCTION script = row._script;
        if (script == nullptr && (flags & COM_METHOD_DESCRIPTOR::FLAG_EVENT_NO_RESULT) != 0)
            script = EventWithoutResult;
        descriptor->AddMethod(method, script, row._native, 0);
        // Before finalisation the inheritance step indexes every name at once.
        if (descriptor->IsFinalised())
            descriptor->IndexMethodName(row._name, static_cast<u16>(descriptor->GetMethodCount() - 1));
    }
}

void BindScriptFunctions(MODULE_ABC* registry, i32 classId, const COM_SCRIPT_FUNCTION_ROW* rows, u32 count)
{
    ForEachRegisteredClass(registry,
                           [&](COM_CLASS_DESCRIPTOR* descriptor)
                           {
                               if (!descriptor->IsA(classId))
                                   return;
                               for (u32 i = 0; i < count; ++i)
                               {
                                   if (descriptor->GetMethodScriptFunction(rows[i]._methodIndex) == nullptr)
                                       descriptor->SetMethodScriptFunction(rows[i]._methodIndex,
                                                                           rows[i]._function);
                               }
                           });
}
} // namespace KMT

// COMMUNICATOR: construction, the defaults of its virtual operations, its script methods and
// the registration of class 1.
#include "object_model/communicator.h"

#include "object_model/class_registry.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/com_declarations.h"
#include "object_model/com_handle.h"
#include "object_model/com_instance_access.h"

#include "kernel/io/data_node.h"

#include <new>

namespace KMT
{
static_assert(sizeof(COMMUNICATOR) == COMMUNICATOR::INSTANCE_SIZE);

COMMUNICATOR::COMMUNICATOR(COM_INSTANCE* instance, COM_CLASS_DESCRIPTOR* cls)
    : _class(cls ? cls : (MODULE_ABC::Get() ? MODULE_ABC::Get()->GetClassDescriptor(CLASS_ID) : nullptr)),
      _instance(instance)
{
}

COMMUNICATOR::~COMMUNICATOR()
{
    ReleaseVariables();
}

bool COMMUNICATOR::IsGameSaveEnabled() const
{
    return _instance && (ComInstanceFlags(_instance) & INSTANCE_GAME_SAVE_DISABLED) == 0;
}

void COMMUNICATOR::OnDestroy()
{
    ReleaseVariables();
}

void COMMUNICATOR::ReleaseVariables()
{
    // The variable store belongs to the communicator variables, which no class creates yet.
    _variables = nullptr;
}

void COMMUNICATOR::BeginAttributeRestore()
{
    if (_instance)
        ComInstanceSetFlags(_instance, INSTANCE_RESTORING_ATTRIBUTES, true);
}

void COMMUNICATOR::EndAttributeRestore()
{
    if (_instance)
        ComInstanceSetFlags(_instance, INSTANCE_RESTORING_ATTRIBUTES, false);
}

COM_DATABASE* COMMUNICATOR::GetDatabase() const
{
    return _instance ? ComInstanceDatabase(_instance) : nullptr;
}

void COMMUNICATOR::GetDebugName(STRING& out) const
{
    if (!_instance)
    {
        out = "0::0(NULL)";
        return;
    }
    out.Format("%s::%s(%i::%i)", _class ? _class->GetName() : "", ComInstanceName(_instance).GetData(),
               ComInstanceClassId(_instance), ComInstanceId(_instance));
}

DATA_NODE* COMMUNICATOR::CreateDescription()
{
    DATA_NODE* node = new DATA_NODE(_class ? _class->GetName() : "");
    node->AddString("Name", _instance ? ComInstanceName(_instance).GetData() : "");
    node->AddInt("Id", _instance ? ComInstanceId(_instance) : 0);
    node->AddInt("Ptr", static_cast<i64>(reinterpret_cast<intptr_t>(this)));
    return node;
}

// ---------------------------------------------------------------------------------------------

i64 ConstructCommunicator(void* memory, void*, void* record)
{
    new (memory) COMMUNICATOR(static_cast<COM_INSTANCE*>(record));
    return 0;
}

i64 DestroyCommunicator(void* object, void*, void*)
{
    if (object)
        static_cast<COMMUNICATOR*>(object)->~COMMUNICATOR();
    return 0;
}

namespace COMMUNICATOR_METHODS
{
static COM_INSTANCE* SelfInstance(void* self)
{
    return self ? ComHandleInstance(*static_cast<const COM_HANDLE*>(self)) : nullptr;
}

i64 Load(void* self, void*, void*)
{
    if (COM_INSTANCE* record = SelfInstance(self))
        ComInstanceObjectOnUse(record);
    return 0;
}

i64 IsLoaded(void* self, void*, void*)
{
    const COM_INSTANCE* record = SelfInstance(self);
    return record && (ComInstanceFlags(record) & COMMUNICATOR::INSTANCE_OBJECT_READY) != 0;
}

i64 GetType(void* self, void*, void*)
{
    const COM_INSTANCE* record = SelfInstance(self);
    return record ? ComInstanceClassId(record) : -1;
}

i64 GetId(void* self, void*, void*)
{
    const COM_INSTANCE* record = SelfInstance(self);
    return record ? ComInstanceId(record) : -1;
}

i64 GetName(void* self, void* out, void*)
{
    const COM_INSTANCE* record = SelfInstance(self);
    if (!record)
        return 0;
    if (out)
        *static_cast<STRING*>(out) = ComInstanceName(record);
    return 1;
}

i64 DisableGameSave(void* self, void*, void*)
{
    if (COM_INSTANCE* record = SelfInstance(self))
        ComInstanceSetFlags(record, COMMUNICATOR::INSTANCE_GAME_SAVE_DISABLED, true);
    return 0;
}

i64 GetStringValue(void* handle, void* out, void*)
{
    STRING& text = *static_cast<STRING*>(out);
    COM_INSTANCE* record = SelfInstance(handle);
    if (!record)
    {
        text = "COMMUNICATOR[NULL HANDLE]";
        return 0;
    }
    const COMMUNICATOR* object = ComInstanceObjectOnUse(record);
    const COM_CLASS_DESCRIPTOR* cls = object ? object->GetClass() : nullptr;
    text.Format("COMMUNICATOR[%s / %s]", cls ? cls->GetName() : "", ComInstanceName(record).GetData());
    return 0;
}

static i64 CopyHandle(void* destination, void* source, void*)
{
    if (destination && source)
        ComHandleAssign(*static_cast<COM_HANDLE*>(destination), SelfInstance(source));
    return 0;
}
} // namespace COMMUNICATOR_METHODS

static void AddScriptMethod(COM_CLASS_DESCRIPTOR* d, const char* name, COM_NATIVE_FUNCTION native, i16 level,
                            i32 parameterClass, i32 resultClass)
{
    MODULE_ABC* registry = MODULE_ABC::Get();
    const u32 flags = COM_METHOD_DESCRIPTOR::FLAG_DECLARED;
    COM_METHOD_DESCRIPTOR* method = COM_METHOD_DESCRIPTOR::Create(name, level, flags);
    if (parameterClass >= 0)
        method->AddParameter(registry->GetClassDescriptor(parameterClass));
    if (resultClass >= 0)
        method->SetResult(registry->GetClassDescriptor(resultClass));
    d->AddNativeMethod(method, native, 0);
}

static i64 TestExport(void* self, void*, void*)
{
    return COMMUNICATOR_METHODS::Load(self, nullptr, nullptr);
}

static void DeclareCommunicator(COM_CLASS_DESCRIPTOR* d)
{
    d->SetMethodNative(0, ConstructCommunicator);
    d->SetMethodNative(1, DestroyCommunicator);
    d->SetMethodNative(2, COMMUNICATOR_METHODS::GetStringValue);
    d->SetMethodNative(4, ConstructCommunicator);
    d->SetMethodNative(5, COMMUNICATOR_METHODS::CopyHandle);
    for (u32 id : {0u, 13u, 20u, 21u, 59u})
        d->AddRelatedClassId(id);
    AddScriptMethod(d, "Load", COMMUNICATOR_METHODS::Load, 2, -1, -1);
    AddScriptMethod(d, "IsLoaded", COMMUNICATOR_METHODS::IsLoaded, 2, -1, 11);
    AddScriptMethod(d, "TestExport", TestExport, 2, COMMUNICATOR::CLASS_ID, -1);
    AddScriptMethod(d, "GetType", COMMUNICATOR_METHODS::GetType, 3, -1, 14);
    AddScriptMethod(d, "GetID", COMMUNICATOR_METHODS::GetId, 3, -1, 14);
    AddScriptMethod(d, "GetName", COMMUNICATOR_METHODS::GetName, 3, -1, 16);
    AddScriptMethod(d, "DisableGameSave", COMMUNICATOR_METHODS::DisableGameSave, 4, -1, -1);
}

COM_CLASS_DESCRIPTOR* RegisterCommunicatorClass(MODULE_ABC* registry)
{
    COM_CLASS_DESCRIPTOR* d = COM_CLASS_DESCRIPTOR::ConstructAbstract(
        "COMMUNICATOR", COMMUNICATOR::CLASS_ID, COMMUNICATOR::INSTANCE_SIZE, DeclareCommunicator, 2, 0);
    d->SetAttributeDataFactory(new COM_ATTRIBUTE_DATA_FACTORY());
    registry->RegisterClass(d);
    return d;
}
} // namespace KMT

// COMMUNICATOR: construction, the defaults of its virtual operations, its script methods and
// the registration of class 1.
#include "object_model/communicator.h"

#include "object_model/class_declaration.h"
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

static i64 TestExport(void* self, void*, void*)
{
    return COMMUNICATOR_METHODS::Load(self, nullptr, nullptr);
}

static void DeclareCommunicator(COM_CLASS_DESCRIPTOR* d)
{
    DeclareObjectNatives<COMMUNICATOR>(d);
    d->SetMethodNative(METHOD_GET_STRING_VALUE, COMMUNICATOR_METHODS::GetStringValue);
    d->SetMethodNative(METHOD_COPY, COMMUNICATOR_METHODS::CopyHandle);
    for (const u32 id :
         {CLASS_RESERVED, CLASS_FLOAT, CLASS_COLOR_FLOAT, CLASS_POINT_2D, CLASS_SCRIPTABLE_OBJECT})
        d->AddRelatedClassId(id);
    // At METHOD_LOAD onwards; their Lua functions are the script VM's.
    const COM_METHOD_ROW methods[] = {
        {"Load", 2, nullptr, COMMUNICATOR_METHODS::Load, {}, CLASS_RESERVED},
        {"IsLoaded", 2, nullptr, COMMUNICATOR_METHODS::IsLoaded, {}, CLASS_BOOL},
        {"TestExport", 2, nullptr, TestExport, {CLASS_COMMUNICATOR}, CLASS_RESERVED},
        {"GetType", 3, nullptr, COMMUNICATOR_METHODS::GetType, {}, CLASS_INT},
        {"GetID", 3, nullptr, COMMUNICATOR_METHODS::GetId, {}, CLASS_INT},
        {"GetName", 3, nullptr, COMMUNICATOR_METHODS::GetName, {}, CLASS_STRING},
    };
    AddMethodRows(d, methods);
    DeclareCommunicatorVariableMethods(d, COMMUNICATOR_METHODS::DisableGameSave);
}

COM_CLASS_DESCRIPTOR* RegisterCommunicatorClass(MODULE_ABC* registry)
{
    const COM_CLASS_ROW row{CLASS_COMMUNICATOR,          "COMMUNICATOR",     FORM_INSTANTIABLE, NO_PARENT,
                            COMMUNICATOR::INSTANCE_SIZE, DeclareCommunicator};
    COM_CLASS_DESCRIPTOR* d = CreateClass(registry, row);
    d->SetAttributeDataFactory(new COM_ATTRIBUTE_DATA_FACTORY());
    registry->RegisterClass(d);
    return d;
}
} // namespace KMT

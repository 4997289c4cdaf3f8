// COM_RESOURCE: the holder list, its empty chunk and its class registration.
#include "object_model/com_resource.h"

#include "object_model/class_declaration.h"
#include "object_model/class_registry.h"
#include "object_model/com_class_descriptor.h"

#include <new>

namespace KMT
{
static_assert(sizeof(COM_RESOURCE) <= COM_RESOURCE::INSTANCE_SIZE);

COM_RESOURCE::COM_RESOURCE(COM_INSTANCE* instance, COM_CLASS_DESCRIPTOR* cls) : COMMUNICATOR(instance, cls) {}

COM_RESOURCE::~COM_RESOURCE()
{
    if (_notOwned)
        return;
    _holders.DeleteAll();
}

void COM_RESOURCE::AddHolder(u32 classId, u32 instanceId)
{
    HOLDER* node = new HOLDER();
    node->_classId = classId;
    node->_instanceId = instanceId;
    _holders.PushBack(node);
    _inUse = 1;
}

void COM_RESOURCE::RemoveHolder(u32 classId, u32 instanceId)
{
    for (HOLDER* node = _holders.GetHead(); node; node = INTRUSIVE_LIST<HOLDER>::Next(node))
    {
        if (node->_classId == classId && node->_instanceId == instanceId)
        {
            _holders.RemoveAndDelete(node);
            break;
        }
    }
    if (_holders.GetCount() == 0)
        _inUse = 0;
}

bool COM_RESOURCE::ReadChunk(CHUNK_STREAM&, COMMUNICATOR*)
{
    return true;
}

void COM_RESOURCE::WriteChunk(STREAM&, COMMUNICATOR*, const COM_CHUNK_HANDLER*) {}

static void DeclareResource(COM_CLASS_DESCRIPTOR* d)
{
    DeclareObjectNatives<COM_RESOURCE>(d);
    d->AddChunkReader("COM_RES", 1, COM_RESOURCE::ReadChunk);
    d->AddChunkWriter("COM_RES", 1, COM_RESOURCE::WriteChunk);
}

COM_CLASS_DESCRIPTOR* RegisterComResourceClass(MODULE_ABC* registry)
{
    const COM_CLASS_ROW row{CLASS_COM_RESOURCE,          "COM_RESOURCE",
                            FORM_INSTANTIABLE,           CLASS_COMMUNICATOR,
                            COM_RESOURCE::INSTANCE_SIZE, DeclareResource};
    COM_CLASS_DESCRIPTOR* d = CreateClass(registry, row);
    registry->RegisterClass(d);
    return d;
}
} // namespace KMT

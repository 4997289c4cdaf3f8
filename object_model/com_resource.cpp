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
    HOLDER* node = _first;
    while (node)
    {
        HOLDER* next = node->_next;
        delete node;
        node = next;
    }
}

void COM_RESOURCE::AddHolder(u32 classId, u32 instanceId)
{
    HOLDER* node = new HOLDER();
    node->_classId = classId;
    node->_instanceId = instanceId;
    node->_previous = _last;
    if (_last)
        _last->_next = node;
    else
        _first = node;
    _last = node;
    ++_count;
    _inUse = 1;
}

void COM_RESOURCE::RemoveHolder(u32 classId, u32 instanceId)
{
    for (HOLDER* node = _first; node; node = node->_next)
    {
        if (node->_classId == classId && node->_instanceId == instanceId)
        {
            (node->_previous ? node->_previous->_next : _first) = node->_next;
            (node->_next ? node->_next->_previous : _last) = node->_previous;
            --_count;
            delete node;
            break;
        }
    }
    if (_count == 0)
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

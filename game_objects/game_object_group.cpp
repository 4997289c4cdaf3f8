// GAME_OBJECT_GROUP: construction, the stored description chunks and the class declaration.
#include "game_objects/game_object_group.h"

#include "game_objects/game_factory.h"

#include "object_model/class_declaration.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/com_instance.h"

#include "kernel/io/data_node.h"
#include "kernel/io/value_serializer.h"
#include "core/chunk_stream.h"

namespace KMT
{
namespace
{
// The group takes part in saves with an empty chunk: its objects are saved by the world.
bool ReadGroupSaveChunk(STREAM&, COMMUNICATOR*)
{
    return true;
}

void WriteGroupSaveChunk(BYTE_BUFFER&, COMMUNICATOR*) {}
} // namespace

GAME_OBJECT_GROUP::GAME_OBJECT_GROUP(COM_INSTANCE* instance, COM_CLASS_DESCRIPTOR* cls)
    : COMMUNICATOR(instance, cls)
{
    if (instance != nullptr)
        _template.SetOwner(static_cast<u32>(instance->GetClassId()),
                           static_cast<u32>(instance->GetInstanceId()));
}

// The set goes first; pending instantiations hear of the template's end from its own destructor.
GAME_OBJECT_GROUP::~GAME_OBJECT_GROUP() = default;

void GAME_OBJECT_GROUP::Create()
{
    _set.InstantiateOne(&_template, GAME_OBJECT_REF(), "", true, GFM_RUN_HERE);
}

void GAME_OBJECT_GROUP::Destroy()
{
    _set.DestroyAll(GFM_RUN_HERE);
}

void GAME_OBJECT_GROUP::Activate()
{
    _set.ActivateAll(GFM_RUN_HERE);
}

void GAME_OBJECT_GROUP::Deactivate()
{
    _set.DeactivateAll(GFM_RUN_HERE, true);
}

bool GAME_OBJECT_GROUP::ReadDescription0(CHUNK_STREAM& stream, COMMUNICATOR* object)
{
    GAME_OBJECT_GROUP_TEMPLATE& groupTemplate = static_cast<GAME_OBJECT_GROUP*>(object)->_template;
    groupTemplate.ClearDescription();
    if (!stream.Fits(1))
        return false;
    u8 form = 0;
    stream.ReadByte(form);
    DATA_NODE tree;
    CHUNK_VALUE_READER reader(&stream);
    bool read = true;
    if (form == TREE_FORM_LETTERS)
        read = DATA_NODE::ReadStreamV0(tree, reader);
    else if (form == TREE_FORM_NUMBERS)
        read = DATA_NODE::ReadStreamV1(tree, reader);
    if (!read)
        return false;
    return groupTemplate.SetDescription(tree);
}

bool GAME_OBJECT_GROUP::ReadDescription1(CHUNK_STREAM& stream, COMMUNICATOR* object)
{
    GAME_OBJECT_GROUP_TEMPLATE& groupTemplate = static_cast<GAME_OBJECT_GROUP*>(object)->_template;
    groupTemplate.ClearDescription();
    if (!stream.Fits(1))
        return false;
    stream.Skip(1);
    // The packed reader checks its byte count against what the chunk still holds.
    CHUNK_VALUE_READER reader(&stream);
    return groupTemplate.ReadDescription(reader);
}

void GAME_OBJECT_GROUP::Declare(COM_CLASS_DESCRIPTOR* descriptor)
{
    DeclareObjectNatives<GAME_OBJECT_GROUP>(descriptor);
    descriptor->AddChunkReader("NOCHK", 0, ReadDescription0);
    descriptor->AddChunkReader("NOCHK", 1, ReadDescription1);
    descriptor->AddSaveChunkReader("NOSAV", 0, ReadGroupSaveChunk);
    COM_CHUNK_HANDLER* saveWriter = new COM_CHUNK_HANDLER("NOSAV", 0);
    saveWriter->_saveWriter = WriteGroupSaveChunk;
    descriptor->AddSaveChunkWriter(saveWriter);
    DeclareGameObjectGroupMethods(descriptor);
}
} // namespace KMT

// The attribute-holder side of GCA_GAME_OBJECT_VALUE: text, editor keys, copies and records.
#include "game_objects/game_object_values.h"

#include <cinttypes>

namespace KMT
{
GCA_GAME_OBJECT_VALUE::GCA_GAME_OBJECT_VALUE(const GCA_GAME_OBJECT_VALUE& other)
    : GCA_TYPED_VALUE<GCA_TYPE_GAME_OBJECT>(other), _id(other._id), _contextId(other._contextId),
      _third(other._third), _reference(other._reference)
{
}

void GCA_GAME_OBJECT_VALUE::SetIdentity(i64 id, i64 contextId)
{
    _id = id;
    _contextId = contextId;
    // Resolve binds again from the new identity.
    if (_reference.GetId() != 0)
        _reference.Reset();
}

void GCA_GAME_OBJECT_VALUE::ToText(STRING& out) const
{
    out.Format("%" PRId64 ":%" PRId64, _id, _contextId);
}

void GCA_GAME_OBJECT_VALUE::ReadFromDocument(DATA_NODE_REF node)
{
    const DATA_NODE_REF id = node.GetChild("ObjectId");
    // Without "ObjectId" the value would come from a game-object variable, whose value form the
    // variable store does not have yet: the value stays as it is.
    if (id.IsNull())
        return;
    SetIdentity(id.GetInt64(), ReadDocumentContextId(node.GetChild("Context")));
}

void GCA_GAME_OBJECT_VALUE::CopyFrom(const GCA_VALUE& other)
{
    if (other.GetTypeId() != GCA_TYPE_GAME_OBJECT || &other == this)
        return;
    const auto& from = static_cast<const GCA_GAME_OBJECT_VALUE&>(other);
    SetIdentity(from._id, from._contextId);
}

bool GCA_GAME_OBJECT_VALUE::Save(PROPERTY_NODE node) const
{
    if (!GCA_VALUE::Save(node))
        return false;
    node.AddI64("Object.Id", _id);
    node.AddI64("Object.ContextId", _contextId);
    return true;
}

bool GCA_GAME_OBJECT_VALUE::Load(PROPERTY_NODE node)
{
    GCA_VALUE::Load(node);
    i64 id = 0, contextId = 0;
    node.ReadI64("Object.Id", id);
    node.ReadI64("Object.ContextId", contextId);
    SetIdentity(id, contextId);
    return true;
}
} // namespace KMT

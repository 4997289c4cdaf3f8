// GAME_OBJECT_GROUP_TEMPLATE: a packed description of game objects that the world instantiates,
// with the owner ids the objects made from it record as their origin.
#pragma once

#include "kernel/io/packed_data_tree.h"

#include "core/listener_list.h"
#include "core/types.h"

namespace KMT
{
class DATA_NODE;
class VALUE_SERIALIZER;

class GAME_OBJECT_GROUP_TEMPLATE
{
public:
    GAME_OBJECT_GROUP_TEMPLATE() = default;
    GAME_OBJECT_GROUP_TEMPLATE(const GAME_OBJECT_GROUP_TEMPLATE&) = delete;
    GAME_OBJECT_GROUP_TEMPLATE& operator=(const GAME_OBJECT_GROUP_TEMPLATE&) = delete;
    // Pending instantiations drop the template (each listener is told once, with its address)
    // before the description goes.
    ~GAME_OBJECT_GROUP_TEMPLATE();

    // JSON from a file or from text; a file that does not open or parse, or text that does not
    // parse, leaves the description the packed form of an empty tree (false).
    bool LoadDescriptionFile(const char* path);
    bool SetDescriptionText(const char* text);
    bool SetDescriptionText(const char* text, u32 length);
    // Packs an expanded tree into the description; false (description empty) when it cannot be.
    bool SetDescription(const DATA_NODE& root);
    // The stored packed form {unused byte; u32 size; size bytes}; false (empty) when it is cut
    // or corrupt.
    bool ReadDescription(VALUE_SERIALIZER& reader);
    void ClearDescription() { _description.Clear(); }

    const PACKED_DATA_TREE& GetDescription() const { return _description; }
    // The root node, null when the description is empty.
    DATA_NODE_REF GetRoot() const { return _description.GetRoot(); }
    bool IsEmpty() const { return _description.GetSize() == 0; }

    // The communicator on whose behalf the objects are made.
    void SetOwner(u32 classId, u32 instanceId)
    {
        _ownerClassId = classId;
        _ownerInstanceId = instanceId;
    }
    u32 GetOwnerClassId() const { return _ownerClassId; }
    u32 GetOwnerInstanceId() const { return _ownerInstanceId; }
    // The owner pair as the 64-bit origin tag of the objects made from the template: class id in
    // the high word, instance id in the low word.
    u64 GetSourceTag() const { return (static_cast<u64>(_ownerClassId) << 32) | _ownerInstanceId; }

    // Instantiations in progress listen here; each is told once (NotifyEach1 with the template's
    // address) when it goes.
    LOCKED_LISTENER_LIST& GetListeners() { return _listeners; }
    void Subscribe(LISTENER* listener) { _listeners.AppendListener(listener); }
    void Unsubscribe(LISTENER* listener) { _listeners.RemoveListener(listener); }

private:
    LOCKED_LISTENER_LIST _listeners;
    PACKED_DATA_TREE _description;
    u32 _ownerClassId = 0;
    u32 _ownerInstanceId = 0;
};

} // namespace KMT

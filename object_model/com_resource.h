// COM_RESOURCE (class 45): a communicator that records which communicators hold it, so that a
// controller can take it exclusively.
#pragma once

#include "object_model/communicator.h"

#include "core/list.h"
#include "core/types.h"

namespace KMT
{
class COM_RESOURCE : public COMMUNICATOR
{
public:
    static constexpr i32 CLASS_ID = CLASS_COM_RESOURCE;
    static constexpr i32 INSTANCE_SIZE = 80;

    struct HOLDER : public INTRUSIVE_LINK
    {
        u32 _classId = 0;
        u32 _instanceId = 0;
    };

    COM_RESOURCE(COM_INSTANCE* instance, COM_CLASS_DESCRIPTOR* cls);
    ~COM_RESOURCE() override;

    // Appends {class id, instance id} at the end of the holders and marks the resource in use.
    void AddHolder(u32 classId, u32 instanceId);
    // Removes the first holder with both ids; in use is cleared once no holder is left.
    void RemoveHolder(u32 classId, u32 instanceId);
    bool IsInUse() const { return _inUse != 0; }
    u32 GetHolderCount() const { return static_cast<u32>(_holders.GetCount()); }
    const HOLDER* GetFirstHolder() const { return _holders.GetHead(); }

    // Chunk "COM_RES" version 1: an empty payload.
    static bool ReadChunk(CHUNK_STREAM& stream, COMMUNICATOR* object);
    static void WriteChunk(STREAM& stream, COMMUNICATOR* object, const COM_CHUNK_HANDLER* handler);

private:
    INTRUSIVE_LIST<HOLDER> _holders;
    u8 _notOwned = 0;
    u8 _inUse = 0;
};

COM_CLASS_DESCRIPTOR* RegisterComResourceClass(MODULE_ABC* registry);
} // namespace KMT

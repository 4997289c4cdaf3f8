// Writing communicator references and scriptable-object identities into save data.
#include "object_model/com_tree_helpers.h"

#include "object_model/com_instance_access.h"
#include "object_model/com_save_context.h"
#include "object_model/com_script_hooks.h"

#include "kernel/io/property_tree.h"

#include "core/byte_buffer.h"

namespace KMT
{
namespace
{
void IdentityOf(const void* object, u64& id, u64& contextId)
{
    id = 0;
    contextId = 0;
    const COM_SCRIPT_HOOKS& hooks = GetComScriptHooks();
    if (object == nullptr || hooks._scriptableObjectIdentity == nullptr ||
        !hooks._scriptableObjectIdentity(object, id, contextId))
    {
        id = 0;
        contextId = 0;
    }
}
} // namespace

void WriteComObjectToTree(const PROPERTY_NODE& node, const char* name, const COM_HANDLE& handle)
{
    COM_INSTANCE* record = ComHandleInstance(handle);
    const COMMUNICATOR* object = record ? ComInstanceObjectOnUse(record) : nullptr;
    WriteComHandleToTree(COM_SAVE_CONTEXT::GetCurrent(), node, name, object);
}

void WriteComIdToTree(const PROPERTY_NODE& node, const char* name, const COM_ID& id)
{
    const PROPERTY_NODE child = node.AddObject(name);
    if (!child.IsValid())
        return;
    child.AddI32("Type", static_cast<i32>(id._classId));
    child.AddI32("ID", static_cast<i32>(id._instanceId));
}

void AppendObjectIdentity(BYTE_BUFFER& buffer, const void* object)
{
    u64 pair[2];
    IdentityOf(object, pair[0], pair[1]);
    buffer.Append(pair, sizeof(pair));
}

void WriteObjectIdToTree(const PROPERTY_NODE& node, const char* name, const void* object)
{
    const PROPERTY_NODE child = node.AddObject(name);
    if (!child.IsValid())
        return;
    u64 id;
    u64 contextId;
    IdentityOf(object, id, contextId);
    child.AddI64("LowPart", static_cast<i64>(id));
    child.AddI64("HighPart", static_cast<i64>(contextId));
}

void* FindScriptableObject(u64 id, u64 contextId)
{
    const COM_SCRIPT_HOOKS& hooks = GetComScriptHooks();
    if ((id == 0 && contextId == 0) || hooks._findScriptableObject == nullptr)
        return nullptr;
    return hooks._findScriptableObject(id, contextId);
}

bool ReadObjectIdFromTree(const PROPERTY_NODE& node, const char* name, void*& out)
{
    const PROPERTY_NODE child = node.FindObject(name);
    if (!child.IsValid())
        return false;
    i64 id = 0;
    i64 contextId = 0;
    child.ReadI64("LowPart", id);
    child.ReadI64("HighPart", contextId);
    out = nullptr;
    if (id == 0 && contextId == 0)
        return true;
    out = FindScriptableObject(static_cast<u64>(id), static_cast<u64>(contextId));
    return out != nullptr;
}
} // namespace KMT

// Helpers that write communicator references and scriptable-object identities into save data
// (property trees and byte buffers) and read identities back.
#pragma once

#include "object_model/com_handle.h"

#include "core/types.h"

namespace KMT
{
class BYTE_BUFFER;
class PROPERTY_NODE;

// The handle's object (created for a resident record, loaded and waited for a stored one, null for
// an empty handle) under the named child, through the current save context.
void WriteComObjectToTree(const PROPERTY_NODE& node, const char* name, const COM_HANDLE& handle);
// A child object holding "Type" = class id and "ID" = instance id (32-bit integers).
void WriteComIdToTree(const PROPERTY_NODE& node, const char* name, const COM_ID& id);
// {u64 Id, u64 ContextId} of a scriptable object in machine order; 16 zero bytes for null or an
// object that is not registered.
void AppendObjectIdentity(BYTE_BUFFER& buffer, const void* object);
// A child object holding "LowPart" = Id and "HighPart" = ContextId (64-bit integers).
void WriteObjectIdToTree(const PROPERTY_NODE& node, const char* name, const void* object);
// False (out untouched) without the child. Otherwise out is null and the result true for the pair
// {0, 0}; any other pair gives the registered object (true) or null (false).
bool ReadObjectIdFromTree(const PROPERTY_NODE& node, const char* name, void*& out);
// The registered object of a pair, null for {0, 0} or when none is registered.
void* FindScriptableObject(u64 id, u64 contextId);
} // namespace KMT

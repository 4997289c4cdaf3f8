// The handle arguments of COM_ARGUMENT_PACK: packed with their own reference, released by Clear.
#include "object_model/com_declarations.h"

#include "object_model/class_registry.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/com_handle.h"

#include <cstring>
#include <new>

namespace KMT
{
void COM_ARGUMENT_PACK::PushComInstance(const COM_HANDLE& handle)
{
    // The packed bytes own the reference the copy took; the copy is never destroyed.
    alignas(COM_HANDLE) unsigned char storage[sizeof(COM_HANDLE)];
    new (storage) COM_HANDLE(handle);
    COM_CLASS_DESCRIPTOR* type = handle.GetClassDescriptor();
    // An empty handle still takes its 8 bytes, typed as a communicator so Clear can walk past it.
    if (!type && MODULE_ABC::Get())
        type = MODULE_ABC::Get()->GetClassDescriptor(CLASS_COMMUNICATOR);
    std::memcpy(Extend(sizeof(COM_HANDLE), type, true), storage, sizeof(COM_HANDLE));
}

void COM_ARGUMENT_PACK::ReleasePackedHandle(u8* at)
{
    alignas(COM_HANDLE) unsigned char storage[sizeof(COM_HANDLE)];
    std::memcpy(storage, at, sizeof(COM_HANDLE));
    std::launder(reinterpret_cast<COM_HANDLE*>(storage))->~COM_HANDLE();
    std::memset(at, 0, sizeof(COM_HANDLE));
}
} // namespace KMT

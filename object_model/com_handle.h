// COM_HANDLE: the counted reference through which code reaches a communicator instance, the
// stored reference COM_ID, and the lookups that turn ids and names into handles.
#pragma once

#include "core/types.h"

#include <cfloat>

namespace KMT
{
class BYTE_BUFFER;
class CHUNK_STREAM;
class COM_CLASS_DESCRIPTOR;
class COM_INSTANCE;
class COMMUNICATOR;
class COM_HANDLE;
class STREAM;
class STRING;

// A stored reference: {class id; instance id}. Empty is 0, 0.
struct COM_ID
{
    u32 _classId = 0;
    u32 _instanceId = 0;

    // The instance's handle: a resident instance first, else loaded through the instance
    // database; empty when it cannot be found.
    COM_HANDLE GetHandle() const;
};

class COM_HANDLE
{
public:
    COM_HANDLE() = default;
    // Takes a reference on the record (refused, and the handle left empty, when its count is full).
    explicit COM_HANDLE(COM_INSTANCE* record) { Assign(record); }
    COM_HANDLE(const COM_HANDLE& other) { Assign(other._instance); }
    COM_HANDLE(COM_HANDLE&& other) noexcept : _instance(other._instance) { other._instance = nullptr; }
    COM_HANDLE& operator=(const COM_HANDLE& other)
    {
        Assign(other._instance);
        return *this;
    }
    COM_HANDLE& operator=(COM_HANDLE&& other) noexcept;
    ~COM_HANDLE() { Release(); }

    // Takes a reference on the new record, stores it, then releases the old one; false (and the
    // handle left empty) when the new record's reference count is full.
    bool Assign(COM_INSTANCE* record);
    bool Copy(const COM_HANDLE& source) { return Assign(source._instance); }
    void Release();

    COM_INSTANCE* Get() const { return _instance; }
    COM_INSTANCE* operator->() const { return _instance; }
    bool IsEmpty() const { return _instance == nullptr; }
    explicit operator bool() const { return _instance != nullptr; }
    bool operator==(const COM_HANDLE& other) const { return _instance == other._instance; }

    // Providers first (unless the handle holds a record), then COM_SERVICE::GetInstance; answers
    // whether the handle holds a record afterwards.
    bool SetFromIds(i32 classId, i32 instanceId);
    bool SetFromIds(const COM_ID& id);
    // A new run-time instance of the class, created and loaded, named when a name is given.
    void CreateNamed(i32 classId, const char* name);

    // The object's descriptor (the object taken on use, so loaded when needed); null when empty.
    COM_CLASS_DESCRIPTOR* GetClassDescriptor() const;
    // Whether the record's class or one of its parents has that id; false when empty.
    bool IsOfClass(i32 classId) const;

    // Object on use: resident record -> its object; stored record -> the loaded object.
    COMMUNICATOR* GetObject() const;
    // Stored record: the loaded object on that queue; resident record without object: created.
    void EnsureLoaded(i32 queue, float priority);
    void EnsureLoaded() { EnsureLoaded(0, FLT_MAX); }

    // An embedded object: u32 class id (0: the handle is cleared), then its chunk list. False
    // when the data are truncated or a chunk has no reader.
    bool ReadEmbedded(CHUNK_STREAM& stream);

private:
    COM_INSTANCE* _instance = nullptr;
};
static_assert(sizeof(COM_HANDLE) == sizeof(void*));

// Instance providers, asked in registration order; a provider fills the out handle or leaves it.
using COM_ID_PROVIDER = void (*)(COM_HANDLE& out, i32 classId, i32 instanceId, u32 providerIndex);
using COM_NAME_PROVIDER = void (*)(COM_HANDLE& out, i32 classId, const STRING& name);
void AddComIdProvider(COM_ID_PROVIDER provider);
void AddComNameProvider(COM_NAME_PROVIDER provider);
u32 GetComIdProviderCount();
u32 GetComNameProviderCount();

// False at once when the handle is not empty; else the providers in order, stopping at the
// first non-empty result.
bool FindComInstanceById(COM_HANDLE& handle, i32 classId, i32 instanceId);
bool FindComInstanceByName(COM_HANDLE& handle, i32 classId, const STRING& name);
// Class id 0 or 0xFFFFFFFF, or instance id 0: empty without asking anyone.
void MakeComHandleFromIds(COM_HANDLE& out, const COM_ID& id);
// Instance id 0 with a class id: a new run-time instance; otherwise as SetFromIds.
void ResolveStoredIds(COM_HANDLE& out, i32 classId, i32 instanceId);

// Stored references (COM_ID). Reading maps 0xFFFFFFFF to 0 and leaves the handle empty for a
// field that is not positive; false only when the 8 bytes are not there.
bool ReadComHandle(CHUNK_STREAM& stream, COM_HANDLE& handle);
bool ReadComHandle(STREAM& stream, COM_HANDLE& handle);
void WriteComHandle(STREAM& stream, const COM_HANDLE& handle);
// Machine order, no swapping.
void WriteComHandle(BYTE_BUFFER& buffer, const COM_HANDLE& handle);
COM_ID GetComId(const COM_HANDLE& handle);
} // namespace KMT

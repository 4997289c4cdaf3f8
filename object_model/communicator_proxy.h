// COMMUNICATOR_PROXY (class 28): stands in for a target communicator, keeps one value record per
// property of the target's class and forwards reads and writes to the target while it has one.
#pragma once

#include "object_model/class_ids.h"
#include "object_model/com_handle.h"
#include "object_model/communicator.h"

#include "core/types.h"

namespace KMT
{
class COM_CHUNK_HANDLER;
class COM_CLASS_DESCRIPTOR;
class MODULE_ABC;
class STREAM;

class COMMUNICATOR_PROXY : public COMMUNICATOR
{
public:
    static constexpr i32 CLASS_ID = CLASS_COMMUNICATOR_PROXY;
    static constexpr i32 INSTANCE_SIZE = 64;
    // Mode bits.
    static constexpr u32 MODE_FORWARD = 1;  // reads and writes go to the target
    static constexpr u32 MODE_RESTORED = 2; // restored values wait to be pushed to the target

    COMMUNICATOR_PROXY(COM_INSTANCE* instance, COM_CLASS_DESCRIPTOR* cls);
    ~COMMUNICATOR_PROXY() override;

    void EndAttributeRestore() override;
    // Mirrored values that are not embedded instances are written from the proxy's own records.
    bool WriteKeyedAttributes(KEYED_VALUE_STORE& store, const STRING& path) override;
    virtual void PushToTarget();
    virtual void PullFromTarget();
    virtual void OnTargetChanged(const COM_HANDLE& previous, const COM_HANDLE& next, bool pull,
                                 bool suppress);

    // The class of the target's object, else of its record, else the proxy class's target class id;
    // null when that names no class with instances.
    COM_CLASS_DESCRIPTOR* GetTargetClass() const;
    const COM_HANDLE& GetTarget() const { return _target; }
    void SetTarget(const COM_HANDLE& target);
    // A new run-time instance of the target class when there is no target.
    void EnsureTarget();
    u32 GetMode() const { return _mode; }
    void SetMode(u32 mode) { _mode = mode; }
    i32 GetScriptState() const { return _scriptState; }
    void SetScriptState(i32 state) { _scriptState = state; }

    // The get and set of mirrored property i (the proxy property operations).
    bool GetMirrored(u32 index, const COM_PROPERTY* property, void* out);
    bool SetMirrored(u32 index, const COM_PROPERTY* property, const void* value);

    // "CP_ATTR" version 3 of a proxy: mirrored values from the proxy's own records.
    static void WriteProxyAttributeChunk(STREAM& stream, COMMUNICATOR* object,
                                         const COM_CHUNK_HANDLER* handler);

private:
    u32 TargetPropertyCount() const;
    COMMUNICATOR* TargetObject(bool load) const;

    COM_HANDLE _target;
    i32 _scriptState = 1;
    u32 _mode = MODE_FORWARD;
};

void DeclareCommunicatorProxyClass(COM_CLASS_DESCRIPTOR* descriptor);
} // namespace KMT

// STREAMABLE (class 6): a partition whose parts are consecutive time segments; it prefetches,
// counts users of and releases the segments, and hands child streamables their slices.
#pragma once

#include "object_model/communicator_partition.h"

#include "core/array.h"
#include "core/spin_lock.h"
#include "core/types.h"

namespace KMT
{
// One loaded segment as the derived class made it. The user counter carries 0xABCD in its upper
// half; a counter that lost the tag is never released by counting.
class STREAMABLE_PART_OBJECT
{
public:
    static constexpr u32 USER_TAG = 0xABCD0000u;
    static constexpr u32 TAG_MASK = 0xFFFF0000u;

    explicit STREAMABLE_PART_OBJECT(i32 partIndex) : _partIndex(partIndex) {}
    virtual ~STREAMABLE_PART_OBJECT() = default;
    STREAMABLE_PART_OBJECT(const STREAMABLE_PART_OBJECT&) = delete;
    STREAMABLE_PART_OBJECT& operator=(const STREAMABLE_PART_OBJECT&) = delete;

    i32 GetPartIndex() const { return _partIndex; }
    void AddUser();
    // Lowers a tagged count above 0; answers the users left (a counter without tag counts as used).
    u32 RemoveUser();
    u32 GetCounter();
    void SetCounter(u32 counter);

private:
    i32 _partIndex;
    SPIN_FLAG _flag;
    u32 _counter = 0;
};

class STREAMABLE : public COMMUNICATOR_PARTITION
{
public:
    static constexpr i32 CLASS_ID = CLASS_STREAMABLE;
    static constexpr i32 INSTANCE_SIZE = 224;
    static constexpr i32 DEFAULT_KEPT_PARTS = 2;
    // Children nest; stored data may not nest them deeper than this.
    static constexpr u32 MAX_CHILD_DEPTH = 16;

    STREAMABLE(COM_INSTANCE* instance, COM_CLASS_DESCRIPTOR* cls);
    ~STREAMABLE() override;

    bool IsFirstChild() const override { return _firstChild != 0; }
    u32 GetDependentCount() const override { return _children.GetCount(); }
    COM_HANDLE* GetDependent(u32 index) override;
    bool IsPartInUse(i32 index) override;
    void OnPartLoaded(i32 index, u32 wordA, u32 wordB, const u8* data, u32 size, u8 priority) override;

    // The derived class's part of a segment; null when it makes none.
    virtual STREAMABLE_PART_OBJECT* CreatePartObject(i32, u32, u32, const u8*, u32, u8) { return nullptr; }
    // Run after the offsets reference was read.
    virtual void OnOffsetsReferenceRead() {}

    void Prefetch(float time, i32 mode, u8 flag);
    void PrefetchNear(float time);
    float GetDuration();
    float GetSegmentLength();
    u32 GetStreamPartCount();
    COMMUNICATOR* GetStreamedObject() const;
    STREAMABLE_PART_OBJECT* GetPart(i32 index, bool& requested);
    STREAMABLE_PART_OBJECT* FindPartObject(i32 index);
    void AddPartObject(STREAMABLE_PART_OBJECT* part);
    void RequestPart(i32 index, i32 mode, u8 flag, bool keep, u8 priority);
    i32 RequestRelative(i32 step);
    bool ReleasePart(i32 index, bool force);
    void ReleaseAllParts();
    void SetPartUsers(STREAMABLE_PART_OBJECT* part);

    void SetTiming(float duration, float segmentLength);
    void SetKeptParts(i32 kept) { _keptParts = kept; }
    i32 GetKeptParts() const { return _keptParts; }
    bool IsWantedPart(i32 index);
    const ARRAY<COM_HANDLE>& GetChildren() const { return _children; }
    // A new run-time child of that class, appended, owned by this one.
    STREAMABLE* AddChild(i32 classId);
    u32 GetPartObjectCount();

    static bool ReadStreamableV1(CHUNK_STREAM& stream, COMMUNICATOR* object);
    static void WriteStreamableV1(STREAM& stream, COMMUNICATOR* object, const COM_CHUNK_HANDLER* handler);

private:
    // With load clear, an owner whose object is not ready counts as none (destruction never loads).
    STREAMABLE* GetOwnerObject(bool load = true) const;
    // The top of the owner chain (this one for a root).
    STREAMABLE* GetRoot(bool load = true);
    bool StreamingOff() const;
    // Whether the instance's offsets reference travels in "STREAMAB".
    bool CarriesOffsetsReference() const;
    bool ReadPayload(CHUNK_STREAM& stream, u32 depth);
    void WritePayload(STREAM& stream);
    // Counting release of one part object; with force it goes whatever its count. False when no
    // part object has that index.
    bool ReleasePartObject(i32 index, bool force);
    void ForgetWanted(i32 index);

    ARRAY<COM_HANDLE> _children;
    COM_HANDLE _owner;
    ARRAY<i32> _wantedParts;
    ARRAY<STREAMABLE_PART_OBJECT*> _partObjects;
    i32 _keptParts = DEFAULT_KEPT_PARTS;
    u8 _firstChild = 0;
    float _duration = 0.0f;
    float _segmentLength = 0.0f;
    float _covered = 0.0f;
};

// The write side of a streamable: cuts its duration into segments, one part each; every segment
// holds the offsets of the children's slices, the streamable's own data as the derived class
// writes it, then each child's slice written the same way.
class STREAMABLE_BUILDER : public PARTITION_BUILDER
{
public:
    // Writes one streamable's own data of segment [start, end).
    using SEGMENT_WRITER = void (*)(STREAMABLE* streamable, u32 segment, float start, float end,
                                    MEMORY_STREAM& out, void* context);
    // Parts start at twice the size hint shared by the segments (64 KiB without a hint).
    STREAMABLE_BUILDER(STREAMABLE* streamable, const COM_HANDLE& offsets, u32 sizeHint);

    // Writes every segment and builds the offsets object from the parts; false when the
    // streamable has no segment length or no offsets object.
    bool Build(SEGMENT_WRITER writer, void* context);

private:
    static constexpr u32 DEFAULT_PART_SIZE = 64 * 1024;
    static constexpr u32 MAX_SEGMENTS = 1u << 20;

    void WriteSegment(STREAMABLE* streamable, u32 segment, float start, float end, MEMORY_STREAM& out,
                      SEGMENT_WRITER writer, void* context, u32 depth);

    STREAMABLE* _streamable;
    COM_HANDLE _offsets;
    u32 _sizeHint;
};

COM_CLASS_DESCRIPTOR* RegisterStreamableClass(MODULE_ABC* registry);
} // namespace KMT

// STREAMABLE: segment requests, prefetching, part objects and their users, children's slices, and
// the "STREAMAB" chunk.
#include "object_model/streamable.h"

#include "object_model/class_declaration.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/com_instance.h"
#include "object_model/com_service.h"

#include "core/chunk_stream.h"
#include "core/endian.h"
#include "core/stream.h"
#include "kernel/io/memory_stream.h"

#include <cmath>
#include <cstring>

namespace KMT
{
static_assert(sizeof(STREAMABLE) <= STREAMABLE::INSTANCE_SIZE);

namespace
{
// Owner chains are short; a longer one is a loop in damaged data.
constexpr u32 MAX_OWNER_CHAIN = 64;
constexpr u32 STREAMABLE_HEADER_SIZE = 12; // duration, segment length, child count
constexpr u32 REFERENCE_SIZE = 8;
} // namespace

// ---------------------------------------------------------------------------------------------
// Part objects

void STREAMABLE_PART_OBJECT::AddUser()
{
    SpinAcquireFlag(_flag);
    ++_counter;
    SpinReleaseFlag(_flag);
}

u32 STREAMABLE_PART_OBJECT::RemoveUser()
{
    SpinAcquireFlag(_flag);
    u32 users = 1;
    if ((_counter & TAG_MASK) == USER_TAG)
    {
        if ((_counter & ~TAG_MASK) != 0)
            --_counter;
        users = _counter & ~TAG_MASK;
    }
    SpinReleaseFlag(_flag);
    return users;
}

u32 STREAMABLE_PART_OBJECT::GetCounter()
{
    SpinAcquireFlag(_flag);
    const u32 counter = _counter;
    SpinReleaseFlag(_flag);
    return counter;
}

void STREAMABLE_PART_OBJECT::SetCounter(u32 counter)
{
    SpinAcquireFlag(_flag);
    _counter = counter;
    SpinReleaseFlag(_flag);
}

// ---------------------------------------------------------------------------------------------
// STREAMABLE

STREAMABLE::STREAMABLE(COM_INSTANCE* instance, COM_CLASS_DESCRIPTOR* cls)
    : COMMUNICATOR_PARTITION(instance, cls)
{
    _wantedParts.Reserve(10);
}

STREAMABLE::~STREAMABLE()
{
    // The owner may be going too: its parts are its own business then.
    SPIN_LOCK_SCOPE scope(GetRoot(false)->GetPartitionLock());
    while (!_partObjects.IsEmpty())
    {
        STREAMABLE_PART_OBJECT* part = _partObjects[_partObjects.GetCount() - 1];
        _partObjects.EraseAt(_partObjects.GetCount() - 1);
        STREAMABLE* owner = GetOwnerObject(false);
        COMMUNICATOR_PARTITION* holder = _firstChild != 0 && owner != nullptr ? owner : this;
        holder->UnloadPart(part->GetPartIndex());
        delete part;
    }
    _owner.Release();
    _children.Clear();
}

COM_HANDLE* STREAMABLE::GetDependent(u32 index)
{
    return index < _children.GetCount() ? &_children[index] : nullptr;
}

STREAMABLE* STREAMABLE::GetOwnerObject(bool load) const
{
    if (_owner.IsEmpty())
        return nullptr;
    if (!load)
        return _owner->IsReady() ? ComCast<STREAMABLE>(_owner->PeekObject()) : nullptr;
    return ComCast<STREAMABLE>(_owner.GetObject());
}

STREAMABLE* STREAMABLE::GetRoot(bool load)
{
    STREAMABLE* current = this;
    for (u32 i = 0; i < MAX_OWNER_CHAIN; ++i)
    {
        STREAMABLE* owner = current->GetOwnerObject(load);
        if (owner == nullptr)
            return current;
        current = owner;
    }
    return current;
}

COMMUNICATOR* STREAMABLE::GetStreamedObject() const
{
    return _owner.IsEmpty() ? nullptr : _owner.GetObject();
}

float STREAMABLE::GetDuration()
{
    return GetRoot()->_duration;
}

float STREAMABLE::GetSegmentLength()
{
    return GetRoot()->_segmentLength;
}

u32 STREAMABLE::GetStreamPartCount()
{
    return GetRoot()->GetPartCount();
}

void STREAMABLE::SetTiming(float duration, float segmentLength)
{
    _duration = duration;
    _segmentLength = segmentLength;
}

bool STREAMABLE::StreamingOff() const
{
    const COM_SERVICE* service = COM_SERVICE::Get();
    if (service != nullptr && service->GetSwitch(COM_SERVICE::SWITCH_PREFETCH_OFF) != 0)
        return true;
    return GetInstance() == nullptr || GetInstance()->HasAnyFlag(COM_INSTANCE::FLAG_MEMORY_DATABASE);
}

bool STREAMABLE::CarriesOffsetsReference() const
{
    return GetInstance() != nullptr && GetInstance()->HasAnyFlag(COM_INSTANCE::FLAG_MEMORY_DATABASE);
}

void STREAMABLE::Prefetch(float time, i32 mode, u8 flag)
{
    const float length = GetSegmentLength();
    // A segment length of 0 (or a NaN) names no segment.
    if (StreamingOff() || !(length > 0.0f))
        return;
    const i32 current = static_cast<i32>(std::floor(time / length));
    const i32 first = current == 0 ? 0 : current - 1;
    const i32 end = current + _keptParts + (time - std::floor(time) > 0.5f ? 1 : 0);
    const i32 count = static_cast<i32>(GetStreamPartCount());
    for (i32 index = first < 0 ? 0 : first; index < end && index < count; ++index)
        RequestPart(index, mode, flag, true, 1);
}

void STREAMABLE::PrefetchNear(float time)
{
    const float length = GetSegmentLength();
    if (StreamingOff() || !(length > 0.0f))
        return;
    const i32 current = static_cast<i32>(std::floor(time / length));
    const i32 first = current == 0 ? 0 : current - 1;
    const i32 end = current + 1 + (time - std::floor(time) > 0.5f ? 1 : 0);
    const i32 count = static_cast<i32>(GetStreamPartCount());
    for (i32 index = first < 0 ? 0 : first; index < end && index < count; ++index)
        RequestPart(index, LOAD_REQUEST, 0, false, 1);
}

void STREAMABLE::RequestPart(i32 index, i32 mode, u8 flag, bool keep, u8 priority)
{
    STREAMABLE* current = this;
    for (u32 i = 0; i < MAX_OWNER_CHAIN; ++i)
    {
        STREAMABLE* owner = current->GetOwnerObject();
        if (owner == nullptr)
            break;
        // Only first children speak for their owner: the others' data come with them.
        if (current->_firstChild == 0)
            return;
        current = owner;
    }
    if (keep)
    {
        SPIN_LOCK_SCOPE scope(current->GetPartitionLock());
        if (!current->_wantedParts.Contains(index))
            current->_wantedParts.PushBack(index);
    }
    current->LoadPart(index, mode, flag, priority);
}

i32 STREAMABLE::RequestRelative(i32 step)
{
    const i32 count = static_cast<i32>(GetStreamPartCount());
    if (count <= 0)
        return -1;
    i32 index = (step + _keptParts) % count;
    if (index < 0)
        index += count;
    if (index < _keptParts)
        return -1;
    RequestPart(index, LOAD_REQUEST_COUNTED, 1, false, 0);
    return index;
}

STREAMABLE_PART_OBJECT* STREAMABLE::FindPartObject(i32 index)
{
    SPIN_LOCK_SCOPE scope(GetRoot()->GetPartitionLock());
    for (u32 i = _partObjects.GetCount(); i-- > 0;)
    {
        if (_partObjects[i]->GetPartIndex() == index)
            return _partObjects[i];
    }
    return nullptr;
}

u32 STREAMABLE::GetPartObjectCount()
{
    SPIN_LOCK_SCOPE scope(GetRoot()->GetPartitionLock());
    return _partObjects.GetCount();
}

bool STREAMABLE::IsWantedPart(i32 index)
{
    STREAMABLE* root = GetRoot();
    SPIN_LOCK_SCOPE scope(root->GetPartitionLock());
    return root->_wantedParts.Contains(index);
}

void STREAMABLE::AddPartObject(STREAMABLE_PART_OBJECT* part)
{
    if (part == nullptr)
        return;
    SPIN_LOCK_SCOPE scope(GetRoot()->GetPartitionLock());
    for (STREAMABLE_PART_OBJECT* existing : _partObjects)
    {
        if (existing->GetPartIndex() == part->GetPartIndex())
        {
            delete part;
            return;
        }
    }
    _partObjects.PushBack(part);
}

bool STREAMABLE::IsPartInUse(i32 index)
{
    STREAMABLE_PART_OBJECT* part = FindPartObject(index);
    if (part == nullptr)
        return false;
    part->AddUser();
    return true;
}

void STREAMABLE::SetPartUsers(STREAMABLE_PART_OBJECT* part)
{
    if (part == nullptr)
        return;
    COMMUNICATOR_PARTITION* holder =
        _firstChild != 0 && GetOwnerObject() != nullptr ? GetOwnerObject() : this;
    const i32 users = holder->GetPartUseCount(part->GetPartIndex());
    part->SetCounter(STREAMABLE_PART_OBJECT::USER_TAG + static_cast<u32>(users < 0 ? 0 : users));
}

STREAMABLE_PART_OBJECT* STREAMABLE::GetPart(i32 index, bool& requested)
{
    requested = false;
    if (index < 0 || index >= static_cast<i32>(GetStreamPartCount()))
    {
        // Synchronous waits of this partition end from now on.
        SetAbortWaits(true);
        return nullptr;
    }
    if (STREAMABLE_PART_OBJECT* part = FindPartObject(index))
    {
        part->AddUser();
        requested = true;
        return part;
    }
    if (!_owner.IsEmpty() && _firstChild == 0)
        return nullptr;
    RequestPart(index, LOAD_WAIT, 1, false, 0);
    requested = true;
    STREAMABLE_PART_OBJECT* part = FindPartObject(index);
    if (part != nullptr)
        part->AddUser();
    return part;
}

void STREAMABLE::OnPartLoaded(i32 index, u32 wordA, u32 wordB, const u8* data, u32 size, u8 priority)
{
    AddPartObject(CreatePartObject(index, wordA, wordB, data, size, priority));
    const u32 children = _children.GetCount();
    if (children == 0)
        return;
    // One offset per child opens the segment; each slice runs to the next child's offset.
    if (data == nullptr || static_cast<u64>(children) * 4 > size)
        return;
    const COM_SERVICE* service = COM_SERVICE::Get();
    const bool swap = service != nullptr && service->GetSwitch(COM_SERVICE::SWITCH_PART_HEADER_SWAP) != 0;
    ARRAY<u32> offsets;
    offsets.Resize(children + 1);
    for (u32 i = 0; i < children; ++i)
    {
        u32 word = 0;
        std::memcpy(&word, data + 4 * i, 4);
        offsets[i] = swap ? ENDIAN::Reverse32(word) : word;
    }
    offsets[children] = size;
    for (u32 i = 0; i < children; ++i)
    {
        // A slice outside the segment or running backwards is stored damage: that child gets none.
        if (offsets[i] > size || offsets[i + 1] < offsets[i] || offsets[i + 1] > size)
            continue;
        STREAMABLE* child =
            ComCast<STREAMABLE>(_children[i].IsEmpty() ? nullptr : _children[i]->PeekObject());
        if (child != nullptr)
            child->OnPartLoaded(index, wordA, wordB, data + offsets[i], offsets[i + 1] - offsets[i], 0);
    }
}

void STREAMABLE::ForgetWanted(i32 index)
{
    _wantedParts.RemoveValue(index);
}

bool STREAMABLE::ReleasePartObject(i32 index, bool force)
{
    STREAMABLE_PART_OBJECT* part = nullptr;
    u32 position = 0;
    for (u32 i = _partObjects.GetCount(); i-- > 0;)
    {
        if (_partObjects[i]->GetPartIndex() == index)
        {
            part = _partObjects[i];
            position = i;
            break;
        }
    }
    if (part == nullptr)
        return false;
    if (part->RemoveUser() != 0 && !force)
        return true;
    _partObjects.EraseAt(position);
    STREAMABLE* owner = GetOwnerObject();
    COMMUNICATOR_PARTITION* holder = _firstChild != 0 && owner != nullptr ? owner : this;
    holder->UnloadPart(index);
    delete part;
    return true;
}

bool STREAMABLE::ReleasePart(i32 index, bool force)
{
    STREAMABLE* root = GetRoot();
    SPIN_LOCK_SCOPE scope(root->GetPartitionLock());
    if (!force && (index < _keptParts || root->_wantedParts.Contains(index)))
        return false;
    STREAMABLE* owner = GetOwnerObject();
    if (owner == nullptr)
    {
        const bool found = ReleasePartObject(index, force);
        if (!found && !IsEmbedded())
            ReleasePartUse(index);
        if (force && GetPartUseCount(index) == 0 && !IsPartLoaded(index))
            ForgetWanted(index);
        return true;
    }
    if (_firstChild != 0)
    {
        const bool found = ReleasePartObject(index, force);
        if (found)
        {
            for (COM_HANDLE& sibling : owner->_children)
            {
                if (sibling.IsEmpty() || !sibling->IsReady())
                    continue;
                STREAMABLE* other = ComCast<STREAMABLE>(sibling->PeekObject());
                if (other != nullptr && other != this && other->_firstChild == 0)
                    other->ReleasePartObject(index, force);
            }
        }
        else if (!owner->IsEmbedded())
            owner->ReleasePartUse(index);
        if (force && owner->GetPartUseCount(index) == 0)
            owner->ForgetWanted(index);
        return true;
    }
    ReleasePartObject(index, force);
    return true;
}

void STREAMABLE::ReleaseAllParts()
{
    SPIN_LOCK_SCOPE scope(GetRoot()->GetPartitionLock());
    while (!_partObjects.IsEmpty())
    {
        const u32 before = _partObjects.GetCount();
        ReleasePart(_partObjects[before - 1]->GetPartIndex(), true);
        // A forced release always takes the object; this only guards the loop.
        if (_partObjects.GetCount() == before)
        {
            delete _partObjects[before - 1];
            _partObjects.EraseAt(before - 1);
        }
    }
}

STREAMABLE* STREAMABLE::AddChild(i32 classId)
{
    COM_CLASS_DESCRIPTOR* descriptor = GetInstantiableClassDescriptor(classId);
    if (descriptor == nullptr || !descriptor->IsA(CLASS_STREAMABLE))
        return nullptr;
    COM_INSTANCE* record = descriptor->NewInstance(nullptr, true);
    if (record == nullptr)
        return nullptr;
    COM_HANDLE handle(record);
    STREAMABLE* child = ComCast<STREAMABLE>(record->GetObject());
    if (child == nullptr)
        return nullptr;
    child->_owner.Assign(GetInstance());
    child->_firstChild = _children.IsEmpty() ? 1 : 0;
    _children.PushBack(handle);
    return child;
}

// ---------------------------------------------------------------------------------------------
// "STREAMAB" 1

bool STREAMABLE::ReadPayload(CHUNK_STREAM& stream, u32 depth)
{
    if (!stream.Fits(STREAMABLE_HEADER_SIZE))
        return false;
    u32 count = 0;
    stream.ReadF32(_duration).ReadF32(_segmentLength).ReadU32(count);
    if (CarriesOffsetsReference())
    {
        if (!ReadOffsetsReference(stream, this))
            return false;
        OnOffsetsReferenceRead();
    }
    // Each child takes at least its class id and its own header.
    if (count > stream.GetRemaining() / (4 + STREAMABLE_HEADER_SIZE) ||
        (count != 0 && depth >= MAX_CHILD_DEPTH))
        return false;
    for (u32 i = 0; i < count; ++i)
    {
        u32 classId = 0;
        stream.ReadU32(classId);
        STREAMABLE* child = AddChild(static_cast<i32>(classId));
        if (child == nullptr || !child->ReadPayload(stream, depth + 1))
            return false;
    }
    return true;
}

void STREAMABLE::WritePayload(STREAM& stream)
{
    stream.WriteF32(GetDuration());
    stream.WriteF32(GetSegmentLength());
    stream.WriteU32(_children.GetCount());
    // The reader expects the reference exactly for instances of in-memory databases.
    if (CarriesOffsetsReference())
        WriteOffsetsReference(stream, this);
    for (COM_HANDLE& handle : _children)
    {
        STREAMABLE* child = ComCast<STREAMABLE>(handle.IsEmpty() ? nullptr : handle.GetObject());
        stream.WriteU32(child != nullptr ? static_cast<u32>(handle->GetClassId()) : 0);
        if (child != nullptr)
            child->WritePayload(stream);
    }
}

bool STREAMABLE::ReadStreamableV1(CHUNK_STREAM& stream, COMMUNICATOR* object)
{
    return static_cast<STREAMABLE*>(object)->ReadPayload(stream, 0);
}

void STREAMABLE::WriteStreamableV1(STREAM& stream, COMMUNICATOR* object, const COM_CHUNK_HANDLER*)
{
    static_cast<STREAMABLE*>(object)->WritePayload(stream);
}

// ---------------------------------------------------------------------------------------------
// STREAMABLE_BUILDER

STREAMABLE_BUILDER::STREAMABLE_BUILDER(STREAMABLE* streamable, const COM_HANDLE& offsets, u32 sizeHint)
    : PARTITION_BUILDER(streamable, offsets), _streamable(streamable), _offsets(offsets), _sizeHint(sizeHint)
{
}

void STREAMABLE_BUILDER::WriteSegment(STREAMABLE* streamable, u32 segment, float start, float end,
                                      MEMORY_STREAM& out, SEGMENT_WRITER writer, void* context, u32 depth)
{
    const u32 base = out.GetPosition();
    const ARRAY<COM_HANDLE>& children = streamable->GetChildren();
    const u32 count = depth < STREAMABLE::MAX_CHILD_DEPTH ? children.GetCount() : 0;
    for (u32 i = 0; i < count; ++i)
        out.WriteU32(0);
    writer(streamable, segment, start, end, out, context);
    for (u32 i = 0; i < count; ++i)
    {
        // The child's slice begins here, counted from the start of this streamable's data.
        const u32 offset = out.GetPosition() - base;
        STREAMABLE* child = ComCast<STREAMABLE>(children[i].IsEmpty() ? nullptr : children[i].GetObject());
        if (child != nullptr)
            WriteSegment(child, segment, start, end, out, writer, context, depth + 1);
        std::memcpy(out.GetBlock() + base + 4 * i, &offset, 4);
    }
}

bool STREAMABLE_BUILDER::Build(SEGMENT_WRITER writer, void* context)
{
    OFFSET_PARTITION* offsets =
        _offsets.IsEmpty() ? nullptr : ComCast<OFFSET_PARTITION>(_offsets.GetObject());
    const float duration = _streamable != nullptr ? _streamable->GetDuration() : 0.0f;
    const float length = _streamable != nullptr ? _streamable->GetSegmentLength() : 0.0f;
    if (offsets == nullptr || writer == nullptr || !(length > 0.0f) || !(duration >= 0.0f) ||
        duration / length > static_cast<float>(MAX_SEGMENTS))
        return false;
    const u32 segments = static_cast<u32>(std::ceil(duration / length));
    u32 largest = 0;
    for (u32 i = 0; i < segments; ++i)
    {
        const float start = static_cast<float>(i) * length;
        const float end = i + 1 == segments ? duration : static_cast<float>(i + 1) * length;
        u32 size = _sizeHint != 0 ? 2 * _sizeHint / segments : DEFAULT_PART_SIZE;
        size = size > largest ? size : largest;
        MEMORY_STREAM* part = AddPart(start, end, size);
        WriteSegment(_streamable, i, start, end, *part, writer, context, 0);
        largest = part->GetSize() > largest ? part->GetSize() : largest;
    }
    offsets->BuildFromParts(*this);
    return true;
}

namespace
{
void DeclareStreamable(COM_CLASS_DESCRIPTOR* d)
{
    // Derived classes construct the objects; the class makes none itself.
    d->AddChunkReader("STREAMAB", 1, STREAMABLE::ReadStreamableV1);
    d->AddChunkWriter("STREAMAB", 1, STREAMABLE::WriteStreamableV1);
}

const COM_CLASS_ROW STREAMABLE_CLASS[] = {
    {CLASS_STREAMABLE, "STREAMABLE", FORM_PARTITION, CLASS_COMMUNICATOR_PARTITION, STREAMABLE::INSTANCE_SIZE,
     DeclareStreamable, COM_CLASS_DESCRIPTOR::CLASS_ABSTRACT},
};
} // namespace

COM_CLASS_DESCRIPTOR* RegisterStreamableClass(MODULE_ABC* registry)
{
    RegisterClassRows(registry, STREAMABLE_CLASS);
    return registry->GetClassDescriptor(CLASS_STREAMABLE);
}
} // namespace KMT

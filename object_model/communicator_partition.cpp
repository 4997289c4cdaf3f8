// COMMUNICATOR_PARTITION: the part table, part requests through the loading stack, their
// completion and release.
#include "object_model/communicator_partition.h"

#include "object_model/class_declaration.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/com_database.h"
#include "object_model/com_instance.h"
#include "object_model/com_service.h"
#include "object_model/instance_loading.h"

#include "core/endian.h"
#include "core/mem.h"
#include "kernel/io/file.h"
#include "kernel/io/memory_stream.h"
#include "kernel/thread.h"
#include "platform/time/clock.h"

#include <cstring>

namespace KMT
{
static_assert(sizeof(COMMUNICATOR_PARTITION) <= COMMUNICATOR_PARTITION::INSTANCE_SIZE);

namespace
{
u32 AllocationSize(u32 length)
{
    return length + PARTITION_BUFFER_ALIGNMENT;
}

u32 PartHeaderWord(const u8* bytes, bool swap)
{
    u32 word = 0;
    std::memcpy(&word, bytes, 4);
    return swap ? ENDIAN::Reverse32(word) : word;
}

bool PartHeaderSwapped()
{
    const COM_SERVICE* service = COM_SERVICE::Get();
    return service != nullptr && service->GetSwitch(COM_SERVICE::SWITCH_PART_HEADER_SWAP) != 0;
}
} // namespace

COMMUNICATOR_PARTITION::COMMUNICATOR_PARTITION(COM_INSTANCE* instance, COM_CLASS_DESCRIPTOR* cls)
    : COMMUNICATOR(instance, cls)
{
}

COMMUNICATOR_PARTITION::~COMMUNICATOR_PARTITION()
{
    _lock.Lock();
    while (!_parts.IsEmpty())
    {
        PART_ENTRY& entry = _parts[_parts.GetCount() - 1];
        // A request already handing its bytes over calls back under this lock: let it finish.
        if (entry._request != nullptr && !entry._request->IsDetached() && !entry._request->Detach())
        {
            _lock.Unlock();
            YieldThread();
            _lock.Lock();
            continue;
        }
        RemoveEntryAt(static_cast<i32>(_parts.GetCount() - 1));
    }
    while (!_handingOver.IsEmpty())
    {
        _lock.Unlock();
        YieldThread();
        _lock.Lock();
    }
    _lock.Unlock();
    delete _builder;
    _builder = nullptr;
    _offsets.Release();
}

OFFSET_PARTITION* COMMUNICATOR_PARTITION::GetOffsetObject() const
{
    if (_offsets.IsEmpty())
        return nullptr;
    return ComCast<OFFSET_PARTITION>(_offsets.GetObject());
}

i32 COMMUNICATOR_PARTITION::FindEntryPosition(i32 index) const
{
    for (u32 i = 0; i < _parts.GetCount(); ++i)
    {
        if (_parts[i]._index == index)
            return static_cast<i32>(i);
    }
    return -1;
}

COMMUNICATOR_PARTITION::PART_ENTRY* COMMUNICATOR_PARTITION::FindEntry(i32 index)
{
    const i32 position = FindEntryPosition(index);
    return position >= 0 ? &_parts[static_cast<u32>(position)] : nullptr;
}

void COMMUNICATOR_PARTITION::ForgetHandOver(LOADING_JOB* request)
{
    for (u32 i = 0; i < _handingOver.GetCount(); ++i)
    {
        if (_handingOver[i] == request)
        {
            _handingOver.EraseUnorderedAt(i);
            return;
        }
    }
}

void COMMUNICATOR_PARTITION::RemoveEntryAt(i32 position)
{
    PART_ENTRY& entry = _parts[static_cast<u32>(position)];
    delete entry._stream;
    entry._stream = nullptr;
    if (entry._rawBuffer != nullptr && _embedded == 0)
        _partMemory.fetch_sub(AllocationSize(entry._size), std::memory_order_acq_rel);
    if (entry._request != nullptr)
    {
        // The request keeps the buffer: it frees it once the stack drops it, or once it finds
        // no entry to hand its bytes to. One already handing them over still calls back.
        if (!entry._request->IsDetached() && !entry._request->Detach())
            _handingOver.PushBack(entry._request);
        entry._request = nullptr;
    }
    else
        MEM::Free(entry._rawBuffer);
    entry._rawBuffer = nullptr;
    entry._alignedBuffer = nullptr;
    _parts.EraseAt(static_cast<u32>(position));
}

void COMMUNICATOR_PARTITION::CountUse(PART_ENTRY& entry)
{
    const u32 dependents = GetDependentCount();
    if (dependents == 0)
    {
        if (!IsPartInUse(entry._index))
            ++entry._useCount;
        return;
    }
    for (u32 i = 0; i < dependents; ++i)
    {
        COM_HANDLE* handle = GetDependent(i);
        if (handle == nullptr || handle->IsEmpty() || !(*handle)->IsReady())
            continue;
        COMMUNICATOR_PARTITION* dependent = ComCast<COMMUNICATOR_PARTITION>((*handle)->PeekObject());
        if (dependent != nullptr && !dependent->IsPartInUse(entry._index) && dependent->IsFirstChild())
            ++entry._useCount;
    }
}

void COMMUNICATOR_PARTITION::ResubmitIfUrgent(PART_ENTRY& entry, i32 mode, u8 flag)
{
    LOADING_JOB* request = entry._request;
    // Requests are only tried: a loading thread holding one must not be waited for here.
    if (request == nullptr || !request->TryLock())
        return;
    LOADING_STACK::Get()->Resubmit(request, mode, flag);
    request->Unlock();
}

bool COMMUNICATOR_PARTITION::IsPartWaitOver(i32 index, bool& resubmitted)
{
    const COM_INSTANCE* record = GetInstance();
    if (AreWaitsAborted() || (record != nullptr && record->HasAnyFlag(INSTANCE_LOAD_CANCELLED)))
        return true;
    SPIN_LOCK_SCOPE scope(_lock);
    PART_ENTRY* entry = FindEntry(index);
    // A failed, dropped or forgotten request leaves the entry without request: nothing more will
    // come for it.
    if (entry == nullptr || entry->_loaded != 0 || entry->_request == nullptr)
        return true;
    if (!resubmitted && entry->_request->TryLock())
    {
        resubmitted = LOADING_STACK::Get()->Resubmit(entry->_request, LOAD_WAIT, 1);
        entry->_request->Unlock();
    }
    return false;
}

void COMMUNICATOR_PARTITION::WaitForPart(i32 index, const char* form)
{
    LOADING_STACK* stack = LOADING_STACK::Get();
    bool resubmitted = false;
    // A wait that the waiting thread's own pump ends at once never shows.
    if (IsPartWaitOver(index, resubmitted) ||
        (stack->MayPumpHere() && stack->PumpOnce() && IsPartWaitOver(index, resubmitted)))
        return;
    STRING text;
    const COM_CLASS_DESCRIPTOR* descriptor = GetClass();
    const COM_INSTANCE* record = GetInstance();
    text.Format("[LOADING] COMMUNICATOR_PARTITION::Load(%s) %s(%d)::%s(%d) Partition %d", form,
                descriptor != nullptr ? descriptor->GetName() : "",
                record != nullptr ? record->GetClassId() : 0,
                record != nullptr ? record->GetName().GetData() : "",
                record != nullptr ? record->GetInstanceId() : 0, index);
    stack->SetCurrentWaitText(text);
    stack->SetPartWaiting(true);
    while (!IsPartWaitOver(index, resubmitted))
    {
        if (!(stack->MayPumpHere() && stack->PumpOnce()))
            SleepMilliseconds(1);
    }
    stack->SetPartWaiting(false);
}

bool COMMUNICATOR_PARTITION::RequestPart(i32 index, i32 mode, u8 flag, u8 priority, OFFSET_PARTITION* offsets)
{
    COM_INSTANCE* record = GetInstance();
    COM_STORED_INSTANCE* stored = record != nullptr ? record->AsStored() : nullptr;
    u32 begin = 0;
    u32 end = 0;
    if (stored == nullptr || stored->GetLocation() == COM_INSTANCE::NO_LOCATION || offsets == nullptr ||
        index < 0 || !offsets->GetPartRange(static_cast<u32>(index), begin, end))
        return false;
    const u32 size = offsets->GetPartSize(static_cast<u32>(index));
    const u32 length = end - begin;
    const u64 start = static_cast<u64>(stored->GetLocation()) + begin +
                      (size != 0 ? PARTITION_PART_ALIGNMENT : PARTITION_RECORD_HEADER_SIZE);
    // The stored range is checked against the data file before any buffer is taken for it.
    COM_DATABASE* database = record->GetDatabase();
    FILE* file = database != nullptr ? database->GetDataFile(stored->GetDataFileNumber()) : nullptr;
    if (file == nullptr || start + length > file->GetSize() || start > 0xFFFFFFFFu)
    {
        STRING name;
        record->GetDebugName(name);
        STRING message;
        message.Format("part %d of %s: %u bytes at %llu lie outside its data file", index, name.GetData(),
                       length, static_cast<unsigned long long>(start));
        LOADING_STACK::Get()->SetLastError(message);
        return false;
    }
    u8* raw = nullptr;
    u8* aligned = nullptr;
    if (size != 0)
    {
        raw = static_cast<u8*>(MEM::Allocate(AllocationSize(length)));
        if (raw == nullptr)
            return false;
        const uintptr_t address = reinterpret_cast<uintptr_t>(raw);
        aligned = reinterpret_cast<u8*>((address + PARTITION_BUFFER_ALIGNMENT - 1) &
                                        ~static_cast<uintptr_t>(PARTITION_BUFFER_ALIGNMENT - 1));
    }
    LOADING_JOB* request = LOADING_JOB::Create();
    request->SetInstance(record);
    request->SetRange(static_cast<u32>(start), length, aligned);
    request->SetPartRead(this, raw);
    request->_priorityByte = priority;
    if (LOADING_STACK::Get()->QueueJob(mode, request, mode == LOAD_WAIT ? 1 : flag) == nullptr)
    {
        MEM::Free(raw);
        return false;
    }
    if (raw != nullptr)
        _partMemory.fetch_add(AllocationSize(length), std::memory_order_acq_rel);
    PART_ENTRY entry;
    entry._index = index;
    entry._rawBuffer = raw;
    entry._alignedBuffer = aligned;
    entry._request = request;
    entry._size = length;
    _parts.PushBack(entry);
    return true;
}

void COMMUNICATOR_PARTITION::LoadPart(i32 index, i32 mode, u8 flag, u8 priority)
{
    // Taken before the lock: the offsets may have to load, and a loading thread may be waiting
    // for this lock to hand over another part.
    OFFSET_PARTITION* offsets = _embedded != 0 ? nullptr : GetOffsetObject();
    _lock.Lock();
    PART_ENTRY* entry = FindEntry(index);
    if (entry == nullptr)
    {
        const bool requested = _embedded == 0 && RequestPart(index, mode, flag, priority, offsets);
        _lock.Unlock();
        if (requested && mode == LOAD_WAIT)
            WaitForPart(index, "Not Preloaded");
        return;
    }
    if (entry->_request != nullptr)
    {
        entry->_request->_priorityByte = priority;
        ResubmitIfUrgent(*entry, mode, flag);
    }
    if (_embedded != 0 && entry->_loaded == 0)
    {
        OnPartLoaded(entry->_index, entry->_wordA, entry->_wordB, entry->_alignedBuffer, entry->_size,
                     priority);
        entry->_loaded = 1;
    }
    if (_embedded == 0 && mode == LOAD_WAIT && entry->_loaded == 0)
    {
        _lock.Unlock();
        WaitForPart(index, "Preloaded Late");
        return;
    }
    if (mode != LOAD_REQUEST)
        CountUse(*entry);
    _lock.Unlock();
}

bool COMMUNICATOR_PARTITION::OnPartData(LOADING_JOB* request, const u8* bytes, u32 length)
{
    SPIN_LOCK_SCOPE scope(_lock);
    ForgetHandOver(request);
    PART_ENTRY* entry = nullptr;
    for (PART_ENTRY& candidate : _parts)
    {
        if (candidate._request == request)
            entry = &candidate;
    }
    if (entry == nullptr)
        return false;
    entry->_request = nullptr;
    const bool swap = PartHeaderSwapped();
    // The offsets were loaded when the request was made.
    const OFFSET_PARTITION* offsets = _offsets.IsEmpty() || !_offsets->IsReady()
                                          ? nullptr
                                          : ComCast<OFFSET_PARTITION>(_offsets->PeekObject());
    const u32 size = offsets != nullptr ? offsets->GetPartSize(static_cast<u32>(entry->_index)) : 0;
    const u32 header = size != 0 ? PARTITION_BLOCK_HEADER_SIZE : PARTITION_OLD_BLOCK_HEADER_SIZE;
    STRING problem;
    if (length < header || (size != 0 && (size < header || size > length)))
        problem.Format("a block of %u bytes cannot hold its header and part", length);
    else if (static_cast<i32>(PartHeaderWord(bytes, swap)) != entry->_index)
        problem.Format("its block names part %d", static_cast<i32>(PartHeaderWord(bytes, swap)));
    if (!problem.IsEmpty())
    {
        // A damaged block leaves the part unloaded; waits for it end.
        STRING name;
        GetDebugName(name);
        STRING message;
        message.Format("part %d of %s is corrupt: %s", entry->_index, name.GetData(), problem.GetData());
        LOADING_STACK::Get()->SetLastError(message);
        return true;
    }
    entry->_wordA = PartHeaderWord(bytes + 4, swap);
    entry->_wordB = PartHeaderWord(bytes + 8, swap);
    if (size != 0)
        entry->_stream = new MEMORY_STREAM(entry->_alignedBuffer + header, size - header);
    else
    {
        entry->_stream = new MEMORY_STREAM(length - header);
        entry->_stream->WriteRaw(bytes + header, length - header);
        entry->_stream->SetReadMode();
    }
    entry->_stream->Rewind();
    OnPartLoaded(entry->_index, entry->_wordA, entry->_wordB, entry->_stream->GetBlock(),
                 entry->_stream->GetSize(), request->_priorityByte);
    entry->_loaded = 1;
    return true;
}

bool COMMUNICATOR_PARTITION::ForgetRequest(LOADING_JOB* request)
{
    SPIN_LOCK_SCOPE scope(_lock);
    ForgetHandOver(request);
    for (PART_ENTRY& entry : _parts)
    {
        if (entry._request == request)
        {
            entry._request = nullptr;
            return true;
        }
    }
    return false;
}

bool COMMUNICATOR_PARTITION::UnloadPart(i32 index)
{
    if (_embedded != 0)
        return true;
    SPIN_LOCK_SCOPE scope(_lock);
    const i32 position = FindEntryPosition(index);
    if (position >= 0)
        RemoveEntryAt(position);
    return true;
}

bool COMMUNICATOR_PARTITION::ReleasePartUse(i32 index)
{
    SPIN_LOCK_SCOPE scope(_lock);
    const i32 position = FindEntryPosition(index);
    if (position < 0)
        return false;
    PART_ENTRY& entry = _parts[static_cast<u32>(position)];
    if (--entry._useCount <= 0 && _embedded == 0)
        RemoveEntryAt(position);
    return true;
}

bool COMMUNICATOR_PARTITION::IsPartLoaded(i32 index)
{
    SPIN_LOCK_SCOPE scope(_lock);
    const PART_ENTRY* entry = FindEntry(index);
    return entry != nullptr && entry->_loaded != 0;
}

bool COMMUNICATOR_PARTITION::GetLoadedPart(i32 index, const u8*& data, u32& size, u32& wordA, u32& wordB)
{
    SPIN_LOCK_SCOPE scope(_lock);
    const PART_ENTRY* entry = FindEntry(index);
    if (entry == nullptr || entry->_loaded == 0 || entry->_stream == nullptr)
        return false;
    data = entry->_stream->GetBlock();
    size = entry->_stream->GetSize();
    wordA = entry->_wordA;
    wordB = entry->_wordB;
    return true;
}

i32 COMMUNICATOR_PARTITION::GetPartUseCount(i32 index)
{
    SPIN_LOCK_SCOPE scope(_lock);
    const PART_ENTRY* entry = FindEntry(index);
    return entry != nullptr ? entry->_useCount : 0;
}

u32 COMMUNICATOR_PARTITION::GetPartEntryCount()
{
    SPIN_LOCK_SCOPE scope(_lock);
    return _parts.GetCount();
}

u32 COMMUNICATOR_PARTITION::GetPartCount()
{
    const OFFSET_PARTITION* offsets = GetOffsetObject();
    return offsets != nullptr ? offsets->GetPartCount() : 0;
}

bool COMMUNICATOR_PARTITION::AreAllPartsLoaded()
{
    if (_embedded != 0)
        return true;
    SPIN_LOCK_SCOPE scope(_lock);
    for (const PART_ENTRY& entry : _parts)
    {
        if (entry._loaded == 0)
            return false;
    }
    return true;
}
} // namespace KMT

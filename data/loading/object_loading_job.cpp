// The object loading job: the record header, the data reads, block recognition, the ring
// producer on the Loading Thread and the parse on a read-chunk thread.
#include "data/loading/object_loading_job.h"

#include "data/loading/loading_stack.h"

#include "object_model/com_database.h"
#include "object_model/com_instance.h"
#include "object_model/communicator.h"

#include "core/endian.h"
#include "core/mem.h"
#include "kernel/block_decompression_job.h"
#include "kernel/io/file.h"
#include "kernel/job.h"

#include <cstring>
#include <new>

namespace KMT
{
namespace LOADING
{
namespace
{
u16 LoadU16(const u8* at)
{
    u16 value;
    std::memcpy(&value, at, 2);
    return ENDIAN::IsSwapping() ? ENDIAN::Reverse16(value) : value;
}

u32 LoadU32(const u8* at)
{
    u32 value;
    std::memcpy(&value, at, 4);
    return ENDIAN::IsSwapping() ? ENDIAN::Reverse32(value) : value;
}

// The record header's length word is little-endian whatever the reading thread swaps.
u32 LoadLittle32(const u8* at)
{
    return static_cast<u32>(at[0]) | static_cast<u32>(at[1]) << 8 | static_cast<u32>(at[2]) << 16 |
           static_cast<u32>(at[3]) << 24;
}

void* InflateAllocate(void*, uInt items, uInt size)
{
    const u64 bytes = static_cast<u64>(items) * size;
    return bytes > 0xFFFFFFF0ull ? nullptr : MEM::Allocate(static_cast<u32>(bytes));
}

void InflateFree(void*, void* address)
{
    MEM::Free(address);
}

void NoOpCompletion(void*, AIO_REQUEST*) {}

struct SEGMENT
{
    u32 _stored;
    u32 _plain;
    u32 _position;
    bool _compressed;
};

SEGMENT ReadSegment(const u8* header, u32 index)
{
    const u8* entry = header + SEGS_FIXED_HEADER + SEGS_ENTRY_SIZE * index;
    SEGMENT segment;
    const u32 stored = LoadU16(entry);
    const u32 plain = LoadU16(entry + 2);
    const u32 position = LoadU32(entry + 4);
    segment._stored = stored == 0 ? SEGS_SEGMENT_SIZE : stored;
    segment._plain = plain == 0 ? SEGS_SEGMENT_SIZE : plain;
    segment._position = position & ~1u;
    segment._compressed = (position & 1u) != 0;
    return segment;
}
} // namespace

OBJECT_LOADING_JOB* OBJECT_LOADING_JOB::Create()
{
    return new (MEM::Allocate(sizeof(OBJECT_LOADING_JOB))) OBJECT_LOADING_JOB();
}

OBJECT_LOADING_JOB::~OBJECT_LOADING_JOB()
{
    FreeRing();
    if (_inflateOpen != 0)
        inflateEnd(&_inflate);
}

void OBJECT_LOADING_JOB::FreeRing()
{
    LOADING_STACK* stack = LOADING_STACK::Get();
    if (_ring != nullptr)
    {
        MEM::FreeAligned(_ring);
        if (stack != nullptr)
            stack->_outputBytes.fetch_sub(_ringSize, std::memory_order_relaxed);
        _ring = nullptr;
    }
    if (_segsHeader != nullptr)
    {
        MEM::Free(_segsHeader);
        if (stack != nullptr)
            stack->_segmentBytes.fetch_sub(_segsHeaderSize, std::memory_order_relaxed);
        _segsHeader = nullptr;
    }
}

bool OBJECT_LOADING_JOB::IsReady()
{
    COM_INSTANCE* instance = _instance;
    return instance != nullptr && instance->GetClassId() != 0 && instance->GetClassId() != -1 &&
           instance->GetInstanceId() != 0 && (!instance->IsReady() || instance->PeekObject() != nullptr) &&
           instance->GetDatabase() != nullptr && GetFile() != nullptr;
}

bool OBJECT_LOADING_JOB::HasObject()
{
    return _instance != nullptr && (_instance->PeekObject() != nullptr || _instance->GetObject() != nullptr);
}

bool OBJECT_LOADING_JOB::IsLoaded()
{
    return _instance != nullptr && !HasFlag(JOB_STARTED) && _instance->IsReady();
}

FILE* OBJECT_LOADING_JOB::GetFile()
{
    return _database != nullptr ? _database->GetDataFile(_dataFileNumber) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Reads

void OBJECT_LOADING_JOB::Start()
{
    if (HasFlag(JOB_STARTED) || _instance == nullptr)
        return;
    SetFlag(JOB_STARTED);
    _instance->ClearFlags(INSTANCE_LOADED | INSTANCE_LOAD_FAILED);
    STRING name;
    FILE* file = GetFile();
    if (file == nullptr)
    {
        _instance->GetDebugName(name);
        SetFailed("load of %s failed: data file %u of its archive is not open", name.GetData(),
                  _dataFileNumber);
        return;
    }
    // The stated range is checked against the data file before anything is read or allocated.
    if (_offset < 0 || static_cast<u64>(static_cast<u32>(_offset)) + _size > file->GetSize())
    {
        _instance->GetDebugName(name);
        SetFailed("load of %s failed: %u bytes at offset %u lie outside its data file (%u bytes)",
                  name.GetData(), _size, static_cast<u32>(_offset), file->GetSize());
        return;
    }
    LOADING_STACK* stack = LOADING_STACK::Get();
    _completion._priority.store(_priority, std::memory_order_release);
    if (!_instance->IsPartition())
    {
        RequestDataReads();
        return;
    }
    if (_size < RECORD_HEADER_SIZE)
    {
        _instance->GetDebugName(name);
        SetFailed("load of %s failed: its 16-byte record header does not fit its %u bytes", name.GetData(),
                  _size);
        return;
    }
    stack->_headerBytes.fetch_add(RECORD_HEADER_SIZE, std::memory_order_relaxed);
    _headerCompletion._callback = &NoOpCompletion;
    _headerCompletion._user = this;
    _headerCompletion._priority.store(_priority, std::memory_order_release);
    AIO_MANAGER* aio = stack->GetAio();
    SpinAcquireFlag(aio->_submissionFlag);
    AIO_REQUEST* header =
        aio->CreateRequest(file, nullptr, static_cast<u32>(_offset), RECORD_HEADER_SIZE,
                           GetEffectiveReadDelay(), false, &_headerCompletion, _instance->GetInstanceId());
    AddRead(header);
    SpinReleaseFlag(aio->_submissionFlag);
}

void OBJECT_LOADING_JOB::RequestDataReads()
{
    _dataReads = _size / DATA_READ_SIZE + (_size % DATA_READ_SIZE != 0 ? 1 : 0);
    _completion._callback = &OBJECT_LOADING_JOB::DataReadDone;
    _completion._user = this;
    LOADING_STACK* stack = LOADING_STACK::Get();
    AIO_MANAGER* aio = stack->GetAio();
    FILE* file = GetFile();
    SpinAcquireFlag(aio->_submissionFlag);
    for (u32 i = 0; i < _dataReads; ++i)
    {
        const u32 start = i * DATA_READ_SIZE;
        const u32 length = _size - start < DATA_READ_SIZE ? _size - start : DATA_READ_SIZE;
        AddRead(aio->CreateRequest(file, nullptr, static_cast<u32>(_offset) + start, length,
                                   GetEffectiveReadDelay(), false, &_completion, _instance->GetInstanceId()));
    }
    SpinReleaseFlag(aio->_submissionFlag);
}

void OBJECT_LOADING_JOB::DataReadDone(void* user, AIO_REQUEST* request)
{
    OBJECT_LOADING_JOB* job = static_cast<OBJECT_LOADING_JOB*>(user);
    if (request->_error.load(std::memory_order_acquire) != 0)
    {
        // The step notices it: a parser may still be reading this job's ring.
        job->_readFailed.store(1, std::memory_order_release);
    }
    if (request->_promoted.load(std::memory_order_acquire) != 0)
        job->SetFlag2(JOB_PROMOTED_READ);
}

// ---------------------------------------------------------------------------------------------
// Steps

i32 OBJECT_LOADING_JOB::Step(i32 depth)
{
    (void)depth;
    switch (_state)
    {
    case STATE_NEW:
        _startTime = AioNowMilliseconds();
        Start();
        _state = STATE_FIRST_DATA;
        if (!_error.IsEmpty())
        {
            Conclude(false);
            SetFlag(JOB_WORK_DONE);
            return RUN_PROGRESS;
        }
        return RUN_PROGRESS;
    case STATE_FIRST_DATA:
        return StepFirstData();
    case STATE_CHUNK_THREAD:
        if (!LOADING_STACK::Get()->AssignReadChunkThread(this))
            return RUN_BLOCKED;
        _state = STATE_PRODUCING;
        return StepProducing();
    case STATE_PRODUCING:
        return StepProducing();
    case STATE_PARSER:
        if (_chunksRead.load(std::memory_order_acquire) == 0)
            return RUN_BLOCKED;
        FreeRing();
        if (_inflateOpen != 0)
        {
            inflateEnd(&_inflate);
            _inflateOpen = 0;
        }
        if (_aborted != 0 || _parseFailed.load(std::memory_order_acquire) != 0 ||
            _readFailed.load(std::memory_order_acquire) != 0)
        {
            if (_error.IsEmpty())
            {
                STRING name;
                _instance->GetDebugName(name);
                SetFailed("load of %s failed: its chunk stream could not be read", name.GetData());
            }
            Conclude(false);
        }
        SetFlag(JOB_WORK_DONE);
        return RUN_PROGRESS;
    default:
        return RUN_PROGRESS;
    }
}

i32 OBJECT_LOADING_JOB::StepFirstData()
{
    STRING name;
    if (_requestDataReads.load(std::memory_order_acquire) == 0 && _dataReads == 0 && !_reads.IsEmpty())
    {
        // The header read comes first: its length word says how much to step over.
        AIO_REQUEST* header = TakeCompletedRead();
        if (header == nullptr)
            return RUN_BLOCKED;
        const bool failed = header->_error.load(std::memory_order_acquire) != 0;
        const u32 skipped = failed ? 0 : LoadLittle32(header->_destination + 12);
        ReleaseRead(header);
        LOADING_STACK::Get()->_headerBytes.fetch_sub(RECORD_HEADER_SIZE, std::memory_order_relaxed);
        _instance->GetDebugName(name);
        // A failed header read fails the load, and so does a length that passes the record.
        if (failed || static_cast<u64>(RECORD_HEADER_SIZE) + skipped > _size)
        {
            if (failed)
                SetFailed("load of %s failed: its record header could not be read", name.GetData());
            else
                SetFailed("load of %s failed: its record header skips %u bytes of a %u-byte record",
                          name.GetData(), skipped, _size);
            Conclude(false);
            SetFlag(JOB_WORK_DONE);
            return RUN_PROGRESS;
        }
        _offset += static_cast<i32>(RECORD_HEADER_SIZE + skipped);
        _size -= RECORD_HEADER_SIZE + skipped;
        _requestDataReads.store(1, std::memory_order_release);
    }
    if (_requestDataReads.exchange(0, std::memory_order_acq_rel) != 0)
    {
        if (_size == 0)
        {
            _instance->GetDebugName(name);
            SetFailed("load of %s failed: its record holds no object data", name.GetData());
            Conclude(false);
            SetFlag(JOB_WORK_DONE);
            return RUN_PROGRESS;
        }
        RequestDataReads();
    }
    if (_size == 0 && _dataReads == 0)
    {
        _instance->GetDebugName(name);
        SetFailed("load of %s failed: its record holds no object data", name.GetData());
        Conclude(false);
        SetFlag(JOB_WORK_DONE);
        return RUN_PROGRESS;
    }
    AIO_REQUEST* read = TakeCompletedRead();
    if (read == nullptr)
        return RUN_BLOCKED;
    if (_readFailed.load(std::memory_order_acquire) != 0)
    {
        ReleaseRead(read);
        _instance->GetDebugName(name);
        if (_error.IsEmpty())
            SetFailed("load of %s failed: %u bytes at offset %u could not be read", name.GetData(), _size,
                      static_cast<u32>(_offset));
        Conclude(false);
        SetFlag(JOB_WORK_DONE);
        return RUN_PROGRESS;
    }
    const u8* data = read->_destination;
    const u32 length = read->_size;
    _firstData = data;
    _readBase = 0;
    _readSize = length;
    LOADING_STACK* stack = LOADING_STACK::Get();
    const char* failure = nullptr;
    if (length >= 4 && std::memcmp(data, "KZIP", 4) == 0)
    {
        if (length < KZIP_STORED_HEADER)
            failure = "its \"KZIP\" header is cut short";
        else if (data[4] == 0)
        {
            _format = FORMAT_KZIP_STORED;
            _input = data + KZIP_STORED_HEADER;
            _inputLeft = length - KZIP_STORED_HEADER;
            _outputSize = _size - KZIP_STORED_HEADER;
        }
        else if (length < KZIP_COMPRESSED_HEADER)
            failure = "its \"KZIP\" header is cut short";
        else
        {
            _format = FORMAT_KZIP;
            _input = data + KZIP_COMPRESSED_HEADER;
            _inputLeft = length - KZIP_COMPRESSED_HEADER;
            _outputSize = LoadU32(data + 5);
        }
    }
    else if (length >= 4 && std::memcmp(data, "segs", 4) == 0)
    {
        _format = FORMAT_SEGS;
        if (length < SEGS_FIXED_HEADER)
            failure = "its \"segs\" header is cut short";
        else
        {
            _segsCount = LoadU16(data + 6);
            _outputSize = LoadU32(data + 8);
            _segsHeaderSize = SegsHeaderSize(_segsCount);
            // The header and its table must lie in the first read, and the segments must add up
            // to the stated total, before anything is allocated for them.
            u64 sum = 0;
            if (_segsHeaderSize > length)
                failure = "its \"segs\" segment table passes the end of its first read";
            else
            {
                for (u32 i = 0; i < _segsCount; ++i)
                    sum += ReadSegment(data, i)._plain;
                if (sum != _outputSize)
                    failure = "its \"segs\" segments do not add up to the stated size";
            }
            if (failure == nullptr)
            {
                _segsHeader = static_cast<u8*>(MEM::Allocate(_segsHeaderSize));
                std::memcpy(_segsHeader, data, _segsHeaderSize);
                stack->_segmentBytes.fetch_add(_segsHeaderSize, std::memory_order_relaxed);
                _input = data + _segsHeaderSize;
                _inputLeft = length - _segsHeaderSize;
                _nextEntry = 0;
            }
        }
    }
    else
    {
        _format = FORMAT_PLAIN;
        _input = data;
        _inputLeft = length;
        _outputSize = _size;
    }
    if (failure != nullptr)
    {
        ReleaseRead(read);
        _instance->GetDebugName(name);
        SetFailed("load of %s failed: %s", name.GetData(), failure);
        Conclude(false);
        SetFlag(JOB_WORK_DONE);
        return RUN_PROGRESS;
    }
    // Objects above one half reuse a 1 MiB ring half by half; smaller ones get their own size.
    _ringSize = _outputSize > RING_HALF_SIZE ? RING_SIZE : (_outputSize != 0 ? _outputSize : 1);
    _ring = static_cast<u8*>(MEM::AllocateAligned(RING_ALIGNMENT, _ringSize));
    stack->_outputBytes.fetch_add(_ringSize, std::memory_order_relaxed);
    _halves[0] = _ring;
    _halves[1] = _ringSize == RING_SIZE ? _ring + RING_HALF_SIZE : nullptr;
    _producerHalf = 0;
    _write = _halves[0];
    _room = _ringSize < RING_HALF_SIZE ? _ringSize : RING_HALF_SIZE;
    _halfCount = 0;
    _halvesPublished = 0;
    _producedTotal = 0;
    _decodesCompleted.store(0, std::memory_order_release);
    _decodesSubmitted.store(0, std::memory_order_release);
    _decodesFailed.store(0, std::memory_order_release);
    if (_format == FORMAT_KZIP)
    {
        _inflate = z_stream{};
        _inflate.zalloc = &InflateAllocate;
        _inflate.zfree = &InflateFree;
        if (inflateInit(&_inflate) != Z_OK)
        {
            ReleaseRead(read);
            _instance->GetDebugName(name);
            SetFailed("load of %s failed: the inflate stream could not be set up", name.GetData());
            Conclude(false);
            SetFlag(JOB_WORK_DONE);
            return RUN_PROGRESS;
        }
        _inflateOpen = 1;
    }
    _stream.SetupRing(_ring, _ringSize, _outputSize, &_published, RING_HALF_SIZE, RING_SIZE);
    _readsConsumed = 0;
    _subState = SUB_WORKING;
    _state = STATE_CHUNK_THREAD;
    return RUN_PROGRESS;
}

bool OBJECT_LOADING_JOB::MayWriteHalf() const
{
    // A half is written again only once the parser has read everything it held before.
    return _halvesPublished < 2 ||
           static_cast<u64>(_stream.GetConsumed()) >= static_cast<u64>(_halvesPublished - 1) * RING_HALF_SIZE;
}

void OBJECT_LOADING_JOB::PublishHalf()
{
    _published.fetch_add(_halfCount, std::memory_order_acq_rel);
    ++_halvesPublished;
    _producerHalf ^= 1;
    _write = _halves[_producerHalf];
    _room = RING_HALF_SIZE;
    _halfCount = 0;
}

i32 OBJECT_LOADING_JOB::AbortProduction(const char* reason)
{
    if (_error.IsEmpty() && reason != nullptr)
    {
        STRING name;
        _instance->GetDebugName(name);
        SetFailed("load of %s failed: %s", name.GetData(), reason);
    }
    _aborted = 1;
    _stream.Abort();
    if (_currentRead != nullptr)
        ReleaseRead(_currentRead);
    // The ring stays until the parser has let go of it.
    _state = STATE_PARSER;
    return RUN_PROGRESS;
}

bool OBJECT_LOADING_JOB::ProduceFromInput(u32& produced, const char*& failure)
{
    produced = 0;
    const u32 space = _outputSize - _producedTotal < _room ? _outputSize - _producedTotal : _room;
    switch (_format)
    {
    case FORMAT_PLAIN:
    case FORMAT_KZIP_STORED:
    {
        const u32 n = _inputLeft < space ? _inputLeft : space;
        std::memcpy(_write, _input, n);
        _input += n;
        _inputLeft -= n;
        produced = n;
        return true;
    }
    case FORMAT_KZIP:
    {
        _inflate.next_in = const_cast<Bytef*>(_input);
        _inflate.avail_in = _inputLeft;
        _inflate.next_out = _write;
        _inflate.avail_out = space;
        const int result = inflate(&_inflate, Z_NO_FLUSH);
        produced = space - _inflate.avail_out;
        _input += _inputLeft - _inflate.avail_in;
        _inputLeft = _inflate.avail_in;
        if (result == Z_STREAM_END)
        {
            _inflateEnded = 1;
            if (_producedTotal + produced != _outputSize)
                failure = "its \"KZIP\" stream ends short of the stated size";
            // Bytes after the stream's end are not object data.
            _inputLeft = 0;
            return failure == nullptr;
        }
        if (result != Z_OK && !(result == Z_BUF_ERROR && produced == 0 && space == 0))
        {
            failure =
                result == Z_BUF_ERROR ? "its \"KZIP\" stream is cut short" : "its \"KZIP\" stream is corrupt";
            return result == Z_BUF_ERROR && _inputLeft == 0;
        }
        if (produced == 0 && space == 0 && _inputLeft != 0)
            failure = "its \"KZIP\" stream yields more than the stated size";
        return failure == nullptr;
    }
    case FORMAT_SEGS:
    {
        if (_nextEntry >= _segsCount)
        {
            _inputLeft = 0;
            return true;
        }
        const SEGMENT segment = ReadSegment(_segsHeader, _nextEntry);
        const u64 start = static_cast<u64>(_segsHeaderSize) + segment._position;
        const u64 readEnd = static_cast<u64>(_readBase) + _readSize;
        if (start >= readEnd)
        {
            // The segment lies in a later read.
            _inputLeft = 0;
            return true;
        }
        if (start < _readBase + (_readBase == 0 ? _segsHeaderSize : 0) || start + segment._stored > readEnd)
        {
            failure = "a \"segs\" segment lies outside its block";
            return false;
        }
        if (segment._plain > space)
        {
            failure = "a \"segs\" segment passes the end of its output half";
            return false;
        }
        const u8* source = _firstData + (start - _readBase);
        if (segment._compressed)
        {
            BLOCK_DECOMPRESSION block;
            block._compressed = 1;
            block._source = source;
            block._sourceSize = segment._stored;
            block._destination = _write;
            block._destinationSize = segment._plain;
            block._completionCounter = &_decodesCompleted;
            block._failureCounter = &_decodesFailed;
            _decodesSubmitted.fetch_add(1, std::memory_order_acq_rel);
            JOB_MANAGER* jobs = JOB_MANAGER::Peek();
            if (jobs != nullptr)
                jobs->Submit(new BlockDecompressionJob(block));
            else
                ExecuteBlockDecompression(block);
        }
        else
        {
            if (segment._stored != segment._plain)
            {
                failure = "a stored \"segs\" segment differs from its stated size";
                return false;
            }
            std::memcpy(_write, source, segment._plain);
        }
        ++_nextEntry;
        produced = segment._plain;
        _inputLeft = _nextEntry < _segsCount ? 1 : 0;
        return true;
    }
    default:
        failure = "its block form is unknown";
        return false;
    }
}

i32 OBJECT_LOADING_JOB::StepProducing()
{
    for (;;)
    {
        if (_readFailed.load(std::memory_order_acquire) != 0)
            return AbortProduction("its data could not be read");
        if (_stop.load(std::memory_order_acquire) != 0)
            return AbortProduction("its load was stopped");
        if (_instance->HasAnyFlag(INSTANCE_LOAD_FAILED))
            return AbortProduction("it was marked failed");
        if (_chunksRead.load(std::memory_order_acquire) != 0)
        {
            // The parser ended before the block was used up: its verdict stands.
            if (_decodesSubmitted.load(std::memory_order_acquire) !=
                _decodesCompleted.load(std::memory_order_acquire))
                return RUN_BLOCKED;
            if (_currentRead != nullptr)
                ReleaseRead(_currentRead);
            _state = STATE_PARSER;
            return RUN_PROGRESS;
        }
        const bool allProduced = _producedTotal == _outputSize;
        const u32 halfCapacity = _ringSize < RING_HALF_SIZE ? _ringSize : RING_HALF_SIZE;
        if (_halfCount != 0 && (_halfCount == halfCapacity || allProduced))
        {
            if (_decodesSubmitted.load(std::memory_order_acquire) !=
                _decodesCompleted.load(std::memory_order_acquire))
            {
                // Inflates run on the workers, which never wake this thread: the wait counts
                // as progress so that the next pass comes without the 1 ms sleep.
                _subState = SUB_DECODE_WAIT;
                return RUN_PROGRESS;
            }
            _subState = SUB_WORKING;
            if (_decodesFailed.load(std::memory_order_acquire) != 0)
                return AbortProduction("a \"segs\" segment could not be inflated");
            PublishHalf();
            continue;
        }
        if (allProduced)
        {
            // A compressed stream still owes its end; anything it yields past the size is wrong.
            if (_format == FORMAT_KZIP && _inputLeft != 0)
            {
                u8 extra = 0;
                _inflate.next_in = const_cast<Bytef*>(_input);
                _inflate.avail_in = _inputLeft;
                _inflate.next_out = &extra;
                _inflate.avail_out = 1;
                const int result = inflate(&_inflate, Z_NO_FLUSH);
                _input += _inputLeft - _inflate.avail_in;
                _inputLeft = _inflate.avail_in;
                if (_inflate.avail_out == 0)
                    return AbortProduction("its \"KZIP\" stream yields more than the stated size");
                if (result == Z_STREAM_END)
                {
                    _inputLeft = 0;
                    _inflateEnded = 1;
                }
                else if (result != Z_OK && result != Z_BUF_ERROR)
                    return AbortProduction("its \"KZIP\" stream is corrupt");
            }
            // A stream whose end (and check value) is missing is cut short, even with every byte out.
            if (_format == FORMAT_KZIP && _inflateEnded == 0)
            {
                if (_inputLeft == 0 && _readsConsumed + 1 < _dataReads)
                {
                    ++_readsConsumed;
                    if (_currentRead != nullptr)
                        ReleaseRead(_currentRead);
                    _subState = SUB_NEED_READ;
                    AIO_REQUEST* read = TakeCompletedRead();
                    if (read == nullptr)
                        return RUN_BLOCKED;
                    _input = read->_destination;
                    _inputLeft = read->_size;
                    _subState = SUB_WORKING;
                    continue;
                }
                if (_inputLeft == 0)
                    return AbortProduction("its \"KZIP\" stream is cut short");
                continue;
            }
            if (_currentRead != nullptr)
                ReleaseRead(_currentRead);
            ReleaseAllReads();
            _state = STATE_PARSER;
            return RUN_PROGRESS;
        }
        if (_subState == SUB_NEED_READ || _inputLeft == 0)
        {
            if (_subState != SUB_NEED_READ)
            {
                ++_readsConsumed;
                if (_currentRead != nullptr)
                    ReleaseRead(_currentRead);
                _subState = SUB_NEED_READ;
            }
            if (_readsConsumed >= _dataReads)
            {
                if (_decodesSubmitted.load(std::memory_order_acquire) !=
                    _decodesCompleted.load(std::memory_order_acquire))
                    return RUN_BLOCKED;
                return AbortProduction("its block yields fewer bytes than it states");
            }
            AIO_REQUEST* read = TakeCompletedRead();
            if (read == nullptr)
                return RUN_BLOCKED;
            if (read->_error.load(std::memory_order_acquire) != 0)
                return AbortProduction("its data could not be read");
            _readBase += _readSize;
            _readSize = read->_size;
            _firstData = read->_destination;
            _input = read->_destination;
            _inputLeft = read->_size;
            _subState = SUB_WORKING;
            continue;
        }
        // The parser is reading the half: the same holds for it.
        if (!MayWriteHalf())
            return RUN_PROGRESS;
        u32 produced = 0;
        const char* failure = nullptr;
        const bool ok = ProduceFromInput(produced, failure);
        if (!ok || failure != nullptr)
            return AbortProduction(failure);
        _write += produced;
        _room -= produced;
        _halfCount += produced;
        _producedTotal += produced;
    }
}

// ---------------------------------------------------------------------------------------------
// Parse and wind-up

void OBJECT_LOADING_JOB::ReadChunks()
{
    LOADING_STACK* stack = LOADING_STACK::Get();
    u8 expected = 0;
    const bool setHook = stack != nullptr && stack->_hookByte.compare_exchange_strong(expected, 1);
    const bool ok = _instance->ReadChunkBlocks(_stream, nullptr);
    if (!ok)
        _parseFailed.store(1, std::memory_order_release);
    if (setHook)
        stack->_hookByte.store(0, std::memory_order_release);
}

void OBJECT_LOADING_JOB::AfterChunks()
{
    COMMUNICATOR* object = _instance != nullptr ? _instance->PeekObject() : nullptr;
    if (object == nullptr)
        return;
    LOADING_STACK* stack = LOADING_STACK::Get();
    u8 expected = 0;
    const bool setHook = stack != nullptr && stack->_hookByte.compare_exchange_strong(expected, 1);
    _instance->ClearFlags(INSTANCE_LOADED);
    // The object's content is asked for once per object.
    if (!_instance->HasAnyFlag(COM_INSTANCE::FLAG_OBJECT_KEPT))
    {
        _instance->SetFlags(COM_INSTANCE::FLAG_OBJECT_KEPT);
        object->RequestContentLoad();
    }
    _instance->SetFlags(INSTANCE_LOADED);
    if (setHook)
        stack->_hookByte.store(0, std::memory_order_release);
}

void OBJECT_LOADING_JOB::OnDone()
{
    Conclude(true);
}

void OBJECT_LOADING_JOB::OnDropped()
{
    // Ended without its work: already loaded, no object, or stopped.
    if (_stop.load(std::memory_order_acquire) == 0 || _concluded != 0)
        return;
    if (_error.IsEmpty() && _instance != nullptr)
    {
        STRING name;
        _instance->GetDebugName(name);
        if (_readFailed.load(std::memory_order_acquire) != 0)
            SetFailed("load of %s failed: %u bytes at offset %u could not be read", name.GetData(), _size,
                      static_cast<u32>(_offset));
        else
            SetFailed("load of %s failed: its load was stopped", name.GetData());
    }
    Conclude(false);
}

void OBJECT_LOADING_JOB::Conclude(bool ok)
{
    if (_concluded != 0 || _instance == nullptr)
        return;
    _concluded = 1;
    COM_INSTANCE* instance = _instance;
    COM_STORED_INSTANCE* stored = instance->AsStored();
    LOADING_STACK* stack = LOADING_STACK::Get();
    instance->LockLoad();
    if (ok)
    {
        if (stored != nullptr)
            stored->SetLoadFailed(false);
        instance->ClearFlags(INSTANCE_LOAD_FAILED);
        instance->SetFlags(INSTANCE_LOADED | INSTANCE_READY);
    }
    else
    {
        // A failed load ends without its wind-up.
        _stop.store(1, std::memory_order_release);
        if (stored != nullptr)
            stored->SetLoadFailed(true);
        instance->SetFlags(INSTANCE_LOADED | INSTANCE_LOAD_FAILED);
        if (stack != nullptr)
            stack->NoteFailure(_error);
    }
    instance->UnlockLoad();
    instance->ClearFlags(INSTANCE_LOAD_PENDING);
}
} // namespace LOADING
} // namespace KMT

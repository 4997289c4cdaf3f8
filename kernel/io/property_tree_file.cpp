// PROPERTY_TREE file forms: binary image (zlib), JSON writer (RapidJSON) and INI reader.
#include "kernel/io/property_tree_file.h"

#include "core/mem.h"
#include "core/stream.h"
#include "kernel/io/file.h"
#include "kernel/io/file_path.h"
#include "kernel/io/file_stream.h"
#include "kernel/io/property_tree.h"
#include "kernel/io/value_serializer.h"

#include <rapidjson/prettywriter.h>
#include <zlib.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace KMT
{
namespace
{
constexpr u32 BLOCK_SIZE = PROPERTY_TREE::BLOCK_SIZE;
constexpr u32 END_MARK = PROPERTY_TREE::END_MARK;
// deflate never expands data more than about 1032 times: a larger stated size is a lie.
constexpr u64 MAX_INFLATE_RATIO = 1032;

u32 ElementWidth(u32 elementKind)
{
    switch (elementKind)
    {
    case PK_BOOL:
    case PK_I8:
        return 1;
    case PK_I16:
        return 2;
    case PK_I32:
    case PK_FLOAT:
        return 4;
    case PK_I64:
    case PK_DOUBLE:
        return 8;
    default:
        return 0;
    }
}

// The size of a record whose first bytes lie at data[0 .. available); 0 when it cannot be sized
// within the available bytes or its kind is unknown.
u64 RecordSize(const u8* record, u64 available)
{
    if (available < PROPERTY_TREE::HEADER_SIZE)
        return 0;
    u64 size = 0;
    switch (PROPERTY_TREE::GetKind(record))
    {
    case PK_ARRAY:
    case PK_OBJECT:
    case PK_I64:
    case PK_DOUBLE:
        size = 16;
        break;
    case PK_BOOL:
    case PK_I8:
    case PK_I16:
    case PK_I32:
    case PK_FLOAT:
        size = 12;
        break;
    case PK_STRING:
        if (available < 12)
            return 0;
        size = 12 + static_cast<u64>(PROPERTY_TREE::LoadU32(record + 8));
        break;
    case PK_TYPED_ARRAY:
    {
        if (available < 16)
            return 0;
        const u64 count = PROPERTY_TREE::LoadU32(record + 8);
        const u32 elementKind = record[12];
        size = 16 + (elementKind == PK_STRING ? count : count * ElementWidth(elementKind));
        break;
    }
    default:
        return 0;
    }
    return size <= available ? size : 0;
}

// Checks the record graph of an image before it enters a tree: every link inside the loaded
// bytes, every record whole, every chain ending where its parent says, depth and record count
// bounded (a cycle or a shared record runs out of the budget).
class IMAGE_CHECK
{
public:
    IMAGE_CHECK(const u8* data, u32 blockCount, u64 total)
        : _data(data), _blockCount(blockCount), _total(total), _budget(total / 12 + 1)
    {
    }

    bool CheckRoot()
    {
        const u8* root = Locate(0);
        return root != nullptr && PROPERTY_TREE::GetKind(root) == PK_OBJECT && CheckParent(root, 0);
    }

private:
    const u8* Locate(u32 link)
    {
        const u32 block = link & 0xFFFF;
        const u32 offset = link >> 16;
        if (block >= _blockCount)
            return nullptr;
        const u64 at = static_cast<u64>(block) * BLOCK_SIZE + offset;
        if (at >= _total)
            return nullptr;
        const u8* record = _data + at;
        if (RecordSize(record, _total - at) == 0)
            return nullptr;
        return record;
    }

    bool CheckParent(const u8* parent, u32 depth)
    {
        if (depth > PROPERTY_TREE_BINARY_READER::MAX_DEPTH)
            return false;
        const u32 first = PROPERTY_TREE::GetFirstChildLink(parent);
        const u32 last = PROPERTY_TREE::GetLastChildLink(parent);
        u32 previous = END_MARK;
        for (u32 link = first; link != END_MARK;)
        {
            if (_budget-- == 0)
                return false;
            const u8* child = Locate(link);
            if (child == nullptr)
                return false;
            if (PROPERTY_TREE::IsParent(child) && !CheckParent(child, depth + 1))
                return false;
            previous = link;
            link = PROPERTY_TREE::GetNextLink(child);
        }
        // Appending goes through the last-child link: it must name the end of the chain.
        return last == previous;
    }

    const u8* _data;
    u32 _blockCount;
    u64 _total;
    u64 _budget;
};

// RapidJSON output stream onto a STREAM, in runs rather than single bytes.
class JSON_STREAM_OUTPUT
{
public:
    using Ch = char;

    explicit JSON_STREAM_OUTPUT(STREAM& stream) : _stream(stream) {}
    ~JSON_STREAM_OUTPUT() { Flush(); }

    void Put(char c)
    {
        if (_used == sizeof(_buffer))
            Flush();
        _buffer[_used++] = c;
    }
    void Flush()
    {
        if (_used != 0)
            _stream.WriteRaw(_buffer, _used);
        _used = 0;
    }

private:
    STREAM& _stream;
    char _buffer[4096];
    u32 _used = 0;
};

using JSON_WRITER = rapidjson::PrettyWriter<JSON_STREAM_OUTPUT>;

class JSON_RECORD_WRITER
{
public:
    JSON_RECORD_WRITER(PROPERTY_TREE& tree, JSON_WRITER& writer) : _tree(tree), _writer(writer) {}

    bool Failed() const { return _failed; }

    // Keys only inside objects: an array holds bare values, and a member always has a key
    // (empty when the tree holds no text), so the output is always well-formed JSON.
    void WriteRecord(const u8* record, bool inObject, u32 depth)
    {
        const u32 kind = PROPERTY_TREE::GetKind(record);
        if (kind > PK_TYPED_ARRAY)
            return;
        if (inObject)
        {
            const char* key = _tree.FindNameText(PROPERTY_TREE::GetNameHash(record));
            _writer.Key(key != nullptr ? key : "");
        }
        switch (kind)
        {
        case PK_ARRAY:
        case PK_OBJECT:
            WriteChildren(record, kind == PK_OBJECT, depth + 1);
            break;
        case PK_BOOL:
            _writer.Bool(record[8] != 0);
            break;
        case PK_I8:
            _writer.Int64(static_cast<i8>(record[8]));
            break;
        case PK_I16:
        {
            i16 value;
            std::memcpy(&value, record + 8, 2);
            _writer.Int64(value);
            break;
        }
        case PK_I32:
        {
            i32 value;
            std::memcpy(&value, record + 8, 4);
            _writer.Int64(value);
            break;
        }
        case PK_I64:
        {
            i64 value;
            std::memcpy(&value, record + 8, 8);
            _writer.Int64(value);
            break;
        }
        case PK_FLOAT:
        {
            float value;
            std::memcpy(&value, record + 8, 4);
            WriteDouble(value);
            break;
        }
        case PK_DOUBLE:
        {
            double value;
            std::memcpy(&value, record + 8, 8);
            WriteDouble(value);
            break;
        }
        case PK_STRING:
            _writer.String(reinterpret_cast<const char*>(record + 12),
                           static_cast<rapidjson::SizeType>(PROPERTY_TREE::LoadU32(record + 8)));
            break;
        case PK_TYPED_ARRAY:
            WriteTypedArray(record);
            break;
        default:
            break;
        }
    }

    void WriteChildren(const u8* parent, bool object, u32 depth)
    {
        if (depth > PROPERTY_TREE_JSON_WRITER::MAX_DEPTH)
        {
            _failed = true;
            _writer.Null();
            return;
        }
        if (object)
            _writer.StartObject();
        else
            _writer.StartArray();
        for (u32 link = PROPERTY_TREE::GetFirstChildLink(parent); link != END_MARK;)
        {
            const u8* child = _tree.GetRecord(link);
            WriteRecord(child, object, depth);
            link = PROPERTY_TREE::GetNextLink(child);
        }
        if (object)
            _writer.EndObject();
        else
            _writer.EndArray();
    }

private:
    // JSON has no NaN or infinity: such values are written as null rather than left dangling.
    void WriteDouble(double value)
    {
        if (std::isfinite(value))
            _writer.Double(value);
        else
            _writer.Null();
    }

    void WriteTypedArray(const u8* record)
    {
        const u32 count = PROPERTY_TREE::LoadU32(record + 8);
        const u32 elementKind = record[12];
        const u8* data = record + 16;
        _writer.StartArray();
        if (elementKind == PK_BOOL)
        {
            for (u32 i = 0; i < count; ++i)
                _writer.Bool(data[i] != 0);
        }
        else if (elementKind >= PK_I8 && elementKind <= PK_DOUBLE)
        {
            const u64 bytes = static_cast<u64>(count) * ElementWidth(elementKind);
            for (u64 i = 0; i < bytes; ++i)
                _writer.Int(static_cast<i8>(data[i]));
        }
        else if (elementKind == PK_STRING)
        {
            // count is the byte size of the strings; a last string without its zero ends there.
            u32 start = 0;
            for (u32 i = 0; i <= count; ++i)
            {
                if (i == count || data[i] == 0)
                {
                    if (i > start || i < count)
                        _writer.String(reinterpret_cast<const char*>(data + start),
                                       static_cast<rapidjson::SizeType>(i - start));
                    start = i + 1;
                }
            }
        }
        _writer.EndArray();
    }

    PROPERTY_TREE& _tree;
    JSON_WRITER& _writer;
    bool _failed = false;
};

// Inflates one zlib stream that must produce exactly size bytes. The buffer grows with the
// output actually produced and never past the stated size, so a size that lies costs no more
// than the real data; every size stays below 2^32 and is never narrowed.
u8* Inflate(const u8* packed, u32 packedSize, u32 size)
{
    z_stream stream;
    std::memset(&stream, 0, sizeof(stream));
    if (size == 0 || inflateInit(&stream) != Z_OK)
        return nullptr;
    u64 capacity = static_cast<u64>(packedSize) * 4 + 65536;
    if (capacity > size)
        capacity = size;
    u8* buffer = static_cast<u8*>(MEM::AllocateAligned(16, static_cast<u32>(capacity)));
    stream.next_in = const_cast<Bytef*>(packed);
    stream.avail_in = packedSize;
    // Output past the stated size lands here and refuses the image.
    u8 probe = 0;
    bool ok = false;
    for (;;)
    {
        const u64 produced = stream.total_out;
        const bool full = produced == size;
        stream.next_out = full ? &probe : buffer + produced;
        stream.avail_out = full ? 1u : static_cast<uInt>(capacity - produced);
        const int result = inflate(&stream, Z_NO_FLUSH);
        if (result == Z_STREAM_END)
        {
            ok = stream.total_out == size;
            break;
        }
        if (result != Z_OK && result != Z_BUF_ERROR)
            break;
        if (stream.avail_out != 0 || full)
            break; // input cut short, or more output than stated
        u64 grown = capacity * 2;
        if (grown > size)
            grown = size;
        if (grown == capacity)
            continue; // the buffer holds the stated size: look for the stream's end
        u8* larger = static_cast<u8*>(MEM::AllocateAligned(16, static_cast<u32>(grown)));
        std::memcpy(larger, buffer, stream.total_out);
        MEM::FreeAligned(buffer);
        buffer = larger;
        capacity = grown;
    }
    inflateEnd(&stream);
    if (!ok)
    {
        MEM::FreeAligned(buffer);
        return nullptr;
    }
    return buffer;
}

bool IsIniBlank(char c)
{
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool EqualsNoCase(const char* text, const char* word)
{
    for (; *word != 0; ++text, ++word)
    {
        char c = *text;
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != *word)
            return false;
    }
    return *text == 0;
}
} // namespace

bool PROPERTY_TREE_BINARY_WRITER::Write(u8*, STREAM& stream)
{
    PROPERTY_TREE& tree = *_tree;
    MEMORY_VALUE_SERIALIZER image;
    const u32 blockCount = tree.GetBlockCount();
    image.WriteU32(blockCount);
    if (blockCount > 0)
    {
        const u32 lastFill = tree.GetLastBlockFill();
        image.WriteU32(lastFill);
        for (u32 i = 0; i + 1 < blockCount; ++i)
            image.Write(tree.GetBlock(i), BLOCK_SIZE);
        image.Write(tree.GetBlock(blockCount - 1), lastFill);
    }
    const ARRAY<char>& names = tree.GetNameText();
    image.WriteU32(names.GetCount());
    if (names.GetCount() > 0)
    {
        image.Write(names.GetData(), names.GetCount());
        u32 entries = 0;
        for (u32 b = 0; b < PROPERTY_TREE::BUCKET_COUNT; ++b)
            entries += tree.GetBucket(b).GetCount();
        image.WriteU32(entries);
        for (u32 b = 0; b < PROPERTY_TREE::BUCKET_COUNT; ++b)
        {
            const ARRAY<PROPERTY_NAME_ENTRY>& bucket = tree.GetBucket(b);
            for (const PROPERTY_NAME_ENTRY& entry : bucket)
            {
                image.WriteU32(entry._hash);
                image.WriteU32(entry._offset);
            }
        }
    }

    const u32 size = image.GetSize();
    uLongf packedSize = compressBound(size);
    u8* packed = static_cast<u8*>(MEM::Allocate(static_cast<u32>(packedSize)));
    const int result = compress2(packed, &packedSize, image.GetData(), size, Z_DEFAULT_COMPRESSION);
    if (result != Z_OK)
    {
        MEM::Free(packed);
        return false;
    }
    stream.WriteU32(size);
    stream.WriteRaw(packed, static_cast<u32>(packedSize));
    MEM::Free(packed);
    return true;
}

bool PROPERTY_TREE_BINARY_READER::Read(u8*, STREAM& stream)
{
    PROPERTY_TREE& tree = *_tree;
    if (tree.GetBlockCount() != 0)
        return false;
    u32 unpackedSize = 0;
    const u32 before = stream.GetPosition();
    stream.ReadU32(unpackedSize);
    if (stream.GetPosition() != before + 4)
        return false;
    const u32 streamSize = stream.GetSize();
    const u32 position = stream.GetPosition();
    const u32 packedSize = position < streamSize ? streamSize - position : 0;
    // A stated size beyond what zlib can make of the packed bytes is refused before anything
    // is allocated for it.
    if (packedSize == 0 || unpackedSize < 4 ||
        static_cast<u64>(unpackedSize) > static_cast<u64>(packedSize) * MAX_INFLATE_RATIO + 64)
        return false;

    u8* packed = static_cast<u8*>(MEM::Allocate(packedSize));
    if (stream.ReadAvailable(packed, packedSize) != packedSize)
    {
        MEM::Free(packed);
        return false;
    }
    u8* unpacked = Inflate(packed, packedSize, unpackedSize);
    MEM::Free(packed);
    if (unpacked == nullptr)
        return false;
    MEMORY_VALUE_SERIALIZER image;
    image.Adopt(unpacked, unpackedSize);

    u32 blockCount = 0;
    image.ReadU32(blockCount);
    u32 lastFill = 0;
    const u8* blocks = nullptr;
    u64 blockBytes = 0;
    if (blockCount > 0)
    {
        if (blockCount > PROPERTY_TREE::MAX_BLOCKS || image.GetRemaining() < 4)
            return false;
        image.ReadU32(lastFill);
        if (lastFill > BLOCK_SIZE || (blockCount == 1 && lastFill < PROPERTY_TREE::ROOT_SIZE))
            return false;
        blockBytes = static_cast<u64>(blockCount - 1) * BLOCK_SIZE + lastFill;
        if (blockBytes > image.GetRemaining())
            return false;
        blocks = image.ReadPointer(static_cast<u32>(blockBytes));
        IMAGE_CHECK check(blocks, blockCount, blockBytes);
        if (!check.CheckRoot())
            return false;
    }

    if (image.GetRemaining() < 4)
        return false;
    u32 nameLength = 0;
    image.ReadU32(nameLength);
    const char* names = nullptr;
    u32 entryCount = 0;
    const PROPERTY_NAME_ENTRY* entries = nullptr;
    if (nameLength > 0)
    {
        if (nameLength > image.GetRemaining())
            return false;
        names = reinterpret_cast<const char*>(image.ReadPointer(nameLength));
        if (names[nameLength - 1] != 0 || image.GetRemaining() < 4)
            return false;
        image.ReadU32(entryCount);
        if (static_cast<u64>(entryCount) * sizeof(PROPERTY_NAME_ENTRY) != image.GetRemaining())
            return false;
        entries = reinterpret_cast<const PROPERTY_NAME_ENTRY*>(
            image.ReadPointer(entryCount * static_cast<u32>(sizeof(PROPERTY_NAME_ENTRY))));
        for (u32 i = 0; i < entryCount; ++i)
        {
            PROPERTY_NAME_ENTRY entry;
            std::memcpy(&entry, reinterpret_cast<const u8*>(entries) + i * sizeof(entry), sizeof(entry));
            if (entry._offset >= nameLength)
                return false;
        }
    }
    else if (image.GetRemaining() != 0)
        return false;

    // Everything checked: only now does the tree change.
    if (blockCount > 0 && !tree.LoadBlocks(blockCount, lastFill, blocks))
        return false;
    if (nameLength > 0)
    {
        // The entries may sit unaligned in the image: copy them out first.
        PROPERTY_NAME_ENTRY* copies =
            static_cast<PROPERTY_NAME_ENTRY*>(MEM::Allocate(entryCount * sizeof(PROPERTY_NAME_ENTRY) + 1));
        std::memcpy(copies, entries, entryCount * sizeof(PROPERTY_NAME_ENTRY));
        tree.LoadNames(names, nameLength, copies, entryCount);
        MEM::Free(copies);
    }
    return true;
}

bool PROPERTY_TREE_JSON_WRITER::Write(u8* first, STREAM& stream)
{
    JSON_STREAM_OUTPUT output(stream);
    JSON_WRITER writer(output);
    JSON_RECORD_WRITER records(*_tree, writer);
    writer.StartObject();
    for (const u8* record = first; record != nullptr;)
    {
        records.WriteRecord(record, true, 1);
        const u32 next = PROPERTY_TREE::GetNextLink(record);
        record = next != END_MARK ? _tree->GetRecord(next) : nullptr;
    }
    writer.EndObject();
    output.Flush();
    return !records.Failed();
}

bool PROPERTY_TREE_INI_READER::Read(u8* root, STREAM& stream)
{
    return _tree->ParseIni(root, stream);
}

bool PROPERTY_TREE::AddParsedValue(u8* parent, const char* key, const char* value)
{
    if (EqualsNoCase(value, "true") || EqualsNoCase(value, "false"))
    {
        u8* record = AddChild(PK_BOOL, key, 12, parent);
        if (record != nullptr)
            StoreU32(record + 8, EqualsNoCase(value, "true") ? 1 : 0);
        return true;
    }
    if (IsDigit(value[0]) || value[0] == '-')
    {
        u32 dots = 0;
        bool numeric = true;
        for (const char* c = value + 1; *c != 0 && numeric; ++c)
        {
            if (*c == '.')
                ++dots;
            else if (!IsDigit(*c))
                numeric = false;
        }
        if (numeric && dots == 0)
        {
            // atoi's value, clamped to the 32-bit range rather than left undefined.
            errno = 0;
            long long parsed = std::strtoll(value, nullptr, 10);
            if (parsed > INT_MAX)
                parsed = INT_MAX;
            if (parsed < INT_MIN)
                parsed = INT_MIN;
            u8* record = AddChild(PK_I32, key, 12, parent);
            if (record != nullptr)
                StoreU32(record + 8, static_cast<u32>(static_cast<i32>(parsed)));
            return true;
        }
        if (numeric && dots == 1)
        {
            const float parsed = static_cast<float>(std::strtod(value, nullptr));
            u8* record = AddChild(PK_FLOAT, key, 12, parent);
            if (record != nullptr)
                std::memcpy(record + 8, &parsed, 4);
            return true;
        }
    }
    AddString(key, value, parent);
    return true;
}

bool PROPERTY_TREE::ParseIni(u8* root, STREAM& stream)
{
    const u32 size = stream.GetSize();
    if (size == 0 || size == 0xFFFFFFFFu)
        return false;
    // One byte more for the terminator of the last line.
    char* text = static_cast<char*>(MEM::Allocate(size + 1));
    const u32 length = stream.ReadAvailable(text, size);
    text[length] = 0;
    if (length == 0)
    {
        MEM::Free(text);
        return false;
    }
    u8* section = nullptr;
    bool result = true;
    u32 lineStart = 0;
    while (lineStart <= length && result)
    {
        u32 lineEnd = lineStart;
        while (lineEnd < length && text[lineEnd] != '\n')
            ++lineEnd;
        const u32 next = lineEnd + 1;
        u32 begin = lineStart;
        u32 end = lineEnd;
        while (begin < end && IsIniBlank(text[begin]))
            ++begin;
        while (end > begin && IsIniBlank(text[end - 1]))
            --end;
        char* line = text + begin;
        const u32 lineLength = end - begin;
        line[lineLength] = 0; // the line's own end: a blank or the LF, or the added terminator
        if (lineLength == 0 || line[0] == ';')
        {
            // blank line or comment
        }
        else if (line[0] == '[')
        {
            // The name is the line without its first and last character; "[" alone names "".
            if (lineLength >= 2)
                line[lineLength - 1] = 0;
            const char* name = lineLength >= 2 ? line + 1 : "";
            section = AddObject(name, root).GetRecord();
        }
        else
        {
            char* equals = std::strchr(line, '=');
            if (equals == nullptr)
            {
                result = false;
                break;
            }
            char* keyEnd = equals;
            while (keyEnd > line && IsIniBlank(keyEnd[-1]))
                --keyEnd;
            *keyEnd = 0;
            char* value = equals + 1;
            while (*value != 0 && IsIniBlank(*value))
                ++value;
            AddParsedValue(section != nullptr ? section : root, line, value);
        }
        lineStart = next;
    }
    MEM::Free(text);
    return result;
}

bool PROPERTY_TREE::SaveToFile(PROPERTY_TREE_WRITER& writer, PROPERTY_TREE& tree, const char* path,
                               u32 fileRoot)
{
    const STRING folder = GetDirectoryPart(STRING(path));
    if (!folder.IsEmpty() && !DirectoryExists(folder.GetData(), fileRoot))
        CreateDirectoryPath(folder.GetData(), fileRoot);
    FILE_STREAM stream;
    if (!stream.Open(path, FSM_CREATE, 0, fileRoot))
        return false;
    u8* first = nullptr;
    u8* root = tree.GetRoot();
    if (root != nullptr && IsParent(root) && GetFirstChildLink(root) != END_MARK)
        first = tree.GetRecord(GetFirstChildLink(root));
    writer._tree = &tree;
    const bool written = writer.Write(first, stream);
    const bool closed = stream.Close(true);
    return written && closed;
}

bool PROPERTY_TREE::LoadFromFile(PROPERTY_TREE_READER& reader, PROPERTY_TREE& tree, const char* path)
{
    FILE_STREAM stream;
    if (!stream.Open(path, FSM_READ, 0, FILE_ROOT_SAVED_GAMES))
        return false;
    if (tree.GetBlockCount() == 0 && reader.NeedsRoot())
        tree.AddBlocks(1);
    reader._tree = &tree;
    const bool result = reader.Read(tree.GetRoot(), stream);
    const bool closed = stream.Close(false);
    return result && closed;
}
} // namespace KMT

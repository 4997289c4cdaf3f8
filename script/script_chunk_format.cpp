// Precompiled chunk conversion: a checked reader of the 5.1 dump format and a writer of another
// layout, field by field.
#include "script/script_chunk_format.h"

#include "core/byte_buffer.h"
#include "core/endian.h"

#include <cstring>

namespace KMT
{
namespace
{
constexpr u8 HEADER_SIGNATURE[4] = {0x1B, 'L', 'u', 'a'};
constexpr u32 HEADER_SIZE = 12;
constexpr i32 MAX_FUNCTION_DEPTH = 200;

struct CHUNK_READER
{
    const u8* _data;
    u32 _size;
    u32 _position;
    LUA_CHUNK_LAYOUT _layout;
    bool _failed = false;

    bool Take(void* out, u32 n)
    {
        if (_failed || n > _size - _position)
        {
            _failed = true;
            return false;
        }
        std::memcpy(out, _data + _position, n);
        _position += n;
        return true;
    }
    // An unsigned field of n bytes (1, 4 or 8) in the chunk's byte order.
    u64 Unsigned(u32 n)
    {
        u8 bytes[8] = {};
        if (!Take(bytes, n))
            return 0;
        u64 value = 0;
        for (u32 i = 0; i < n; ++i)
            value |= static_cast<u64>(bytes[_layout._littleEndian ? i : n - 1 - i]) << (8 * i);
        return value;
    }
    i64 Integer()
    {
        const u64 raw = Unsigned(_layout._intSize);
        return _layout._intSize == 4 ? static_cast<i64>(static_cast<i32>(raw)) : static_cast<i64>(raw);
    }
    double Number()
    {
        const u64 raw = Unsigned(_layout._numberSize);
        if (_layout._numberSize == 4)
        {
            float value;
            const u32 bits = static_cast<u32>(raw);
            std::memcpy(&value, &bits, 4);
            return value;
        }
        double value;
        std::memcpy(&value, &raw, 8);
        return value;
    }
    // A count that must be coverable by the bytes left (at least minimum bytes per item).
    bool Count(u32 minimumItemSize, u32& count)
    {
        const i64 value = Integer();
        // The bound first: an 8-byte count times the item size could wrap past the check.
        if (_failed || value < 0 || value > 0xFFFFFFFFll ||
            static_cast<u64>(value) * minimumItemSize > _size - _position)
        {
            _failed = true;
            return false;
        }
        count = static_cast<u32>(value);
        return true;
    }
};

struct CHUNK_WRITER
{
    BYTE_BUFFER& _out;
    LUA_CHUNK_LAYOUT _layout;
    bool _failed = false;

    void Unsigned(u64 value, u32 n)
    {
        u8 bytes[8] = {};
        for (u32 i = 0; i < n; ++i)
            bytes[_layout._littleEndian ? i : n - 1 - i] = static_cast<u8>(value >> (8 * i));
        _out.Append(bytes, n);
    }
    void Integer(i64 value)
    {
        if (_layout._intSize == 4 && (value < INT32_MIN || value > INT32_MAX))
            _failed = true;
        Unsigned(static_cast<u64>(value), _layout._intSize);
    }
    void Number(double value)
    {
        if (_layout._numberSize == 4)
        {
            const float narrow = static_cast<float>(value);
            u32 bits;
            std::memcpy(&bits, &narrow, 4);
            Unsigned(bits, 4);
            return;
        }
        u64 bits;
        std::memcpy(&bits, &value, 8);
        Unsigned(bits, 8);
    }
};

// A string field's bytes in place; a null text for the library's absent string (size 0).
bool ReadStringField(CHUNK_READER& reader, const u8*& text, u32& length)
{
    const u64 size = reader.Unsigned(reader._layout._sizeSize);
    if (reader._failed || size > reader._size - reader._position)
        return reader._failed = true, false;
    text = reader._data + reader._position;
    length = static_cast<u32>(size);
    reader._position += length;
    return true;
}

// A string the library must not find absent (size 0: a null string it would later read) is
// required.
bool CopyString(CHUNK_READER& reader, CHUNK_WRITER& writer, bool required = false)
{
    const u64 length = reader.Unsigned(reader._layout._sizeSize);
    if (reader._failed || length > reader._size - reader._position || (required && length == 0))
        return reader._failed = true, false;
    if (writer._layout._sizeSize == 4 && length > 0xFFFFFFFFull)
        return writer._failed = true, false;
    writer.Unsigned(length, writer._layout._sizeSize);
    writer._out.Append(reader._data + reader._position, static_cast<u32>(length));
    reader._position += static_cast<u32>(length);
    return true;
}

bool CopyFunction(CHUNK_READER& reader, CHUNK_WRITER& writer, i32 depth)
{
    if (depth > MAX_FUNCTION_DEPTH)
        return reader._failed = true, false;
    CopyString(reader, writer);       // source
    writer.Integer(reader.Integer()); // line defined
    writer.Integer(reader.Integer()); // last line defined
    u8 bytes[4];                      // upvalues, parameters, vararg flag, stack size
    if (!reader.Take(bytes, 4))
        return false;
    writer._out.Append(bytes, 4);

    u32 count = 0;
    if (!reader.Count(reader._layout._instructionSize, count))
        return false;
    writer.Integer(count);
    for (u32 i = 0; i < count; ++i)
        writer.Unsigned(reader.Unsigned(reader._layout._instructionSize), writer._layout._instructionSize);

    if (!reader.Count(1, count))
        return false;
    writer.Integer(count);
    for (u32 i = 0; i < count && !reader._failed; ++i)
    {
        u8 type = 0;
        if (!reader.Take(&type, 1))
            return false;
        writer._out.AppendByte(type);
        switch (type)
        {
        case 0: // nil
            break;
        case 1: // boolean
            if (!reader.Take(bytes, 1))
                return false;
            writer._out.AppendByte(bytes[0]);
            break;
        case 3: // number
            writer.Number(reader.Number());
            break;
        case 4: // string
            CopyString(reader, writer, true);
            break;
        default:
            return reader._failed = true, false;
        }
    }

    if (!reader.Count(1, count))
        return false;
    writer.Integer(count);
    for (u32 i = 0; i < count && !reader._failed; ++i)
        CopyFunction(reader, writer, depth + 1);

    if (!reader.Count(reader._layout._intSize, count)) // line info
        return false;
    writer.Integer(count);
    for (u32 i = 0; i < count; ++i)
        writer.Integer(reader.Integer());
    if (!reader.Count(1, count)) // locals
        return false;
    writer.Integer(count);
    for (u32 i = 0; i < count && !reader._failed; ++i)
    {
        CopyString(reader, writer, true);
        writer.Integer(reader.Integer());
        writer.Integer(reader.Integer());
    }
    if (!reader.Count(1, count)) // upvalue names
        return false;
    writer.Integer(count);
    for (u32 i = 0; i < count && !reader._failed; ++i)
        CopyString(reader, writer, true);
    return !reader._failed && !writer._failed;
}

bool SupportedSize(u8 size, bool numberField)
{
    return size == 4 || size == 8 || (!numberField && size == 0);
}
} // namespace

bool ReadChunkLayout(const u8* data, u32 size, LUA_CHUNK_LAYOUT& layout)
{
    if (data == nullptr || size < HEADER_SIZE || std::memcmp(data, HEADER_SIGNATURE, 4) != 0 ||
        data[4] != 0x51 || data[5] != 0)
        return false;
    layout._littleEndian = data[6];
    layout._intSize = data[7];
    layout._sizeSize = data[8];
    layout._instructionSize = data[9];
    layout._numberSize = data[10];
    // Integral numbers (data[11] = 1) are not a form this engine writes.
    return layout._littleEndian <= 1 && (layout._intSize == 4 || layout._intSize == 8) &&
           (layout._sizeSize == 4 || layout._sizeSize == 8) && layout._instructionSize == 4 &&
           SupportedSize(layout._numberSize, true) && data[11] == 0;
}

LUA_CHUNK_LAYOUT StoredChunkLayout()
{
    LUA_CHUNK_LAYOUT layout;
    // A swapping thread writes the other byte order.
    layout._littleEndian = ENDIAN::IsSwapping() ? 0 : 1;
    layout._intSize = 4;
    layout._sizeSize = 4;
    layout._instructionSize = 4;
    layout._numberSize = 4;
    return layout;
}

LUA_CHUNK_LAYOUT NativeChunkLayout()
{
    LUA_CHUNK_LAYOUT layout;
    layout._littleEndian = 1;
    layout._intSize = sizeof(int);
    layout._sizeSize = sizeof(size_t);
    layout._instructionSize = 4;
    layout._numberSize = sizeof(double);
    return layout;
}

bool ConvertChunk(const u8* data, u32 size, const LUA_CHUNK_LAYOUT& target, BYTE_BUFFER& out)
{
    LUA_CHUNK_LAYOUT source;
    if (!ReadChunkLayout(data, size, source))
        return false;
    const u8 header[HEADER_SIZE] = {HEADER_SIGNATURE[0],
                                    HEADER_SIGNATURE[1],
                                    HEADER_SIGNATURE[2],
                                    HEADER_SIGNATURE[3],
                                    0x51,
                                    0,
                                    target._littleEndian,
                                    target._intSize,
                                    target._sizeSize,
                                    target._instructionSize,
                                    target._numberSize,
                                    0};
    out.Append(header, HEADER_SIZE);
    CHUNK_READER reader{data, size, HEADER_SIZE, source};
    CHUNK_WRITER writer{out, target};
    return CopyFunction(reader, writer, 0) && reader._position == size;
}

namespace
{
// Runs one step of a cursor on a reader over its fields and keeps where it got to.
template <typename STEP>
bool CursorStep(const u8* data, u32 size, u32& position, const LUA_CHUNK_LAYOUT& layout, bool& failed,
                STEP step)
{
    if (failed)
        return false;
    CHUNK_READER reader{data, size, position, layout};
    const bool done = step(reader) && !reader._failed;
    position = reader._position;
    failed = !done;
    return done;
}
} // namespace

bool LUA_CHUNK_CURSOR::Open(const u8* data, u32 size)
{
    _data = data;
    _size = size;
    _position = HEADER_SIZE;
    _depth = 0;
    _failed = !ReadChunkLayout(data, size, _layout);
    return !_failed;
}

bool LUA_CHUNK_CURSOR::FunctionStart(LUA_FUNCTION_HEAD& head, const u8*& code, u32& codeCount)
{
    if (++_depth > MAX_FUNCTION_DEPTH)
        _failed = true;
    return CursorStep(_data, _size, _position, _layout, _failed,
                      [&](CHUNK_READER& reader)
                      {
                          const u8* source = nullptr;
                          u32 sourceLength = 0;
                          ReadStringField(reader, source, sourceLength);
                          reader.Integer(); // line defined
                          reader.Integer(); // last line defined
                          u8 bytes[4];
                          if (!reader.Take(bytes, 4))
                              return false;
                          head = {bytes[0], bytes[1], bytes[2], bytes[3]};
                          if (!reader.Count(reader._layout._instructionSize, codeCount))
                              return false;
                          code = reader._data + reader._position;
                          reader._position += codeCount * reader._layout._instructionSize;
                          return true;
                      });
}

bool LUA_CHUNK_CURSOR::Count(u32& count)
{
    return CursorStep(_data, _size, _position, _layout, _failed,
                      [&](CHUNK_READER& reader) { return reader.Count(1, count); });
}

bool LUA_CHUNK_CURSOR::Constant(LUA_CHUNK_CONSTANT& constant)
{
    return CursorStep(_data, _size, _position, _layout, _failed,
                      [&](CHUNK_READER& reader)
                      {
                          constant = LUA_CHUNK_CONSTANT{};
                          if (!reader.Take(&constant._type, 1))
                              return false;
                          switch (constant._type)
                          {
                          case 0:
                              return true;
                          case 1:
                          {
                              u8 value = 0;
                              constant._boolean = reader.Take(&value, 1) && value != 0;
                              return true;
                          }
                          case 3:
                              constant._number = reader.Number();
                              return true;
                          case 4:
                              // The library stores a string with its terminator; the constant's bytes leave
                              // it out.
                              if (!ReadStringField(reader, constant._text, constant._length) ||
                                  constant._length == 0)
                                  return false;
                              --constant._length;
                              return true;
                          default:
                              return false;
                          }
                      });
}

bool LUA_CHUNK_CURSOR::FunctionEnd()
{
    --_depth;
    return CursorStep(_data, _size, _position, _layout, _failed,
                      [&](CHUNK_READER& reader)
                      {
                          u32 count = 0;
                          if (!reader.Count(reader._layout._intSize, count)) // line info
                              return false;
                          reader._position += count * reader._layout._intSize;
                          if (!reader.Count(1, count)) // locals: name, start, end
                              return false;
                          for (u32 i = 0; i < count && !reader._failed; ++i)
                          {
                              const u8* text = nullptr;
                              u32 length = 0;
                              ReadStringField(reader, text, length);
                              reader.Integer();
                              reader.Integer();
                          }
                          if (!reader.Count(1, count)) // upvalue names
                              return false;
                          for (u32 i = 0; i < count && !reader._failed; ++i)
                          {
                              const u8* text = nullptr;
                              u32 length = 0;
                              ReadStringField(reader, text, length);
                          }
                          return true;
                      });
}

void AppendChunkHeader(BYTE_BUFFER& out, const LUA_CHUNK_LAYOUT& layout)
{
    const u8 header[HEADER_SIZE] = {HEADER_SIGNATURE[0],
                                    HEADER_SIGNATURE[1],
                                    HEADER_SIGNATURE[2],
                                    HEADER_SIGNATURE[3],
                                    0x51,
                                    0,
                                    layout._littleEndian,
                                    layout._intSize,
                                    layout._sizeSize,
                                    layout._instructionSize,
                                    layout._numberSize,
                                    0};
    out.Append(header, HEADER_SIZE);
}

void AppendFunctionStart(BYTE_BUFFER& out, const LUA_CHUNK_LAYOUT& layout, const LUA_FUNCTION_HEAD& head,
                         const u8* code, u32 codeCount)
{
    CHUNK_WRITER writer{out, layout};
    // An empty source rather than an absent one, which the library would replace by "=?".
    writer.Unsigned(1, layout._sizeSize);
    out.AppendByte(0);
    writer.Integer(0);
    writer.Integer(0);
    const u8 bytes[4] = {head._upvalueCount, head._parameterCount, head._varargFlags, head._maxStackSize};
    out.Append(bytes, 4);
    writer.Integer(codeCount);
    out.Append(code, codeCount * layout._instructionSize);
}

void AppendChunkCount(BYTE_BUFFER& out, const LUA_CHUNK_LAYOUT& layout, u32 count)
{
    CHUNK_WRITER{out, layout}.Integer(count);
}

void AppendChunkConstant(BYTE_BUFFER& out, const LUA_CHUNK_LAYOUT& layout, const LUA_CHUNK_CONSTANT& constant)
{
    CHUNK_WRITER writer{out, layout};
    out.AppendByte(constant._type);
    switch (constant._type)
    {
    case 1:
        out.AppendByte(constant._boolean ? 1 : 0);
        break;
    case 3:
        writer.Number(constant._number);
        break;
    case 4:
        writer.Unsigned(static_cast<u64>(constant._length) + 1, layout._sizeSize);
        out.Append(constant._text, constant._length);
        out.AppendByte(0);
        break;
    default:
        break;
    }
}

void AppendFunctionEnd(BYTE_BUFFER& out, const LUA_CHUNK_LAYOUT& layout, const LUA_FUNCTION_HEAD& head)
{
    CHUNK_WRITER writer{out, layout};
    writer.Integer(0); // line info
    writer.Integer(0); // locals
    // Empty upvalue names: the library's upvalue access by index stops at the count of names.
    writer.Integer(head._upvalueCount);
    for (u32 i = 0; i < head._upvalueCount; ++i)
    {
        writer.Unsigned(1, layout._sizeSize);
        out.AppendByte(0);
    }
}
} // namespace KMT

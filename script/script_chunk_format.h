// Conversion of precompiled Lua chunks between the installed library's form (8-byte numbers and
// sizes, machine order) and the stored form (4-byte ints, sizes, instructions and float numbers,
// byte order after the calling thread's swap flag).
#pragma once

#include "core/types.h"

namespace KMT
{
class BYTE_BUFFER;

// The 12-byte header of a precompiled chunk: "\x1bLua", version, format, then the byte-order byte
// and the sizes of int, size_t, instruction and number, and the integral-number flag.
struct LUA_CHUNK_LAYOUT
{
    u8 _littleEndian = 1;
    u8 _intSize = 4;
    u8 _sizeSize = 8;
    u8 _instructionSize = 4;
    u8 _numberSize = 8;
};

// Reads a chunk header; false when the bytes are not a version 5.1 chunk of supported sizes.
bool ReadChunkLayout(const u8* data, u32 size, LUA_CHUNK_LAYOUT& layout);
// The stored layout for the calling thread (byte order from its ENDIAN swap flag).
LUA_CHUNK_LAYOUT StoredChunkLayout();
LUA_CHUNK_LAYOUT NativeChunkLayout();
// Rewrites a whole chunk into another layout; false (out partly written) when the input is
// truncated or corrupt, or a value does not fit the target sizes.
bool ConvertChunk(const u8* data, u32 size, const LUA_CHUNK_LAYOUT& target, BYTE_BUFFER& out);

// The four single bytes of a function block.
struct LUA_FUNCTION_HEAD
{
    u8 _upvalueCount = 0;
    u8 _parameterCount = 0;
    u8 _varargFlags = 0;
    u8 _maxStackSize = 0;
};

// A constant of a function block: type 0 nil, 1 boolean, 3 number, 4 string (its bytes stay in
// the chunk).
struct LUA_CHUNK_CONSTANT
{
    u8 _type = 0;
    bool _boolean = false;
    double _number = 0.0;
    const u8* _text = nullptr;
    u32 _length = 0;
};

// Walks a chunk's function blocks in their stored order with the converter's checks, for readers
// that take functions apart: FunctionStart, Count and Constant for each constant, Count and the
// nested blocks, then FunctionEnd (which skips the debugging records). Any false leaves the
// cursor failed.
class LUA_CHUNK_CURSOR
{
public:
    bool Open(const u8* data, u32 size);
    // The block's head; code points at codeCount instructions in the chunk's byte order.
    bool FunctionStart(LUA_FUNCTION_HEAD& head, const u8*& code, u32& codeCount);
    bool Count(u32& count);
    bool Constant(LUA_CHUNK_CONSTANT& constant);
    bool FunctionEnd();
    // True once the whole chunk has been read without a fault.
    bool AtEnd() const { return !_failed && _position == _size; }
    const LUA_CHUNK_LAYOUT& GetLayout() const { return _layout; }

private:
    const u8* _data = nullptr;
    u32 _size = 0;
    u32 _position = 0;
    LUA_CHUNK_LAYOUT _layout;
    bool _failed = true;
    i32 _depth = 0;
};

// Writers of the parts of a chunk in a layout, for chunks made from parts: a function block is
// FunctionStart, the constant count and constants, the nested count and blocks, FunctionEnd. The
// blocks carry an empty source, no line or local records, and empty upvalue names.
void AppendChunkHeader(BYTE_BUFFER& out, const LUA_CHUNK_LAYOUT& layout);
void AppendFunctionStart(BYTE_BUFFER& out, const LUA_CHUNK_LAYOUT& layout, const LUA_FUNCTION_HEAD& head,
                         const u8* code, u32 codeCount);
void AppendChunkCount(BYTE_BUFFER& out, const LUA_CHUNK_LAYOUT& layout, u32 count);
void AppendChunkConstant(BYTE_BUFFER& out, const LUA_CHUNK_LAYOUT& layout,
                         const LUA_CHUNK_CONSTANT& constant);
void AppendFunctionEnd(BYTE_BUFFER& out, const LUA_CHUNK_LAYOUT& layout, const LUA_FUNCTION_HEAD& head);
} // namespace KMT

// Tests of the stored form of precompiled chunks: the header, float numbers, both byte orders,
// and truncated or corrupt chunks refused without a crash.
#include "script/script_chunk_format.h"

#include "script/script_call.h"
#include "script/vm_service.h"

#include "object_model/kernel_class_bank.h"

#include "kernel/io/memory_stream.h"

#include "core/byte_buffer.h"
#include "core/endian.h"
#include "testing/vm_scope.h"

#include <gtest/gtest.h>
#include <lua5.1/lua.hpp>

#include <cstring>
#include <string>
#include <vector>

namespace KMT
{
namespace
{
class ScriptChunkFormatTest : public ::testing::Test
{
protected:
    void TearDown() override { ENDIAN::SetSwapping(0); }

    std::vector<u8> Compile(const char* text)
    {
        MEMORY_STREAM stream;
        EXPECT_TRUE(CompileScriptBuffer(_state, text, stream, "=chunk"));
        const u8* data = stream.GetBlock();
        return std::vector<u8>(data, data + stream.GetSize());
    }

    // The library's own layout: 8-byte sizes and double numbers.
    std::vector<u8> CompileNative(const char* text)
    {
        std::vector<u8> chunk;
        EXPECT_EQ(luaL_loadbuffer(_state, text, std::strlen(text), "=chunk"), 0);
        lua_dump(_state, AppendPiece, &chunk);
        lua_pop(_state, 1);
        return chunk;
    }

    static int AppendPiece(lua_State*, const void* piece, size_t size, void* context)
    {
        auto* chunk = static_cast<std::vector<u8>*>(context);
        chunk->insert(chunk->end(), static_cast<const u8*>(piece), static_cast<const u8*>(piece) + size);
        return 0;
    }

    TESTING::VM_SCOPE _vm;
    VM_SERVICE* _service = _vm.GetService();
    lua_State* _state = _vm.GetState();
};

// Wraps a state's allocator for a scope: records the largest block asked for and refuses any
// block above the limit, so a test sees a huge request without making it.
class ALLOCATION_WATCH
{
public:
    static constexpr size_t LIMIT = 1u << 20;

    explicit ALLOCATION_WATCH(lua_State* state) : _state(state)
    {
        _inner = lua_getallocf(state, &_innerData);
        lua_setallocf(state, Allocate, this);
    }
    ~ALLOCATION_WATCH() { lua_setallocf(_state, _inner, _innerData); }
    ALLOCATION_WATCH(const ALLOCATION_WATCH&) = delete;
    ALLOCATION_WATCH& operator=(const ALLOCATION_WATCH&) = delete;

    size_t Largest() const { return _largest; }

private:
    static void* Allocate(void* context, void* pointer, size_t oldSize, size_t newSize)
    {
        auto& watch = *static_cast<ALLOCATION_WATCH*>(context);
        if (newSize > oldSize && newSize > watch._largest)
            watch._largest = newSize;
        if (newSize > LIMIT)
            return nullptr;
        return watch._inner(watch._innerData, pointer, oldSize, newSize);
    }

    lua_State* _state;
    lua_Alloc _inner = nullptr;
    void* _innerData = nullptr;
    size_t _largest = 0;
};

// Runs a chunk that must be refused: a compilation error naming the chunk, no value left on the
// stack and no block above the watch's limit asked for.
void ExpectRefused(lua_State* state, const std::vector<u8>& bytes, size_t length, const char* what)
{
    ALLOCATION_WATCH watch(state);
    SCRIPT_CALL call(state);
    STRING error;
    EXPECT_EQ(call.RunBuffer(reinterpret_cast<const char*>(bytes.data()), static_cast<i32>(length), &error),
              LUA_ERRSYNTAX)
        << what << " at " << length;
    EXPECT_EQ(std::strncmp(error.GetData(), "Lua compilation error!", 22), 0) << what << " at " << length;
    EXPECT_NE(std::strstr(error.GetData(), "[string \"Buffer\"]: "), nullptr) << error.GetData();
    EXPECT_LE(watch.Largest(), ALLOCATION_WATCH::LIMIT) << what << " at " << length;
    EXPECT_EQ(lua_gettop(state), 0) << what << " at " << length;
}

void WriteLittleEndian(std::vector<u8>& bytes, size_t offset, u64 value, u32 size)
{
    for (u32 i = 0; i < size; ++i)
        bytes[offset + i] = static_cast<u8>(value >> (8 * i));
}

const char* const SOURCE = "function f(a) local t = {a, 'text', true} return a * 0.1 end value = f(3) + 2^20";

TEST_F(ScriptChunkFormatTest, StoredChunkHasFourByteFieldsAndRuns)
{
    const std::vector<u8> chunk = Compile(SOURCE);
    ASSERT_GE(chunk.size(), 12u);
    EXPECT_EQ(std::memcmp(chunk.data(), "\x1bLua\x51\x00", 6), 0);
    EXPECT_EQ(chunk[6], 1); // little-endian when the thread does not swap
    EXPECT_EQ(chunk[7], 4);
    EXPECT_EQ(chunk[8], 4);
    EXPECT_EQ(chunk[9], 4);
    EXPECT_EQ(chunk[10], 4);
    SCRIPT_CALL call(_state);
    STRING error;
    ASSERT_EQ(
        call.RunBuffer(reinterpret_cast<const char*>(chunk.data()), static_cast<i32>(chunk.size()), &error),
        0)
        << error.GetData();
    // 0.1 went through a 32-bit float.
    EXPECT_EQ(call.EvaluateFloat("value"), static_cast<float>(3.0 * static_cast<double>(0.1f) + 1048576.0));
}

TEST_F(ScriptChunkFormatTest, SwappingThreadWritesTheOtherOrder)
{
    ENDIAN::SetSwapping(1);
    const std::vector<u8> chunk = Compile(SOURCE);
    ENDIAN::SetSwapping(0);
    ASSERT_GE(chunk.size(), 12u);
    EXPECT_EQ(chunk[6], 0);
    SCRIPT_CALL call(_state);
    ASSERT_EQ(call.RunBuffer(reinterpret_cast<const char*>(chunk.data()), static_cast<i32>(chunk.size())), 0);
    EXPECT_GT(call.EvaluateFloat("value"), 1048576.0f);
    LUA_CHUNK_LAYOUT layout;
    ASSERT_TRUE(ReadChunkLayout(chunk.data(), static_cast<u32>(chunk.size()), layout));
    EXPECT_EQ(layout._littleEndian, 0);
}

TEST_F(ScriptChunkFormatTest, CorruptHeadersAndCountsAreRefused)
{
    const std::vector<u8> chunk = Compile(SOURCE);
    struct CASE
    {
        size_t _offset;
        u8 _value;
    };
    // Version, byte order, int size, number size, integral flag, the source length, the code count.
    const CASE cases[] = {{4, 0x52}, {6, 7}, {7, 3}, {10, 2}, {11, 1}, {12, 0xFF}, {15, 0x7F}, {38, 0x7F}};
    for (const CASE& item : cases)
    {
        std::vector<u8> bad = chunk;
        bad[item._offset] = item._value;
        BYTE_BUFFER out(256);
        EXPECT_FALSE(ConvertChunk(bad.data(), static_cast<u32>(bad.size()), NativeChunkLayout(), out))
            << item._offset;
        SCRIPT_CALL call(_state);
        EXPECT_NE(call.RunBuffer(reinterpret_cast<const char*>(bad.data()), static_cast<i32>(bad.size())), 0)
            << item._offset;
    }
    EXPECT_EQ(lua_gettop(_state), 0);
}
TEST_F(ScriptChunkFormatTest, NativeLayoutChunkIsCheckedAndRuns)
{
    const std::vector<u8> chunk = CompileNative(SOURCE);
    LUA_CHUNK_LAYOUT layout;
    ASSERT_TRUE(ReadChunkLayout(chunk.data(), static_cast<u32>(chunk.size()), layout));
    EXPECT_EQ(layout._sizeSize, sizeof(size_t));
    EXPECT_EQ(layout._numberSize, sizeof(double));
    SCRIPT_CALL call(_state);
    ASSERT_EQ(call.RunBuffer(reinterpret_cast<const char*>(chunk.data()), static_cast<i32>(chunk.size())), 0);
    // Doubles stay doubles through a same-layout conversion.
    EXPECT_EQ(call.EvaluateFloat("value"), static_cast<float>(3 * 0.1 + 1048576.0));
    // Compiling a native chunk stores it in the four-byte layout.
    MEMORY_STREAM stream;
    const STRING text(reinterpret_cast<const char*>(chunk.data()), static_cast<i32>(chunk.size()));
    ASSERT_TRUE(CompileScriptBuffer(_state, text, stream, "=chunk"));
    ASSERT_GE(stream.GetSize(), 12u);
    EXPECT_EQ(stream.GetBlock()[8], 4);
    EXPECT_EQ(lua_gettop(_state), 0);
}

TEST_F(ScriptChunkFormatTest, TruncatedChunksOfBothLayoutsAreRefusedWithoutLargeBlocks)
{
    const std::vector<u8> layouts[] = {Compile(SOURCE), CompileNative(SOURCE)};
    for (const std::vector<u8>& chunk : layouts)
    {
        const char* what = chunk[8] == 4 ? "stored" : "native";
        for (size_t length = 1; length < chunk.size(); ++length)
        {
            BYTE_BUFFER out(256);
            EXPECT_FALSE(ConvertChunk(chunk.data(), static_cast<u32>(length), NativeChunkLayout(), out))
                << what << " at " << length;
            ExpectRefused(_state, chunk, length, what);
        }
    }
}

TEST_F(ScriptChunkFormatTest, SizesClaimingGigabytesAreRefusedWithoutLargeBlocks)
{
    // "=chunk" gives the main function's source "=chunk\0" (7 bytes) after the 12-byte header.
    constexpr size_t SOURCE_LENGTH = 12;
    constexpr size_t STORED_CODE_COUNT = SOURCE_LENGTH + 4 + 7 + 4 + 4 + 4;
    constexpr size_t NATIVE_CODE_COUNT = SOURCE_LENGTH + 8 + 7 + 4 + 4 + 4;
    struct CASE
    {
        const char* _what;
        bool _native;
        size_t _offset;
        u64 _value;
        u32 _size;
    };
    const CASE cases[] = {
        {"native source of 4 GiB", true, SOURCE_LENGTH, 0x100000000ull, 8},
        {"native source of 1 GiB", true, SOURCE_LENGTH, 0x40000000ull, 8},
        {"native source of 2^63", true, SOURCE_LENGTH, 0x8000000000000000ull, 8},
        {"native code count of 2^31 - 1", true, NATIVE_CODE_COUNT, 0x7FFFFFFF, 4},
        {"native negative code count", true, NATIVE_CODE_COUNT, 0xFFFFFFFF, 4},
        {"stored source of 4 GiB - 1", false, SOURCE_LENGTH, 0xFFFFFFFF, 4},
        {"stored code count of 2^31 - 1", false, STORED_CODE_COUNT, 0x7FFFFFFF, 4},
    };
    for (const CASE& item : cases)
    {
        std::vector<u8> chunk = item._native ? CompileNative(SOURCE) : Compile(SOURCE);
        WriteLittleEndian(chunk, item._offset, item._value, item._size);
        ExpectRefused(_state, chunk, chunk.size(), item._what);
    }

    // With 8-byte ints a code count of 2^62 + 1 times the instruction size wraps to 4, and an
    // empty script's one instruction would then read as a whole chunk.
    {
        LUA_CHUNK_LAYOUT wide = NativeChunkLayout();
        wide._intSize = 8;
        const std::vector<u8> chunk = Compile("");
        BYTE_BUFFER converted(256);
        ASSERT_TRUE(ConvertChunk(chunk.data(), static_cast<u32>(chunk.size()), wide, converted));
        std::vector<u8> bad(converted.GetData(), converted.GetData() + converted.GetLength());
        BYTE_BUFFER out(256);
        ASSERT_TRUE(ConvertChunk(bad.data(), static_cast<u32>(bad.size()), NativeChunkLayout(), out));
        constexpr size_t WIDE_CODE_COUNT = SOURCE_LENGTH + 8 + 7 + 8 + 8 + 4;
        WriteLittleEndian(bad, WIDE_CODE_COUNT, 0x4000000000000001ull, 8);
        BYTE_BUFFER refused(256);
        EXPECT_FALSE(ConvertChunk(bad.data(), static_cast<u32>(bad.size()), NativeChunkLayout(), refused));
        ExpectRefused(_state, bad, bad.size(), "wrapping code count");
    }

    // A bare native header and a 4 GiB string length, padded to 36 bytes.
    std::vector<u8> tiny = {0x1B, 'L', 'u', 'a', 0x51, 0, 1, 4, 8, 4, 8, 0};
    tiny.resize(36, 0);
    WriteLittleEndian(tiny, SOURCE_LENGTH, 0x100000000ull, 8);
    ExpectRefused(_state, tiny, tiny.size(), "36-byte native chunk");
    // The scripts' own loader refuses it the same way.
    {
        ALLOCATION_WATCH watch(_state);
        lua_getglobal(_state, "loadstring");
        lua_pushlstring(_state, reinterpret_cast<const char*>(tiny.data()), tiny.size());
        ASSERT_EQ(lua_pcall(_state, 1, 2, 0), 0);
        EXPECT_TRUE(lua_isnil(_state, -2));
        EXPECT_NE(std::strstr(lua_tostring(_state, -1), "precompiled chunk"), nullptr)
            << lua_tostring(_state, -1);
        lua_settop(_state, 0);
        EXPECT_LE(watch.Largest(), ALLOCATION_WATCH::LIMIT);
    }
}

// Loading checks sizes and counts; what passes them is the library's to verify and run. A run may
// still ask for a large block as any script may (a table constructor's stated batch), which the
// watch refuses as MEM refuses what it cannot give.
TEST_F(ScriptChunkFormatTest, EveryCorruptByteOfBothLayoutsLoadsWithoutLargeBlocks)
{
    const std::vector<u8> layouts[] = {Compile(SOURCE), CompileNative(SOURCE)};
    const u8 values[] = {0x00, 0x01, 0x7F, 0x80, 0xFF};
    for (const std::vector<u8>& chunk : layouts)
        for (size_t offset = 0; offset < chunk.size(); ++offset)
            for (const u8 value : values)
            {
                std::vector<u8> bad = chunk;
                bad[offset] = value;
                ALLOCATION_WATCH watch(_state);
                const int status =
                    LoadScriptBuffer(_state, reinterpret_cast<const char*>(bad.data()), bad.size(), "Buffer");
                EXPECT_LE(watch.Largest(), ALLOCATION_WATCH::LIMIT) << offset << " = " << int(value);
                EXPECT_EQ(lua_gettop(_state), 1) << offset << " = " << int(value);
                if (status == 0)
                    lua_pcall(_state, 0, 0, 0);
                lua_settop(_state, 0);
            }
}
TEST_F(ScriptChunkFormatTest, CursorWalksFunctionBlocksInStoredOrder)
{
    const std::vector<u8> chunk =
        CompileNative("local s = 'x' local function g(a, ...) return a + 1.5 end return s, g, true");
    LUA_CHUNK_CURSOR cursor;
    ASSERT_TRUE(cursor.Open(chunk.data(), static_cast<u32>(chunk.size())));
    LUA_FUNCTION_HEAD head;
    const u8* code = nullptr;
    u32 codeCount = 0;
    ASSERT_TRUE(cursor.FunctionStart(head, code, codeCount));
    EXPECT_GT(codeCount, 0u);
    EXPECT_EQ(head._varargFlags & 2, 2); // the main chunk takes varargs
    u32 count = 0;
    ASSERT_TRUE(cursor.Count(count));
    std::vector<LUA_CHUNK_CONSTANT> constants(count);
    for (LUA_CHUNK_CONSTANT& constant : constants)
        ASSERT_TRUE(cursor.Constant(constant));
    ASSERT_EQ(constants.size(), 1u);
    EXPECT_EQ(constants[0]._type, 4);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(constants[0]._text), constants[0]._length), "x");
    ASSERT_TRUE(cursor.Count(count));
    ASSERT_EQ(count, 1u);
    ASSERT_TRUE(cursor.FunctionStart(head, code, codeCount));
    EXPECT_EQ(head._parameterCount, 1);
    ASSERT_TRUE(cursor.Count(count));
    ASSERT_EQ(count, 1u);
    LUA_CHUNK_CONSTANT constant;
    ASSERT_TRUE(cursor.Constant(constant));
    EXPECT_TRUE(constant._type == 3 && constant._number == 1.5);
    ASSERT_TRUE(cursor.Count(count));
    EXPECT_EQ(count, 0u);
    ASSERT_TRUE(cursor.FunctionEnd());
    EXPECT_FALSE(cursor.AtEnd());
    ASSERT_TRUE(cursor.FunctionEnd());
    EXPECT_TRUE(cursor.AtEnd());

    // Every truncation fails somewhere along the walk.
    for (u32 length = 0; length + 1 < chunk.size(); length += 7)
    {
        LUA_CHUNK_CURSOR cut;
        bool walked =
            cut.Open(chunk.data(), length) && cut.FunctionStart(head, code, codeCount) && cut.Count(count);
        for (u32 i = 0; walked && i < count; ++i)
            walked = cut.Constant(constant);
        walked = walked && cut.Count(count) && cut.FunctionStart(head, code, codeCount) && cut.Count(count);
        for (u32 i = 0; walked && i < count; ++i)
            walked = cut.Constant(constant);
        walked = walked && cut.Count(count) && cut.FunctionEnd() && cut.FunctionEnd() && cut.AtEnd();
        EXPECT_FALSE(walked) << length;
    }
}

// LOADK 0 0; RETURN 0 2; RETURN 0 1, in the library's instruction encoding.
const u32 RETURN_CONSTANT_CODE[] = {0x00000001u, 0x0100001Eu, 0x0080001Eu};

void AppendReturnConstant(BYTE_BUFFER& chunk, const LUA_CHUNK_CONSTANT& constant, bool emptyString)
{
    const LUA_CHUNK_LAYOUT layout = NativeChunkLayout();
    const LUA_FUNCTION_HEAD head{0, 0, 2, 2};
    AppendChunkHeader(chunk, layout);
    AppendFunctionStart(chunk, layout, head, reinterpret_cast<const u8*>(RETURN_CONSTANT_CODE), 3);
    AppendChunkCount(chunk, layout, 1);
    if (emptyString)
    {
        // A string constant of size 0: the library's absent string, which no constant may be.
        const u8 absent[9] = {4};
        chunk.Append(absent, sizeof(absent));
    }
    else
        AppendChunkConstant(chunk, layout, constant);
    AppendChunkCount(chunk, layout, 0);
    AppendFunctionEnd(chunk, layout, head);
}

TEST_F(ScriptChunkFormatTest, ChunksBuiltFromPartsLoadThroughTheCheckedPath)
{
    LUA_CHUNK_CONSTANT constant;
    constant._type = 3;
    constant._number = 5.0;
    BYTE_BUFFER chunk(256);
    AppendReturnConstant(chunk, constant, false);
    ASSERT_EQ(
        LoadScriptBuffer(_state, reinterpret_cast<const char*>(chunk.GetData()), chunk.GetLength(), "=built"),
        0)
        << lua_tostring(_state, -1);
    ASSERT_EQ(lua_pcall(_state, 0, 1, 0), 0);
    EXPECT_EQ(lua_tonumber(_state, -1), 5.0);
    lua_settop(_state, 0);

    BYTE_BUFFER absent(256);
    AppendReturnConstant(absent, constant, true);
    EXPECT_NE(LoadScriptBuffer(_state, reinterpret_cast<const char*>(absent.GetData()), absent.GetLength(),
                               "=built"),
              0);
    lua_settop(_state, 0);
}
} // namespace
} // namespace KMT

// Tests of the stored form of precompiled chunks: the header, float numbers, both byte orders,
// and truncated or corrupt chunks refused without a crash.
#include "script/script_chunk_format.h"

#include "script/script_call.h"
#include "script/vm_service.h"

#include "object_model/kernel_class_bank.h"

#include "kernel/io/memory_stream.h"

#include "core/byte_buffer.h"
#include "core/endian.h"

#include <gtest/gtest.h>
#include <lua5.1/lua.hpp>

#include <cstring>
#include <vector>

namespace KMT
{
namespace
{
class ScriptChunkFormatTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KERNEL_CLASS_MODULE::Create();
        _service = VM_SERVICE::Create();
        _state = _service->GetState(0);
    }
    void TearDown() override
    {
        ENDIAN::SetSwapping(0);
        VM_SERVICE::Destroy();
    }

    std::vector<u8> Compile(const char* text)
    {
        MEMORY_STREAM stream;
        EXPECT_TRUE(CompileScriptBuffer(_state, text, stream, "=chunk"));
        const u8* data = stream.GetBlock();
        return std::vector<u8>(data, data + stream.GetSize());
    }

    VM_SERVICE* _service = nullptr;
    lua_State* _state = nullptr;
};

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

TEST_F(ScriptChunkFormatTest, TruncatedChunksAreRefused)
{
    const std::vector<u8> chunk = Compile(SOURCE);
    for (size_t length = 1; length < chunk.size(); ++length)
    {
        BYTE_BUFFER out(256);
        EXPECT_FALSE(ConvertChunk(chunk.data(), static_cast<u32>(length), NativeChunkLayout(), out))
            << length;
        SCRIPT_CALL call(_state);
        EXPECT_NE(call.RunBuffer(reinterpret_cast<const char*>(chunk.data()), static_cast<i32>(length)), 0)
            << length;
        EXPECT_EQ(lua_gettop(_state), 0);
    }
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
} // namespace
} // namespace KMT

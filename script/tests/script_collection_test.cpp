// Tests of SCRIPT_COLLECTION: its class, the "SBCHK" readers (both versions, truncated and
// oversized input), running an entry's chunk and finding an entry's objects.
#include "script/script_collection.h"

#include "script/script_call.h"

#include "object_model/class_declaration.h"
#include "object_model/class_registry.h"
#include "object_model/com_class_descriptor.h"
#include "testing/vm_scope.h"

#include "core/chunk_stream.h"

#include <gtest/gtest.h>
#include <lua5.1/lua.hpp>

#include <cstring>
#include <string>
#include <vector>

namespace KMT
{
namespace
{
// Stored words, little-endian as the stream reads them here.
class CHUNK_BYTES
{
public:
    CHUNK_BYTES& U32(u32 value) { return Raw(&value, 4); }
    CHUNK_BYTES& U64(u64 value) { return Raw(&value, 8); }
    CHUNK_BYTES& Code(const std::string& text)
    {
        U32(static_cast<u32>(text.size()));
        return Raw(text.data(), static_cast<u32>(text.size()));
    }
    CHUNK_BYTES& Raw(const void* bytes, u32 n)
    {
        const u8* p = static_cast<const u8*>(bytes);
        _bytes.insert(_bytes.end(), p, p + n);
        return *this;
    }
    std::vector<u8> _bytes;
};

constexpr u64 KEY_SET = 0x1111222233334444ull;
constexpr u64 KEY_BROKEN = 7;
constexpr u64 KEY_OBJECTS = 8;

// Three entries: one setting a global, one that does not compile, one with two objects (the
// second an embedded collection with no chunks).
CHUNK_BYTES VersionOneBytes()
{
    CHUNK_BYTES bytes;
    bytes.U32(3);
    bytes.U64(KEY_SET).Code("ranCount = (ranCount or 0) + 1").U32(0);
    bytes.U64(KEY_BROKEN).Code("this is not lua").U32(0);
    bytes.U64(KEY_OBJECTS).Code("").U32(2);
    bytes.U64(50).U32(0);
    bytes.U64(60).U32(CLASS_SCRIPT_COLLECTION).U32(0);
    return bytes;
}

class ScriptCollectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        _handle.CreateNamed(CLASS_SCRIPT_COLLECTION, "collection");
        ASSERT_FALSE(_handle.IsEmpty());
        _collection = ComCast<SCRIPT_COLLECTION>(_handle.GetObject());
        ASSERT_NE(_collection, nullptr);
    }
    void TearDown() override { _handle.Release(); }

    bool Read(const CHUNK_BYTES& bytes, u32 version, u32 length)
    {
        CHUNK_STREAM stream(bytes._bytes.data(), length);
        return version == 0 ? SCRIPT_COLLECTION::ReadChunk0(stream, _collection)
                            : SCRIPT_COLLECTION::ReadChunk1(stream, _collection);
    }
    bool Read(const CHUNK_BYTES& bytes, u32 version)
    {
        return Read(bytes, version, static_cast<u32>(bytes._bytes.size()));
    }

    TESTING::VM_SCOPE _vm{TESTING::VM_SCOPE::SERVICES::OBJECT_MODEL};
    COM_HANDLE _handle;
    SCRIPT_COLLECTION* _collection = nullptr;
};

TEST_F(ScriptCollectionTest, ClassIsAnInstantiableCommunicatorWithBothReaders)
{
    const COM_CLASS_DESCRIPTOR* d = MODULE_ABC::Get()->GetClassDescriptor(CLASS_SCRIPT_COLLECTION);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->GetName(), "SCRIPT_COLLECTION");
    EXPECT_TRUE(d->IsA(CLASS_COMMUNICATOR));
    EXPECT_GE(d->GetInstanceSize(), static_cast<i32>(sizeof(SCRIPT_COLLECTION)));
    u32 readers = 0;
    for (const COM_CHUNK_HANDLER* handler : d->GetChunkReaders())
        if (handler->_reader == SCRIPT_COLLECTION::ReadChunk0 ||
            handler->_reader == SCRIPT_COLLECTION::ReadChunk1)
            ++readers;
    EXPECT_EQ(readers, 2u);
    BindScriptCollectionClass(); // repeatable: nothing added
    EXPECT_EQ(d->GetChunkReaders().GetCount(), readers);
    EXPECT_TRUE(_collection->GetEntries().IsEmpty());
}

TEST_F(ScriptCollectionTest, RunScriptRunsTheKeysChunkAndRestoresTheStack)
{
    ASSERT_TRUE(Read(VersionOneBytes(), 1));
    lua_State* state = _vm.GetState();
    const int top = lua_gettop(state);
    EXPECT_TRUE(_collection->RunScript(KEY_SET, "=collection"));
    EXPECT_TRUE(_collection->RunScript(KEY_SET, "=collection"));
    EXPECT_EQ(TESTING::GlobalText(state, "ranCount"), "2");
    // A chunk that does not compile is reported and not run; the key was still found.
    EXPECT_TRUE(_collection->RunScript(KEY_BROKEN, "=broken"));
    EXPECT_TRUE(_collection->RunScript(KEY_OBJECTS, "=empty"));
    EXPECT_FALSE(_collection->RunScript(99, "=absent"));
    EXPECT_EQ(lua_gettop(state), top);
    EXPECT_EQ(TESTING::GlobalText(state, "ranCount"), "2");
}

TEST_F(ScriptCollectionTest, FindObjectAnswersTheEntrysObjectOrTheEmptyHandle)
{
    ASSERT_TRUE(Read(VersionOneBytes(), 1));
    const COM_HANDLE& found = _collection->FindObject(KEY_OBJECTS, 60);
    ASSERT_FALSE(found.IsEmpty());
    EXPECT_TRUE(found.IsOfClass(CLASS_SCRIPT_COLLECTION));
    const COM_HANDLE& none = _collection->FindObject(KEY_OBJECTS, 50); // stored as "no object"
    EXPECT_TRUE(none.IsEmpty());
    const COM_HANDLE& absentId = _collection->FindObject(KEY_OBJECTS, 61);
    const COM_HANDLE& absentKey = _collection->FindObject(12345, 60);
    EXPECT_TRUE(absentId.IsEmpty());
    EXPECT_EQ(&absentId, &absentKey); // the one shared empty handle
}

TEST_F(ScriptCollectionTest, VersionZeroReadsCodeOnlyAndLeavesObjectArraysEmpty)
{
    ASSERT_TRUE(Read(VersionOneBytes(), 1));
    CHUNK_BYTES bytes;
    bytes.U32(3).U64(1).Code("a = 1").U64(2).Code("").U64(KEY_OBJECTS).Code("b = 2");
    ASSERT_TRUE(Read(bytes, 0));
    ARRAY<SCRIPT_ENTRY>& entries = _collection->GetEntries();
    ASSERT_EQ(entries.GetCount(), 3u);
    EXPECT_EQ(entries[0]._key, 1u);
    ASSERT_EQ(entries[0].GetCodeSize(), 5u);
    EXPECT_EQ(std::memcmp(entries[0].GetCode(), "a = 1", 5), 0);
    EXPECT_EQ(entries[1].GetCodeSize(), 0u);
    for (const SCRIPT_ENTRY& entry : entries)
        EXPECT_TRUE(entry._objects.IsEmpty());
    EXPECT_TRUE(_collection->FindObject(KEY_OBJECTS, 60).IsEmpty());
}

TEST_F(ScriptCollectionTest, TruncatedOrOversizedDataFailWithoutCrashing)
{
    const CHUNK_BYTES full = VersionOneBytes();
    for (u32 length = 0; length < full._bytes.size(); ++length)
        EXPECT_FALSE(Read(full, 1, length)) << length;
    struct CASE
    {
        const char* _name;
        CHUNK_BYTES _bytes;
        u32 _version;
    };
    CASE cases[] = {
        {"entry count past the data", CHUNK_BYTES().U32(0x10000000), 0},
        {"code size past the data", CHUNK_BYTES().U32(1).U64(1).U32(0xFFFFFFF0u).U32(0), 0},
        {"object count past the data", CHUNK_BYTES().U32(1).U64(1).Code("x").U32(0x7FFFFFFF), 1},
        {"object of an unknown class", CHUNK_BYTES().U32(1).U64(1).Code("x").U32(1).U64(1).U32(66999).U32(0),
         1},
    };
    for (const CASE& test : cases)
        EXPECT_FALSE(Read(test._bytes, test._version)) << test._name;
}

TEST_F(ScriptCollectionTest, CopyingAnEntryKeepsKeyAndCodeButNoObjects)
{
    ASSERT_TRUE(Read(VersionOneBytes(), 1));
    const SCRIPT_ENTRY& source = _collection->GetEntries()[2];
    ASSERT_EQ(source._objects.GetCount(), 2u);
    SCRIPT_ENTRY copy(source);
    EXPECT_EQ(copy._key, KEY_OBJECTS);
    EXPECT_TRUE(copy._objects.IsEmpty());
    SCRIPT_ENTRY assigned;
    assigned = _collection->GetEntries()[0];
    EXPECT_EQ(assigned._key, KEY_SET);
    ASSERT_EQ(assigned.GetCodeSize(), _collection->GetEntries()[0].GetCodeSize());
    EXPECT_EQ(std::memcmp(assigned.GetCode(), _collection->GetEntries()[0].GetCode(), assigned.GetCodeSize()),
              0);
}
} // namespace
} // namespace KMT

// The stored forms of whole stores (tree, byte buffer, chunk block) and the copies between stores.
#include "GameEngine/Sources/Variables/game_object_value.h"
#include "GameEngine/Sources/Variables/variable_store.h"
#include "GameEngine/Sources/Variables/variable_value.h"

#include "tools/stored_communicators.h"
#include "tools/stored_variables.h"

#include "core/byte_buffer.h"
#include "core/chunk_stream.h"
#include "core/hash.h"
#include "kernel/io/memory_stream.h"
#include "kernel/io/property_tree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace KMT
{
namespace
{
u32 FormsCrc(const char* text)
{
    return StringCrc32(STRING(text));
}

template <typename T> T& StoreValueOf(VARIABLE_STORE& store, const char* name)
{
    VARIABLE_ENTRY* entry = store.FindVariableByCrc(FormsCrc(name));
    EXPECT_NE(entry, nullptr) << name;
    return *static_cast<T*>(entry->GetValue());
}

struct FORMS_TREE
{
    FORMS_TREE() : _tree(PROPERTY_TREE::FLAG_KEEP_NAMES), _root(_tree.AddTopObject("Root")) {}
    PROPERTY_TREE _tree;
    PROPERTY_NODE _root;
};

// A store with one local variable of each kind that has a value form, each given a value, and
// a registered float bound to the owner's field.
struct FILLED_STORE
{
    FILLED_STORE()
    {
        _store.RegisterVariableNoText("Field", VT_FLOAT, &_field);
        StoreValueOf<u8>(Local("Flag", VT_BOOL), "Flag") = 1;
        StoreValueOf<i32>(Local("Count", VT_INT), "Count") = -7;
        float* pair = &StoreValueOf<float>(Local("Pair", VT_VECTOR_2), "Pair");
        pair[0] = 1.0f;
        pair[1] = 2.0f;
        StoreValueOf<u32>(Local("Hash", VT_CRC), "Hash") = 0xDEADBEEFu;
        StoreValueOf<float>(Local("Speed", VT_FLOAT), "Speed") = 3.5f;
        StoreValueOf<STRING>(Local("Text", VT_STRING), "Text") = "hello";
        float* position = &StoreValueOf<float>(Local("Position", VT_VECTOR_4), "Position");
        position[0] = 4.0f;
        position[1] = 5.0f;
        position[2] = 6.0f;
        Local("Target", VT_GAME_OBJECT);
        SetGameObjectValueId(_store.FindVariableByCrc(FormsCrc("Target"))->GetValue(), {9, 10});
    }
    VARIABLE_STORE& Local(const char* name, u8 type)
    {
        EXPECT_NE(_store.GetOrCreateLocalVariable(STRING(name), type, true), nullptr);
        return _store;
    }
    float _field = 0.25f;
    VARIABLE_STORE _store;
};

// The same variables with their values in both stores.
void ExpectSameVariables(VARIABLE_STORE& a, VARIABLE_STORE& b)
{
    EXPECT_EQ(a.GetCount(), b.GetCount());
    for (VARIABLE_ENTRY* entry = a.GetFirst(); entry != nullptr; entry = entry->_next)
    {
        SCOPED_TRACE(entry->GetName());
        VARIABLE_ENTRY* other = b.FindVariableByCrc(entry->GetNameCrc());
        ASSERT_NE(other, nullptr);
        EXPECT_EQ(other->GetType(), entry->GetType());
        EXPECT_EQ(other->GetLocal() != nullptr, entry->GetLocal() != nullptr);
        VARIABLE_VALUE x, y;
        x.Assign(*entry);
        y.Assign(*other);
        EXPECT_TRUE(x.Equals(y));
    }
}

// ---------------------------------------------------------------------------------------------
// Round trips of the three forms.

TEST(VariableStoreForms, TreeFormRoundTrips)
{
    FILLED_STORE from;
    FORMS_TREE tree;
    EXPECT_TRUE(from._store.SaveLocalVariables(tree._root));
    EXPECT_EQ(tree._root.Find("Variables").ChildCount(), from._store.GetCount());
    float field = 0.0f;
    VARIABLE_STORE to;
    to.RegisterVariableNoText("Field", VT_FLOAT, &field);
    EXPECT_TRUE(to.LoadLocalVariables(tree._root));
    ExpectSameVariables(from._store, to);
    EXPECT_EQ(field, 0.25f);
}

TEST(VariableStoreForms, ByteBufferFormRoundTrips)
{
    FILLED_STORE from;
    BYTE_BUFFER buffer(256);
    from._store.SaveToBuffer(buffer);
    u32 count = 0;
    std::memcpy(&count, buffer.GetData(), 4);
    EXPECT_EQ(count, from._store.GetCount());
    float field = 0.0f;
    VARIABLE_STORE to;
    to.RegisterVariableNoText("Field", VT_FLOAT, &field);
    MEMORY_STREAM stream(buffer.GetData(), buffer.GetLength());
    EXPECT_TRUE(to.LoadFromStream(stream));
    EXPECT_EQ(stream.GetPosition(), buffer.GetLength());
    ExpectSameVariables(from._store, to);
}

TEST(VariableStoreForms, ChunkBlockCreatesLocalsAndSetsValues)
{
    STORED_CHUNK_VALUE count;
    count._type = VT_INT;
    count._word = 12;
    STORED_CHUNK_VALUE position;
    position._type = VT_VECTOR_4;
    position._floats[0] = 1.0f;
    position._floats[1] = 2.0f;
    position._floats[2] = 3.0f;
    STORED_CHUNK_VALUE field;
    field._type = VT_FLOAT;
    field._floats[0] = 8.0f;
    STORED_CHUNK_VALUE wrongType = field;
    STORED_CHUNK_VALUE text;
    text._type = VT_STRING;
    text._text = "on";
    const std::vector<u8> block =
        BuildVariableChunkBlock({{VT_INT, "Count"}, {VT_VECTOR_4, "Position"}, {VT_STRING, "Text"}},
                                {{FormsCrc("Count"), count},
                                 {FormsCrc("Position"), position},
                                 {FormsCrc("Field"), field},
                                 {FormsCrc("Text"), wrongType},
                                 {FormsCrc("Missing"), text}});
    float fieldValue = 0.0f;
    VARIABLE_STORE store;
    store.RegisterVariableNoText("Field", VT_FLOAT, &fieldValue);
    store.GetOrCreateLocalVariable(STRING("Old"), VT_BOOL, true);
    CHUNK_STREAM stream(block.data(), static_cast<u32>(block.size()));
    EXPECT_TRUE(store.LoadFromChunkStream(stream));
    EXPECT_EQ(stream.GetPosition(), block.size());
    EXPECT_EQ(store.FindVariableByCrc(FormsCrc("Old")), nullptr);
    EXPECT_EQ(StoreValueOf<i32>(store, "Count"), 12);
    const float* xyzw = &StoreValueOf<float>(store, "Position");
    EXPECT_EQ(xyzw[2], 3.0f);
    EXPECT_EQ(xyzw[3], 0.0f);
    EXPECT_EQ(fieldValue, 8.0f);
    EXPECT_TRUE(StoreValueOf<STRING>(store, "Text").IsEmpty());
    EXPECT_EQ(store.GetLocalVariables()->GetCount(), 3u);
}

// ---------------------------------------------------------------------------------------------
// The edge cases.

TEST(VariableStoreForms, LocalIntAndRegisteredFloatSaveTwoObjectsAndLoadIntoAFreshStore)
{
    float speed = 1.5f;
    VARIABLE_STORE from;
    from.RegisterVariable("Speed", STRING("Fast"), VT_FLOAT, &speed);
    *static_cast<i32*>(from.GetOrCreateLocalVariable(STRING("Count"), VT_INT, true)->GetValue()) = 4;
    FORMS_TREE tree;
    ASSERT_TRUE(from.SaveLocalVariables(tree._root));
    const PROPERTY_NODE array = tree._root.Find("Variables");
    EXPECT_EQ(array.ChildCount(), 2u);
    const char* label = nullptr;
    u32 length = 0;
    // The unlabelled local is saved with its name as label.
    ASSERT_TRUE(array.FirstChild().NextSibling().ReadString("Label", label, length));
    EXPECT_EQ(std::string(label, length), "Count");

    float loadedSpeed = 0.0f;
    VARIABLE_STORE to;
    to.RegisterVariableNoText("Speed", VT_FLOAT, &loadedSpeed);
    EXPECT_TRUE(to.LoadLocalVariables(tree._root));
    EXPECT_EQ(loadedSpeed, 1.5f);
    EXPECT_EQ(StoreValueOf<i32>(to, "Count"), 4);
    EXPECT_STREQ(to.FindVariableByCrc(FormsCrc("Speed"))->GetLabel().GetData(), "Fast");
    EXPECT_STREQ(to.FindVariableByCrc(FormsCrc("Count"))->GetLabel().GetData(), "Count");
}

TEST(VariableStoreForms, VariablesWithoutValueFormAreSkippedWholeAndTheSaveReportsIt)
{
    i32 before = 1, after = 2;
    VARIABLE_STORE store;
    store.RegisterVariableNoText("Before", VT_INT, &before);
    store.RegisterVariableNoText("Nothing", VT_NONE, nullptr);
    store.RegisterVariableNoText("After", VT_INT, &after);
    FORMS_TREE tree;
    EXPECT_FALSE(store.SaveLocalVariables(tree._root));
    const PROPERTY_NODE array = tree._root.Find("Variables");
    ASSERT_EQ(array.ChildCount(), 2u);
    for (PROPERTY_NODE object = array.FirstChild(); object.IsValid(); object = object.NextSibling())
        EXPECT_TRUE(object.Find("Value").IsValid());
}

TEST(VariableStoreForms, LoadingTreesTable)
{
    struct CASE
    {
        const char* _name;
        void (*_build)(const PROPERTY_NODE& root);
        i32 _expectedValue;
        const char* _expectedLabel;
    };
    const CASE cases[] = {
        {"no Variables array", [](const PROPERTY_NODE&) {}, 5, ""},
        {"a type that differs keeps the value and takes the label",
         [](const PROPERTY_NODE& root)
         {
             const PROPERTY_NODE object = root.AddArray("Variables").AddArrayObject();
             object.AddI32("Type", VT_FLOAT);
             object.AddI32("ID", static_cast<i32>(FormsCrc("Value")));
             object.AddString("Name", "Value");
             object.AddString("Label", "Renamed");
             object.AddBool("Local", false);
             object.AddFloat("Value", 9.0f);
         },
         5, "Renamed"},
        {"an unknown CRC is skipped",
         [](const PROPERTY_NODE& root)
         {
             const PROPERTY_NODE object = root.AddArray("Variables").AddArrayObject();
             object.AddI32("Type", VT_INT);
             object.AddI32("ID", 1234);
             object.AddString("Name", "Other");
             object.AddString("Label", "Other");
             object.AddBool("Local", false);
             object.AddI32("Value", 9);
         },
         5, ""},
        {"an object lacking a key is skipped",
         [](const PROPERTY_NODE& root)
         {
             const PROPERTY_NODE object = root.AddArray("Variables").AddArrayObject();
             object.AddI32("Type", VT_INT);
             object.AddI32("ID", static_cast<i32>(FormsCrc("Value")));
             object.AddString("Name", "Value");
             object.AddBool("Local", false);
             object.AddI32("Value", 9);
         },
         5, ""},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c._name);
        FORMS_TREE tree;
        c._build(tree._root);
        i32 value = 5;
        VARIABLE_STORE store;
        store.RegisterVariableNoText("Value", VT_INT, &value);
        store.GetOrCreateLocalVariable(STRING("Gone"), VT_INT, true);
        EXPECT_TRUE(store.LoadLocalVariables(tree._root));
        EXPECT_EQ(store.GetLocalVariables(), nullptr);
        EXPECT_EQ(store.GetCount(), 1u);
        EXPECT_EQ(value, c._expectedValue);
        EXPECT_STREQ(store.FindVariableByCrc(FormsCrc("Value"))->GetLabel().GetData(), c._expectedLabel);
    }
}

TEST(VariableStoreForms, ThisCommunicatorAloneIsACountOfZero)
{
    int owner = 0;
    VARIABLE_STORE store;
    VARIABLE_ENTRY* self = store.RegisterVariableNoText("ThisCommunicator", VT_COMMUNICATOR, &owner);
    self->_flags |= VARIABLE_ENTRY::FLAG_THIS_COMMUNICATOR;
    BYTE_BUFFER buffer(64);
    store.SaveToBuffer(buffer);
    ASSERT_EQ(buffer.GetLength(), 4u);
    u32 count = 1;
    std::memcpy(&count, buffer.GetData(), 4);
    EXPECT_EQ(count, 0u);
}

TEST(VariableStoreForms, ChunkBlockOfAnotherVersionReadsFourBytes)
{
    const std::vector<u8> block = BuildVariableChunkBlock({{VT_INT, "New"}}, {}, 3);
    VARIABLE_STORE store;
    store.GetOrCreateLocalVariable(STRING("Old"), VT_INT, true);
    CHUNK_STREAM stream(block.data(), static_cast<u32>(block.size()));
    EXPECT_FALSE(store.LoadFromChunkStream(stream));
    EXPECT_EQ(stream.GetPosition(), 4u);
    EXPECT_NE(store.FindVariableByCrc(FormsCrc("Old")), nullptr);
    EXPECT_EQ(store.FindVariableByCrc(FormsCrc("New")), nullptr);
}

TEST(VariableStoreForms, CorruptCountsAndLengthsFailBeforeAnythingIsReserved)
{
    struct CASE
    {
        const char* _name;
        std::vector<u8> _bytes;
    };
    std::vector<u8> hugeCount;
    PutLittle32(hugeCount, 0xFFFFFFFFu);
    std::vector<u8> hugeName;
    PutLittle32(hugeName, 1);
    hugeName.push_back(VT_INT);
    PutLittle32(hugeName, FormsCrc("X"));
    PutLittle32(hugeName, 0x7FFFFFFFu);
    for (int i = 0; i < 8; ++i)
        hugeName.push_back(0);
    std::vector<u8> cutValue;
    PutLittle32(cutValue, 1);
    cutValue.push_back(VT_INT);
    PutLittle32(cutValue, FormsCrc("X"));
    PutLittle32(cutValue, 1);
    cutValue.push_back('X');
    cutValue.push_back(1);
    PutLittle32(cutValue, VT_INT);
    cutValue.push_back(1);
    const CASE cases[] = {
        {"a count past the bytes", hugeCount},
        {"a name longer than the stream", hugeName},
        {"a value cut short", cutValue},
        {"no count", {1, 0}},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c._name);
        VARIABLE_STORE store;
        MEMORY_STREAM stream(const_cast<u8*>(c._bytes.data()), static_cast<u32>(c._bytes.size()));
        EXPECT_FALSE(store.LoadFromStream(stream));
    }

    std::vector<u8> chunkLocals;
    PutLittle32(chunkLocals, 4);
    chunkLocals.push_back(1);
    PutLittle32(chunkLocals, 0x10000000u);
    std::vector<u8> chunkValues = BuildVariableChunkBlock({}, {});
    chunkValues.resize(chunkValues.size() - 4);
    PutLittle32(chunkValues, 0xFFFFFFF0u);
    std::vector<u8> chunkName;
    PutLittle32(chunkName, 4);
    chunkName.push_back(1);
    PutLittle32(chunkName, 1);
    PutLittle32(chunkName, VT_INT);
    PutLittle32(chunkName, 0x7FFFFFFFu);
    PutLittle32(chunkName, 0);
    for (const std::vector<u8>& bytes : {chunkLocals, chunkValues, chunkName})
    {
        VARIABLE_STORE store;
        CHUNK_STREAM stream(bytes.data(), static_cast<u32>(bytes.size()));
        EXPECT_FALSE(store.LoadFromChunkStream(stream));
        EXPECT_EQ(store.GetLocalVariables(), nullptr);
    }
}

// ---------------------------------------------------------------------------------------------
// Copies.

TEST(VariableStoreForms, CopyingLocalsKeepsAVariableOfAnotherType)
{
    VARIABLE_STORE from, to;
    *static_cast<i32*>(from.GetOrCreateLocalVariable(STRING("Value"), VT_INT, true)->GetValue()) = 3;
    *static_cast<STRING*>(to.GetOrCreateLocalVariable(STRING("Value"), VT_STRING, true)->GetValue()) = "mine";
    from.CopyLocalVariablesTo(to);
    EXPECT_STREQ(StoreValueOf<STRING>(to, "Value").GetData(), "mine");
}

TEST(VariableStoreForms, CopyVariablesSharesTheStorageOfNonLocalVariables)
{
    float speed = 1.0f;
    VARIABLE_STORE from, to;
    from.RegisterVariable("Speed", STRING("Label"), VT_FLOAT, &speed);
    *static_cast<i32*>(from.GetOrCreateLocalVariable(STRING("Count"), VT_INT, true)->GetValue()) = 6;
    i32 existing = 0;
    to.RegisterVariableNoText("Existing", VT_INT, &existing);
    from.RegisterVariableNoText("Existing", VT_INT, &existing);
    from.CopyVariablesTo(to);
    EXPECT_EQ(to.GetCount(), 3u);
    StoreValueOf<float>(to, "Speed") = 7.0f;
    EXPECT_EQ(speed, 7.0f);
    EXPECT_STREQ(to.FindVariableByCrc(FormsCrc("Speed"))->GetLabel().GetData(), "Label");
    // The local variable is the other store's own copy.
    EXPECT_EQ(StoreValueOf<i32>(to, "Count"), 6);
    StoreValueOf<i32>(to, "Count") = 8;
    EXPECT_EQ(StoreValueOf<i32>(from, "Count"), 6);
}
} // namespace
} // namespace KMT

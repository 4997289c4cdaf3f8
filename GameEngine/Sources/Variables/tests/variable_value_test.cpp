// Values of every kind: held copies, comparison, and the byte, chunk and tree forms of one value.
#include "GameEngine/Sources/Variables/game_object_value.h"
#include "GameEngine/Sources/Variables/variable_entry.h"
#include "GameEngine/Sources/Variables/variable_value.h"

#include "tools/stored_communicators.h"
#include "tools/stored_variables.h"

#include "object_model/com_handle.h"

#include "core/byte_buffer.h"
#include "core/chunk_stream.h"
#include "core/string.h"
#include "kernel/io/memory_stream.h"
#include "kernel/io/property_tree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace KMT
{
namespace
{
// A local variable of the type with a value written through its value pointer.
struct TYPED_LOCAL
{
    explicit TYPED_LOCAL(u8 type)
        : _record(STRING("V"), 1, type), _entry("V", STRING(), type, _record.GetValue())
    {
    }
    LOCAL_VARIABLE _record;
    VARIABLE_ENTRY _entry;
};

// Fills a value of the type with a recognisable content.
void FillSample(u8 type, void* value)
{
    switch (type)
    {
    case VT_BOOL:
        *static_cast<u8*>(value) = 1;
        break;
    case VT_INT:
    case VT_CRC:
    {
        const i32 number = -123456;
        std::memcpy(value, &number, 4);
        break;
    }
    case VT_FLOAT:
        *static_cast<float*>(value) = 2.5f;
        break;
    case VT_VECTOR_2:
    {
        const float v[2] = {1.5f, -2.0f};
        std::memcpy(value, v, sizeof(v));
        break;
    }
    case VT_VECTOR_4:
    {
        const float v[4] = {1.0f, 2.0f, 3.0f, 4.0f};
        std::memcpy(value, v, sizeof(v));
        break;
    }
    case VT_STRING:
        *static_cast<STRING*>(value) = "abc";
        break;
    case VT_GAME_OBJECT:
        SetGameObjectValueId(value, {12, -3});
        break;
    default:
        break;
    }
}

bool SameValue(u8 type, const void* a, const void* b)
{
    VARIABLE_ENTRY ea("A", STRING(), type, const_cast<void*>(a));
    VARIABLE_ENTRY eb("B", STRING(), type, const_cast<void*>(b));
    VARIABLE_VALUE va, vb;
    va.Assign(ea);
    vb.Assign(eb);
    return va.Equals(vb);
}

const u8 ROUND_TRIP_TYPES[] = {VT_BOOL,  VT_INT,    VT_VECTOR_2, VT_CRC,
                               VT_FLOAT, VT_STRING, VT_VECTOR_4, VT_GAME_OBJECT};

// ---------------------------------------------------------------------------------------------
// Byte form.

TEST(VariableValueBytes, EveryKindRoundTrips)
{
    for (u8 type : ROUND_TRIP_TYPES)
    {
        SCOPED_TRACE(type);
        TYPED_LOCAL from(type), to(type);
        FillSample(type, from._entry.GetValue());
        BYTE_BUFFER buffer(64);
        from._entry.WriteValue(buffer);
        MEMORY_STREAM stream(buffer.GetData(), buffer.GetLength());
        bool complete = false;
        EXPECT_TRUE(VARIABLE_ENTRY::ReadValue(&to._entry, stream, &complete));
        EXPECT_TRUE(complete);
        EXPECT_EQ(stream.GetPosition(), buffer.GetLength());
        EXPECT_TRUE(SameValue(type, from._entry.GetValue(), to._entry.GetValue()));
    }
}

TEST(VariableValueBytes, StringIsTypeLengthAndCharacters)
{
    TYPED_LOCAL text(VT_STRING);
    *static_cast<STRING*>(text._entry.GetValue()) = "abc";
    BYTE_BUFFER buffer(64);
    text._entry.WriteValue(buffer);
    const u8 expected[] = {5, 0, 0, 0, 3, 0, 0, 0, 'a', 'b', 'c'};
    ASSERT_EQ(buffer.GetLength(), sizeof(expected));
    EXPECT_EQ(std::memcmp(buffer.GetData(), expected, sizeof(expected)), 0);
}

struct SKIPPED_READ_CASE
{
    const char* _name;
    u32 _storedType;
    std::vector<u8> _payload;
    // The receiving entry's type; VT_NONE + 1 for none.
    u32 _entryType;
    u32 _consumed;
};

TEST(VariableValueBytes, ValuesThatAreNotTakenAreConsumed)
{
    const SKIPPED_READ_CASE cases[] = {
        {"int into a float entry", VT_INT, {1, 2, 3, 4}, VT_FLOAT, 8},
        {"string into no entry", VT_STRING, {2, 0, 0, 0, 'h', 'i'}, VT_NONE + 1, 10},
        {"a type above 9 is the type alone", 42, {9, 9, 9, 9}, VT_INT, 4},
        {"none is the type alone", VT_NONE, {9, 9}, VT_NONE + 1, 4},
        {"game object into an int entry", VT_GAME_OBJECT, std::vector<u8>(16, 7), VT_INT, 20},
    };
    for (const SKIPPED_READ_CASE& c : cases)
    {
        SCOPED_TRACE(c._name);
        std::vector<u8> bytes;
        PutLittle32(bytes, c._storedType);
        for (u8 byte : c._payload)
            bytes.push_back(byte);
        MEMORY_STREAM stream(bytes.data(), static_cast<u32>(bytes.size()));
        TYPED_LOCAL local(static_cast<u8>(c._entryType <= VT_NONE ? c._entryType : VT_INT));
        FillSample(local._entry.GetType(), local._entry.GetValue());
        VARIABLE_VALUE before;
        before.Assign(local._entry);
        bool complete = false;
        EXPECT_FALSE(
            VARIABLE_ENTRY::ReadValue(c._entryType <= VT_NONE ? &local._entry : nullptr, stream, &complete));
        EXPECT_TRUE(complete);
        EXPECT_EQ(stream.GetPosition(), c._consumed);
        VARIABLE_VALUE after;
        after.Assign(local._entry);
        EXPECT_TRUE(after.Equals(before));
    }
}

TEST(VariableValueBytes, CutShortValuesAreReportedAndNothingIsReserved)
{
    const std::vector<u8> cases[] = {
        {5, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 'a'}, // a string claiming 2 GiB
        {1, 0, 0, 0, 1, 2},                        // an int of two bytes
        {7, 0, 0, 0, 0, 0, 0x80, 0x3F},            // a vector of one float
        {5, 0},                                    // half a type
    };
    for (const std::vector<u8>& bytes : cases)
    {
        TYPED_LOCAL text(VT_STRING);
        MEMORY_STREAM stream(const_cast<u8*>(bytes.data()), static_cast<u32>(bytes.size()));
        bool complete = true;
        EXPECT_FALSE(VARIABLE_ENTRY::ReadValue(&text._entry, stream, &complete));
        EXPECT_FALSE(complete);
        EXPECT_TRUE(static_cast<STRING*>(text._entry.GetValue())->IsEmpty());
    }
}

TEST(VariableValueBytes, EmptyReferencesWriteTheirAbsentForm)
{
    TYPED_LOCAL handle(VT_COM_INSTANCE);
    VARIABLE_ENTRY self("ThisCommunicator", STRING(), VT_COMMUNICATOR, nullptr);
    BYTE_BUFFER buffer(64);
    handle._entry.WriteValue(buffer);
    self.WriteValue(buffer);
    const u8 expected[] = {8, 0, 0, 0, 0, 6, 0, 0, 0, 0};
    ASSERT_EQ(buffer.GetLength(), sizeof(expected));
    EXPECT_EQ(std::memcmp(buffer.GetData(), expected, sizeof(expected)), 0);
    MEMORY_STREAM stream(buffer.GetData(), buffer.GetLength());
    EXPECT_TRUE(VARIABLE_ENTRY::ReadValue(&handle._entry, stream));
    EXPECT_TRUE(VARIABLE_ENTRY::ReadValue(&self, stream));
    EXPECT_EQ(self.GetValue(), nullptr);
}

TEST(VariableValueBytes, AVariableWithoutStorageIsWrittenAsNone)
{
    VARIABLE_ENTRY unbacked("Lost", STRING(), VT_INT, nullptr);
    BYTE_BUFFER buffer(64);
    unbacked.WriteValue(buffer);
    const u8 expected[] = {10, 0, 0, 0};
    ASSERT_EQ(buffer.GetLength(), sizeof(expected));
    EXPECT_EQ(std::memcmp(buffer.GetData(), expected, sizeof(expected)), 0);
}

// ---------------------------------------------------------------------------------------------
// Chunk form.

struct CHUNK_VALUE_CASE
{
    const char* _name;
    STORED_CHUNK_VALUE _stored;
    u32 _size;
};

TEST(VariableValueChunks, EveryKindIsReadFromItsChunkForm)
{
    STORED_CHUNK_VALUE boolValue;
    boolValue._type = VT_BOOL;
    boolValue._bool = true;
    STORED_CHUNK_VALUE intValue;
    intValue._type = VT_INT;
    intValue._word = 0xFFFFFF85u;
    STORED_CHUNK_VALUE crcValue = intValue;
    crcValue._type = VT_CRC;
    STORED_CHUNK_VALUE floatValue;
    floatValue._type = VT_FLOAT;
    floatValue._floats[0] = 2.5f;
    STORED_CHUNK_VALUE vector2 = floatValue;
    vector2._type = VT_VECTOR_2;
    vector2._floats[1] = -1.0f;
    STORED_CHUNK_VALUE vector4;
    vector4._type = VT_VECTOR_4;
    vector4._floats[0] = 1.0f;
    vector4._floats[1] = 2.0f;
    vector4._floats[2] = 3.0f;
    STORED_CHUNK_VALUE text;
    text._type = VT_STRING;
    text._text = "abc";
    STORED_CHUNK_VALUE object;
    object._type = VT_GAME_OBJECT;
    object._id = 12;
    object._contextId = -3;
    const CHUNK_VALUE_CASE cases[] = {
        {"bool", boolValue, 5},   {"int", intValue, 8},        {"crc", crcValue, 8},
        {"float", floatValue, 8}, {"vector 2", vector2, 12},   {"vector 4", vector4, 16},
        {"string", text, 11},     {"game object", object, 20},
    };
    for (const CHUNK_VALUE_CASE& c : cases)
    {
        SCOPED_TRACE(c._name);
        std::vector<u8> bytes;
        AppendChunkValue(bytes, c._stored);
        ASSERT_EQ(bytes.size(), c._size);
        TYPED_LOCAL local(static_cast<u8>(c._stored._type));
        if (c._stored._type == VT_VECTOR_4)
            FillSample(VT_VECTOR_4, local._entry.GetValue()); // w = 4 before the read
        CHUNK_STREAM stream(bytes.data(), static_cast<u32>(bytes.size()));
        bool complete = false;
        EXPECT_TRUE(VARIABLE_ENTRY::ReadChunkValue(&local._entry, stream, &complete));
        EXPECT_TRUE(complete);
        EXPECT_EQ(stream.GetPosition(), c._size);
        const void* value = local._entry.GetValue();
        switch (c._stored._type)
        {
        case VT_BOOL:
            EXPECT_EQ(*static_cast<const u8*>(value), 1);
            break;
        case VT_INT:
        case VT_CRC:
            EXPECT_EQ(*static_cast<const i32*>(value), -123);
            break;
        case VT_FLOAT:
            EXPECT_EQ(*static_cast<const float*>(value), 2.5f);
            break;
        case VT_VECTOR_2:
            EXPECT_EQ(static_cast<const float*>(value)[1], -1.0f);
            break;
        case VT_VECTOR_4:
            EXPECT_EQ(static_cast<const float*>(value)[2], 3.0f);
            EXPECT_EQ(static_cast<const float*>(value)[3], 0.0f);
            break;
        case VT_STRING:
            EXPECT_STREQ(static_cast<const STRING*>(value)->GetData(), "abc");
            break;
        case VT_GAME_OBJECT:
            EXPECT_EQ(GetGameObjectValueId(value), (GAME_OBJECT_VALUE_ID{12, -3}));
            break;
        default:
            break;
        }
    }
}

TEST(VariableValueChunks, CommunicatorsNoneAndHandlesWithoutInstance)
{
    std::vector<u8> bytes;
    STORED_CHUNK_VALUE communicator;
    communicator._type = VT_COMMUNICATOR;
    AppendChunkValue(bytes, communicator);
    STORED_CHUNK_VALUE handle;
    handle._type = VT_COM_INSTANCE;
    handle._present = 1;
    handle._text = "Nobody";
    handle._classId = 3;
    handle._instanceId = 77;
    AppendChunkValue(bytes, handle);
    STORED_CHUNK_VALUE none;
    AppendChunkValue(bytes, none);
    ASSERT_EQ(bytes.size(), 4u + 4 + 1 + 10 + 8 + 4);
    CHUNK_STREAM stream(bytes.data(), static_cast<u32>(bytes.size()));
    VARIABLE_ENTRY self("ThisCommunicator", STRING(), VT_COMMUNICATOR, nullptr);
    TYPED_LOCAL slot(VT_COM_INSTANCE);
    bool complete = false;
    EXPECT_FALSE(VARIABLE_ENTRY::ReadChunkValue(&self, stream, &complete));
    EXPECT_TRUE(complete);
    EXPECT_EQ(stream.GetPosition(), 4u);
    EXPECT_TRUE(VARIABLE_ENTRY::ReadChunkValue(&slot._entry, stream, &complete));
    EXPECT_TRUE(static_cast<COM_HANDLE*>(slot._entry.GetValue())->IsEmpty());
    EXPECT_FALSE(VARIABLE_ENTRY::ReadChunkValue(nullptr, stream, &complete));
    EXPECT_TRUE(complete);
    EXPECT_EQ(stream.GetPosition(), stream.GetTotal());
}

TEST(VariableValueChunks, CutShortChunkValuesAreReported)
{
    STORED_CHUNK_VALUE text;
    text._type = VT_STRING;
    text._text = "abcdef";
    std::vector<u8> bytes;
    AppendChunkValue(bytes, text);
    bytes.resize(bytes.size() - 2);
    CHUNK_STREAM stream(bytes.data(), static_cast<u32>(bytes.size()));
    TYPED_LOCAL local(VT_STRING);
    bool complete = true;
    EXPECT_FALSE(VARIABLE_ENTRY::ReadChunkValue(&local._entry, stream, &complete));
    EXPECT_FALSE(complete);
}

// ---------------------------------------------------------------------------------------------
// Held copies.

VARIABLE_VALUE HeldFloat(float value)
{
    VARIABLE_VALUE held;
    held.SetType(VT_FLOAT);
    *static_cast<float*>(held.GetValue()) = value;
    return held;
}

VARIABLE_VALUE HeldVector4(float x, float y, float z, float w)
{
    VARIABLE_VALUE held;
    held.SetType(VT_VECTOR_4);
    const float v[4] = {x, y, z, w};
    std::memcpy(held.GetValue(), v, sizeof(v));
    return held;
}

VARIABLE_VALUE HeldString(const char* text)
{
    VARIABLE_VALUE held;
    held.SetType(VT_STRING);
    *static_cast<STRING*>(held.GetValue()) = text;
    return held;
}

VARIABLE_VALUE HeldType(u32 type)
{
    VARIABLE_VALUE held;
    held.SetType(type);
    return held;
}

TEST(VariableValueHeld, EqualsTable)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct CASE
    {
        const char* _name;
        VARIABLE_VALUE _a;
        VARIABLE_VALUE _b;
        bool _equal;
    };
    const CASE cases[] = {
        {"vectors differing in w", HeldVector4(1, 2, 3, 4), HeldVector4(1, 2, 3, 9), true},
        {"vectors differing in z", HeldVector4(1, 2, 3, 4), HeldVector4(1, 2, 5, 4), false},
        {"NaN floats", HeldFloat(nan), HeldFloat(nan), false},
        {"same floats", HeldFloat(0.5f), HeldFloat(0.5f), true},
        {"two empty holders", VARIABLE_VALUE(), VARIABLE_VALUE(), true},
        {"empty and bool false", VARIABLE_VALUE(), HeldType(VT_BOOL), false},
        {"same texts", HeldString("abc"), HeldString("abc"), true},
        {"other texts", HeldString("abc"), HeldString("abd"), false},
        {"int and crc zero", HeldType(VT_INT), HeldType(VT_CRC), false},
        {"fresh vectors of two", HeldType(VT_VECTOR_2), HeldType(VT_VECTOR_2), true},
        {"empty handles", HeldType(VT_COM_INSTANCE), HeldType(VT_COM_INSTANCE), true},
        {"empty references", HeldType(VT_GAME_OBJECT), HeldType(VT_GAME_OBJECT), true},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c._name);
        EXPECT_EQ(c._a.Equals(c._b), c._equal);
    }
}

TEST(VariableValueHeld, SetTypeKeepsTheValueOfTheSameTypeAndVectorsStartZeroed)
{
    VARIABLE_VALUE held = HeldString("keep");
    held.SetType(VT_STRING);
    EXPECT_STREQ(static_cast<STRING*>(held.GetValue())->GetData(), "keep");
    held.SetType(VT_VECTOR_4);
    const float zeros[4] = {};
    EXPECT_EQ(std::memcmp(held.GetValue(), zeros, sizeof(zeros)), 0);
    held.SetType(99);
    EXPECT_EQ(held.GetType(), static_cast<u32>(VT_NONE));
    EXPECT_EQ(held.GetValue(), nullptr);
}

TEST(VariableValueHeld, AssignAndCopyTakeTheirOwnCopies)
{
    TYPED_LOCAL text(VT_STRING);
    *static_cast<STRING*>(text._entry.GetValue()) = "first";
    VARIABLE_VALUE held;
    held.Assign(text._entry);
    *static_cast<STRING*>(text._entry.GetValue()) = "second";
    EXPECT_STREQ(static_cast<STRING*>(held.GetValue())->GetData(), "first");
    VARIABLE_VALUE copy(held);
    held.Clear();
    EXPECT_STREQ(static_cast<STRING*>(copy.GetValue())->GetData(), "first");

    VARIABLE_ENTRY none;
    copy.Assign(none);
    EXPECT_EQ(copy.GetType(), static_cast<u32>(VT_NONE));

    int object = 0;
    VARIABLE_ENTRY self("ThisCommunicator", STRING(), VT_COMMUNICATOR, &object);
    copy.Assign(self);
    EXPECT_EQ(copy.GetValue(), &object);
}

TEST(VariableValueHeld, GameObjectsTakeTheIdentity)
{
    GAME_OBJECT_VALUE_ID source{5, 6};
    VARIABLE_VALUE held;
    held.AssignGameObject(&source);
    EXPECT_EQ(GetGameObjectValueId(held.GetValue()), source);
    TYPED_LOCAL local(VT_GAME_OBJECT);
    local._entry.SetValue(held.GetValue());
    EXPECT_EQ(GetGameObjectValueId(local._entry.GetValue()), source);
    const GAME_OBJECT_VALUE_ID other{7, 8};
    local._entry.SetGameObjectValue(&other);
    EXPECT_EQ(GetGameObjectValueId(local._entry.GetValue()), other);
}

// ---------------------------------------------------------------------------------------------
// Tree forms.

struct VALUE_TREE
{
    VALUE_TREE() : _tree(PROPERTY_TREE::FLAG_KEEP_NAMES), _root(_tree.AddTopObject("Root")) {}
    PROPERTY_TREE _tree;
    PROPERTY_NODE _root;
};

TEST(VariableValueTree, EveryKindRoundTripsThroughValue)
{
    for (u8 type : ROUND_TRIP_TYPES)
    {
        SCOPED_TRACE(type);
        VALUE_TREE tree;
        TYPED_LOCAL from(type), to(type);
        FillSample(type, from._entry.GetValue());
        EXPECT_TRUE(from._entry.SaveValue(tree._root));
        EXPECT_TRUE(to._entry.LoadValue(tree._root));
        EXPECT_TRUE(SameValue(type, from._entry.GetValue(), to._entry.GetValue()));
    }
}

TEST(VariableValueTree, NoneWritesNothingAndAMissingValueLeavesTheVariable)
{
    VALUE_TREE tree;
    VARIABLE_ENTRY none;
    EXPECT_FALSE(none.SaveValue(tree._root));
    EXPECT_EQ(tree._root.ChildCount(), 0u);
    TYPED_LOCAL number(VT_INT);
    FillSample(VT_INT, number._entry.GetValue());
    EXPECT_FALSE(number._entry.LoadValue(tree._root));
    EXPECT_EQ(*static_cast<i32*>(number._entry.GetValue()), -123456);
}

TEST(VariableValueTree, GameObjectWithoutIdReadsZero)
{
    VALUE_TREE tree;
    tree._root.AddObject("Value").AddI64("ContextId", 44);
    TYPED_LOCAL object(VT_GAME_OBJECT);
    FillSample(VT_GAME_OBJECT, object._entry.GetValue());
    EXPECT_TRUE(object._entry.LoadValue(tree._root));
    EXPECT_EQ(GetGameObjectValueId(object._entry.GetValue()), (GAME_OBJECT_VALUE_ID{0, 44}));
    VALUE_TREE empty;
    EXPECT_TRUE(object._entry.LoadValue(empty._root));
    EXPECT_EQ(GetGameObjectValueId(object._entry.GetValue()), (GAME_OBJECT_VALUE_ID{0, 0}));
}

TEST(VariableValueTree, LastValueRoundTripsAndKeepsNoGameObjectIdentity)
{
    for (u8 type : ROUND_TRIP_TYPES)
    {
        SCOPED_TRACE(type);
        VALUE_TREE tree;
        TYPED_LOCAL from(type);
        FillSample(type, from._entry.GetValue());
        VARIABLE_VALUE held, loaded;
        held.Assign(from._entry);
        ASSERT_TRUE(held.SaveToTree(tree._root));
        ASSERT_TRUE(loaded.LoadFromTree(tree._root));
        EXPECT_EQ(loaded.GetType(), static_cast<u32>(type));
        if (type == VT_GAME_OBJECT)
            EXPECT_EQ(GetGameObjectValueId(loaded.GetValue()), (GAME_OBJECT_VALUE_ID{0, 0}));
        else
            EXPECT_TRUE(loaded.Equals(held));
    }
}

TEST(VariableValueTree, LastValueWithoutValueGivesTheEmptyValue)
{
    VALUE_TREE tree;
    VARIABLE_VALUE held = HeldString("old");
    EXPECT_FALSE(held.LoadFromTree(tree._root));
    EXPECT_STREQ(static_cast<STRING*>(held.GetValue())->GetData(), "old");
    tree._root.AddObject("LastValue").AddI32("Type", VT_STRING);
    EXPECT_TRUE(held.LoadFromTree(tree._root));
    EXPECT_TRUE(static_cast<STRING*>(held.GetValue())->IsEmpty());
    VALUE_TREE untyped;
    untyped._root.AddObject("LastValue");
    EXPECT_TRUE(held.LoadFromTree(untyped._root));
    EXPECT_EQ(held.GetType(), static_cast<u32>(VT_NONE));
}

// ---------------------------------------------------------------------------------------------
// The operations table of kind-9 values.

u32 g_fakeConstructs = 0;

TEST(GameObjectValueOperations, ANewTableIsRefusedWhileValuesLive)
{
    GAME_OBJECT_VALUE_OPERATIONS fake = GetBareGameObjectValueOperations();
    fake._construct = [](void* block)
    {
        ++g_fakeConstructs;
        GetBareGameObjectValueOperations()._construct(block);
    };
    {
        VARIABLE_VALUE held = HeldType(VT_GAME_OBJECT);
        EXPECT_EQ(GetLiveGameObjectValueCount(), 1u);
        EXPECT_FALSE(SetGameObjectValueOperations(fake));
    }
    EXPECT_EQ(GetLiveGameObjectValueCount(), 0u);
    GAME_OBJECT_VALUE_OPERATIONS incomplete = fake;
    incomplete._assign = nullptr;
    EXPECT_FALSE(SetGameObjectValueOperations(incomplete));
    ASSERT_TRUE(SetGameObjectValueOperations(fake));
    g_fakeConstructs = 0;
    {
        TYPED_LOCAL local(VT_GAME_OBJECT);
        EXPECT_EQ(g_fakeConstructs, 1u);
    }
    EXPECT_TRUE(SetGameObjectValueOperations(GetBareGameObjectValueOperations()));
}
} // namespace
} // namespace KMT

// Attribute containers: the two storage forms, the operations behind the script methods, the
// chunk "CAC" with back-references (whole, truncated and corrupt), the keyed form and the text.
#include "object_model/com_attribute_container.h"

#include "object_model/class_declaration.h"
#include "object_model/com_attribute_data.h"
#include "object_model/com_declarations.h"
#include "om_keyed_store.h"
#include "om_test_support.h"
#include "object_model/raw_file.h"
#include "tools/stored_communicators.h"

#include "kernel/io/memory_stream.h"

#include "core/chunk_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace KMT;
using namespace KMT::TESTING;

namespace
{
struct CONTAINER
{
    COM_HANDLE _handle;
    COM_ATTRIBUTE_CONTAINER_ABC* _object;
    explicit CONTAINER(i32 classId = CLASS_COM_ATTRIBUTE_VECTOR, i32 managed = CLASS_INT)
    {
        EnsureTestClasses();
        _handle = COM_HANDLE(GetInstantiableClassDescriptor(classId)->NewInstance(nullptr, true));
        _object = ComCast<COM_ATTRIBUTE_CONTAINER_ABC>(_handle.GetObject());
        if (managed != 0)
            _object->SetManagedTypeId(managed);
    }
    COM_ATTRIBUTE_CONTAINER_ABC* operator->() const { return _object; }
};

void PushInts(COM_ATTRIBUTE_CONTAINER_ABC* c, std::initializer_list<i32> values)
{
    for (i32 v : values)
        c->PushValue(CLASS_INT, &v);
}

std::vector<i32> Ints(const COM_ATTRIBUTE_CONTAINER_ABC* c)
{
    std::vector<i32> out;
    for (u32 i = 0; i < c->GetCount(); ++i)
    {
        i32 v = -999;
        c->GetValueAt(CLASS_INT, static_cast<i32>(i), &v);
        out.push_back(v);
    }
    return out;
}

COM_ATTRIBUTE_DATA* IntElement(i32 value)
{
    COM_ATTRIBUTE_DATA* record = AttributeDataFactoryOf(nullptr)->Create(ADK_VALUE, nullptr);
    record->SetType(MODULE_ABC::Get()->GetClassDescriptor(CLASS_INT));
    record->SetValue(&value);
    return record;
}

std::vector<u8> WrittenChunk(COM_ATTRIBUTE_CONTAINER_ABC* c)
{
    MEMORY_STREAM stream;
    COM_ATTRIBUTE_CONTAINER_ABC::WriteChunk2(stream, c, nullptr);
    return std::vector<u8>(stream.GetBlock(), stream.GetBlock() + stream.GetSize());
}

bool ReadChunk(bool (*reader)(CHUNK_STREAM&, COMMUNICATOR*), COM_ATTRIBUTE_CONTAINER_ABC* c,
               const std::vector<u8>& bytes)
{
    CHUNK_STREAM stream(bytes.data(), static_cast<u32>(bytes.size()));
    return reader(stream, c);
}
} // namespace

TEST(ComAttributeContainer, StorageFormsInsertAndRemove)
{
    struct CASE
    {
        i32 _classId;
        std::vector<i32> _start;
        i32 _insertAt;
        std::vector<i32> _expected;
    };
    const CASE inserts[] = {
        {CLASS_COM_ATTRIBUTE_VECTOR, {1, 2, 3}, 7, {1, 2, 3, 9}},
        {CLASS_COM_ATTRIBUTE_VECTOR, {1, 2, 3}, -1, {1, 2, 3, 9}},
        {CLASS_COM_ATTRIBUTE_VECTOR, {1, 2, 3}, 0, {9, 1, 2, 3}},
        {CLASS_COM_ATTRIBUTE_VECTOR, {}, 5, {9}},
        {CLASS_COM_ATTRIBUTE_DLIST, {1, 2, 3}, 0, {9, 1, 2, 3}},
        {CLASS_COM_ATTRIBUTE_DLIST, {1, 2, 3}, -3, {9, 1, 2, 3}},
        {CLASS_COM_ATTRIBUTE_DLIST, {1, 2, 3}, 3, {1, 2, 3, 9}},
        {CLASS_COM_ATTRIBUTE_DLIST, {1, 2, 3}, 1, {1, 9, 2, 3}},
        {CLASS_COM_ATTRIBUTE_DLIST, {1, 2, 3}, 10, {1, 2, 3, 9}}, // past the count: appended
    };
    for (const CASE& c : inserts)
    {
        CONTAINER container(c._classId);
        for (i32 v : c._start)
            container->Append(IntElement(v));
        container->InsertAt(c._insertAt, IntElement(9));
        EXPECT_EQ(Ints(container._object), c._expected) << c._classId << " at " << c._insertAt;
    }
    struct RANGE
    {
        u32 _start;
        u32 _count;
        std::vector<i32> _expected;
    };
    const RANGE ranges[] = {
        {1, 2, {1, 4}}, {0, 0, {1, 2, 3, 4}}, {2, 10, {1, 2}}, {4, 1, {1, 2, 3, 4}}, {0, 4, {}}};
    for (const i32 classId : {CLASS_COM_ATTRIBUTE_VECTOR, CLASS_COM_ATTRIBUTE_DLIST})
    {
        for (const RANGE& r : ranges)
        {
            CONTAINER container(classId);
            PushInts(container._object, {1, 2, 3, 4});
            container->RemoveRange(r._start, r._count);
            EXPECT_EQ(Ints(container._object), r._expected) << classId << " " << r._start << "+" << r._count;
        }
        CONTAINER one(classId);
        PushInts(one._object, {1});
        one->RemoveAt(0);
        EXPECT_EQ(one->GetCount(), 0u);
    }
    CONTAINER list(CLASS_COM_ATTRIBUTE_DLIST);
    PushInts(list._object, {1});
    list->RemoveAt(0);
    const COM_ATTRIBUTE_DLIST* dlist = static_cast<COM_ATTRIBUTE_DLIST*>(list._object);
    EXPECT_EQ(dlist->GetHead(), nullptr);
    EXPECT_EQ(dlist->GetTail(), nullptr);
    EXPECT_TRUE(list->IsList());
    EXPECT_FALSE(CONTAINER()->IsList());
}

TEST(ComAttributeContainer, ScriptOperations)
{
    CONTAINER ints;
    PushInts(ints._object, {5, 7, 5, 5});
    const float half = 1.5f;
    ints->PushValue(CLASS_FLOAT, &half);
    EXPECT_EQ(ints->GetCount(), 4u);
    // FindFloat on ints still compares the bits; a vector or a text is not compared at all.
    i32 bits;
    std::memcpy(&bits, &half, 4);
    ints->PushValue(CLASS_INT, &bits);
    EXPECT_EQ(ints->FindValue(CLASS_FLOAT, &half), 4);
    const float vector[4] = {5, 0, 0, 0};
    EXPECT_EQ(ints->FindValue(CLASS_VECTOR, vector), -1);
    const STRING five("5");
    EXPECT_EQ(ints->FindValue(CLASS_STRING, &five), -1);
    const COM_HANDLE none;
    EXPECT_EQ(ints->FindCI(none), -1);
    ints->RemoveChecked(4);
    ints->RemoveChecked(4);
    ints->RemoveChecked(-1);
    const i32 five_ = 5;
    ints->RemoveEntries(CLASS_INT, &five_);
    EXPECT_EQ(Ints(ints._object), std::vector<i32>({7}));

    // Unique containers refuse values they hold.
    CONTAINER unique;
    unique->SetUnique(true);
    PushInts(unique._object, {5, 7, 5});
    const i32 seven = 7;
    const i32 nine = 9;
    unique->InsertValue(CLASS_INT, 0, &seven);
    unique->SetValueAt(CLASS_INT, 1, &five_);
    unique->PushValue(CLASS_INT, &nine);
    EXPECT_EQ(Ints(unique._object), std::vector<i32>({5, 7, 9}));

    // Reads out of range or of another type answer false.
    CONTAINER strings(CLASS_COM_ATTRIBUTE_VECTOR, CLASS_STRING);
    for (const char* text : {"a", "b", "c"})
    {
        const STRING value(text);
        strings->PushValue(CLASS_STRING, &value);
    }
    STRING out("x");
    EXPECT_FALSE(strings->GetValueAt(CLASS_STRING, 3, &out));
    EXPECT_TRUE(strings->GetValueAt(CLASS_STRING, 1, &out));
    EXPECT_STREQ(out.GetData(), "b");
    float v[4] = {};
    EXPECT_FALSE(strings->GetValueAt(CLASS_VECTOR, -1, v));

    // Managed types: run-time ids are ignored, unknown ones clear it.
    strings->SetManagedTypeId(70000);
    EXPECT_EQ(strings->GetManagedTypeId(), CLASS_STRING);
    strings->SetManagedTypeId(-5);
    EXPECT_EQ(strings->GetManagedTypeId(), -1);
    strings->ClearIfAny();
    EXPECT_EQ(strings->GetCount(), 0u);
}

TEST(ComAttributeContainer, CommunicatorElements)
{
    CONTAINER refs(CLASS_COM_ATTRIBUTE_VECTOR, 0);
    COM_HANDLE a(GetInstantiableClassDescriptor(TEST_OBJECT::CLASS_ID)->NewInstance(nullptr, true));
    COM_HANDLE b(GetInstantiableClassDescriptor(TEST_OBJECT::BARE_CLASS_ID)->NewInstance(nullptr, true));
    refs->PushCI(a);
    EXPECT_EQ(refs->GetManagedTypeId(), TEST_OBJECT::CLASS_ID);
    refs->PushCI(b); // unrelated class
    EXPECT_EQ(refs->GetCount(), 1u);
    refs->PushCI(COM_HANDLE());
    EXPECT_EQ(refs->GetCount(), 2u);
    COM_HANDLE out(a);
    EXPECT_TRUE(refs->GetCI(1, out));
    EXPECT_TRUE(out.IsEmpty());
    EXPECT_TRUE(refs->GetCI(0, out));
    EXPECT_EQ(out, a);
    EXPECT_EQ(refs->FindCI(a), 0);
    EXPECT_EQ(refs->FindCI(COM_HANDLE()), 1);
    refs->SetUnique(true);
    refs->PushCI(a);
    EXPECT_EQ(refs->GetCount(), 2u);
    // RemoveEntriesCI acts only on containers of class 1 itself.
    refs->RemoveEntriesCI(a);
    EXPECT_EQ(refs->GetCount(), 2u);
    refs->SetManagedTypeId(CLASS_COMMUNICATOR);
    refs->RemoveEntriesCI(a);
    EXPECT_EQ(refs->GetCount(), 1u);
    // A value container takes no instances.
    CONTAINER ints;
    ints->PushCI(a);
    EXPECT_EQ(ints->GetCount(), 0u);
}

TEST(ComAttributeContainer, ChunkWithBackReferences)
{
    CONTAINER ints;
    PushInts(ints._object, {5, 7, 5, 5});
    const std::vector<u8> bytes = WrittenChunk(ints._object);
    std::vector<u8> expected = LittleWords(
        {CLASS_INT, 0, 0, 4, 0xFFFFFFFFu, 0, 1, CLASS_INT, 4, 5, 0xFFFFFFFFu, 0, 1, CLASS_INT, 4, 7, 0, 0});
    EXPECT_EQ(bytes, expected);
    for (const i32 classId : {CLASS_COM_ATTRIBUTE_VECTOR, CLASS_COM_ATTRIBUTE_DLIST})
    {
        CONTAINER back(classId, 0);
        ASSERT_TRUE(ReadChunk(COM_ATTRIBUTE_CONTAINER_ABC::ReadChunk2, back._object, bytes));
        EXPECT_EQ(Ints(back._object), std::vector<i32>({5, 7, 5, 5}));
    }
    // Versions 0 and 1 leave what they do not carry.
    CONTAINER old(CLASS_COM_ATTRIBUTE_VECTOR, 0);
    old->SetSerialFlags(6);
    old->SetStringMode(1);
    ASSERT_TRUE(ReadChunk(COM_ATTRIBUTE_CONTAINER_ABC::ReadChunk0, old._object, LittleWords({CLASS_INT, 0})));
    EXPECT_EQ(old->GetSerialFlags(), 6u);
    EXPECT_EQ(old->GetStringMode(), 1u);
    ASSERT_TRUE(
        ReadChunk(COM_ATTRIBUTE_CONTAINER_ABC::ReadChunk1, old._object, LittleWords({CLASS_INT, 2, 0})));
    EXPECT_EQ(old->GetSerialFlags(), 2u);
    EXPECT_EQ(old->GetStringMode(), 1u);
    // No managed type is written as 0xFFFFFFFF and reads back as none.
    CONTAINER untyped(CLASS_COM_ATTRIBUTE_VECTOR, 0);
    EXPECT_EQ(WrittenChunk(untyped._object), LittleWords({0xFFFFFFFFu, 0, 0, 0}));
    ASSERT_TRUE(
        ReadChunk(COM_ATTRIBUTE_CONTAINER_ABC::ReadChunk2, old._object, WrittenChunk(untyped._object)));
    EXPECT_EQ(old->GetManagedTypeId(), -1);
}

TEST(ComAttributeContainer, TruncatedAndCorruptChunks)
{
    CONTAINER ints;
    PushInts(ints._object, {5, 7, 5, 5});
    const std::vector<u8> bytes = WrittenChunk(ints._object);
    const size_t header = 16;
    for (size_t cut = 0; cut < bytes.size(); ++cut)
    {
        CONTAINER back(CLASS_COM_ATTRIBUTE_VECTOR, 0);
        const std::vector<u8> part(bytes.begin(), bytes.begin() + static_cast<long>(cut));
        const bool ok = ReadChunk(COM_ATTRIBUTE_CONTAINER_ABC::ReadChunk2, back._object, part);
        // A cut header (or a count the bytes cannot hold) fails; a cut element ends the list there.
        if (cut < header)
        {
            EXPECT_FALSE(ok) << cut;
        }
        EXPECT_LE(back->GetCount(), 4u);
        const std::vector<i32> read = Ints(back._object);
        const std::vector<i32> all = {5, 7, 5, 5};
        EXPECT_TRUE(std::equal(read.begin(), read.end(), all.begin())) << cut;
    }
    struct CASE
    {
        std::vector<u8> _bytes;
        bool _result;
        u32 _count;
    };
    const CASE cases[] = {
        {LittleWords({CLASS_INT, 0, 0, 0x40000000}), false, 0}, // count past the bytes
        {LittleWords({CLASS_INT, 0, 0, 2, 0xFFFFFFFFu, 0, 1, CLASS_INT, 4, 5, 1}), true,
         1}, // reference to itself
        {LittleWords({CLASS_INT, 0, 0, 2, 0xFFFFFFFFu, 3, 1, CLASS_INT, 4, 5}), true,
         0}, // kind 3 has no record
        {LittleWords({CLASS_INT, 0, 0, 1, 0xFFFFFFFFu, 0, 1, CLASS_INT, 0x7FFFFFFF, 5}), true,
         0}, // value size
    };
    for (const CASE& c : cases)
    {
        CONTAINER back(CLASS_COM_ATTRIBUTE_DLIST, 0);
        EXPECT_EQ(ReadChunk(COM_ATTRIBUTE_CONTAINER_ABC::ReadChunk2, back._object, c._bytes), c._result);
        EXPECT_EQ(back->GetCount(), c._count);
    }
}

TEST(ComAttributeContainer, KeyedForm)
{
    CONTAINER ints;
    PushInts(ints._object, {5, 7, 5, 5});
    MAP_KEYED_STORE store;
    ASSERT_TRUE(ints->WriteKeyed(store, "P", ""));
    EXPECT_EQ(store.Int("P|NBR_ELEMENTS"), 4);
    EXPECT_EQ(store.Int("P|MANAGED_TYPE"), CLASS_INT);
    const i32 indexes[] = {-1, -1, 0, 0};
    for (u32 i = 0; i < 4; ++i)
        EXPECT_EQ(store.Int("P|ELT_INDEX_" + std::to_string(i)), indexes[i]);
    EXPECT_EQ(store.Int("P|ELT_TYPE_0"), 0);
    EXPECT_EQ(store.Int("P|ELT_TYPE_1"), 0);
    EXPECT_EQ(store.Text("PELT_DATA_1|CAD_DATA"), "7");
    CONTAINER back(CLASS_COM_ATTRIBUTE_DLIST, 0);
    ASSERT_TRUE(back->ReadKeyed(store, "P", ""));
    EXPECT_EQ(Ints(back._object), std::vector<i32>({5, 7, 5, 5}));
    // A count past the stored elements fails, keeping those read.
    store.Put("P", "NBR_ELEMENTS", 1000000);
    EXPECT_FALSE(back->ReadKeyed(store, "P", ""));
    EXPECT_EQ(back->GetCount(), 4u);
    store._readOnly = true;
    EXPECT_FALSE(ints->WriteKeyed(store, "P", ""));
}

TEST(ComAttributeContainer, TextAndDeclarations)
{
    CONTAINER floats(CLASS_COM_ATTRIBUTE_VECTOR, CLASS_FLOAT);
    STRING text;
    COM_ATTRIBUTE_CONTAINER_ABC::GetText(floats._handle, text);
    EXPECT_STREQ(text.GetData(), "(L)[0]:");
    for (const float v : {2.0f, 3.0f})
        floats->PushValue(CLASS_FLOAT, &v);
    COM_ATTRIBUTE_CONTAINER_ABC::GetText(floats._handle, text);
    EXPECT_STREQ(text.GetData(), "(L)[2]:2");

    const COM_CLASS_DESCRIPTOR* vector = GetInstantiableClassDescriptor(CLASS_COM_ATTRIBUTE_VECTOR);
    const i32 first = FirstAttributeContainerMethod(vector);
    ASSERT_GE(first, 0);
    const struct
    {
        i32 _offset;
        const char* _name;
    } names[] = {{0, "GetNbrElements"},     {3, "PushFloat"},       {13, "PushCI"},
                 {14, "InsertFloat"},       {47, "SetManagedType"}, {48, "GetManagedType"},
                 {53, "RemoveEntriesQuat"}, {64, "FindQuaternion"}, {67, "FindAngle3D"},
                 {69, "FindColorFloat"},    {70, "FindCI"}};
    for (const auto& n : names)
        EXPECT_STREQ(vector->GetMethods()[static_cast<u32>(first + n._offset)]._descriptor->GetName(),
                     n._name);
    EXPECT_EQ(vector->GetMethodCount(), static_cast<u32>(first + 71));
    EXPECT_EQ(vector->GetMethods()[static_cast<u32>(first + 47)]._descriptor->_accessLevel, 2);
    EXPECT_EQ(vector->GetMethods()[static_cast<u32>(first)]._descriptor->_accessLevel, 4);
    EXPECT_NE(vector->FindChunkReader(MakeChunkTag("CAC"), 1), nullptr);
    EXPECT_EQ(vector->GetBucketCount(), 16u);
    EXPECT_EQ(GetInstantiableClassDescriptor(CLASS_COM_ATTRIBUTE_DLIST)->GetBucketCount(), 64u);
}

TEST(ComAttributeContainer, StoredContainersLoadFromAnArchive)
{
    EnsureTestClasses();
    DESTROYER_SCOPE destroyer(false);
    TEMP_FOLDER folder;
    ARCHIVE_WRITER writer;
    AddStoredCommunicatorFixture(writer);
    AddAttributeContainerFixture(writer);
    ARCHIVE_SCOPE archive(writer, folder.Path(), "Containers");
    {
        COM_HANDLE vector;
        ASSERT_TRUE(vector.SetFromIds(STORED_ATTRIBUTE_VECTOR_CLASS, FIXTURE_VECTOR_INSTANCE));
        const COM_ATTRIBUTE_CONTAINER_ABC* ints = ComCast<COM_ATTRIBUTE_CONTAINER_ABC>(vector.GetObject());
        ASSERT_NE(ints, nullptr);
        EXPECT_EQ(Ints(ints), std::vector<i32>({5, 7, 5, 5}));

        COM_HANDLE list;
        ASSERT_TRUE(list.SetFromIds(STORED_ATTRIBUTE_LIST_CLASS, FIXTURE_LIST_INSTANCE));
        const COM_ATTRIBUTE_CONTAINER_ABC* files = ComCast<COM_ATTRIBUTE_CONTAINER_ABC>(list.GetObject());
        ASSERT_NE(files, nullptr);
        ASSERT_EQ(files->GetCount(), 3u);
        EXPECT_TRUE(files->IsList());
        const char* names[] = {FIXTURE_RAW_FILES[0]._name, FIXTURE_EMBEDDED_FILE_NAME,
                               FIXTURE_RAW_FILES[1]._name};
        for (u32 i = 0; i < 3; ++i)
        {
            COM_HANDLE element;
            ASSERT_TRUE(files->GetCI(static_cast<i32>(i), element));
            ASSERT_FALSE(element.IsEmpty()) << i;
            EXPECT_EQ(element->GetClassId(), static_cast<i32>(STORED_RAW_FILE_CLASS));
            EXPECT_EQ(element->IsStored(), i != 1) << i;
            const RAW_FILE* file = static_cast<const RAW_FILE*>(element.GetObject());
            ASSERT_NE(file, nullptr);
            EXPECT_STREQ(file->GetFileName().GetData(), names[i]);
        }
    }
    destroyer.Drain();
}

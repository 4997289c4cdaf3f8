// Instance lists: the element class rules, "CIL_CHL" with embedded and stored elements, "CILSAV"
// through the save context, truncated and corrupt records; the live-instance iterator.
#include "object_model/com_instance_list.h"

#include "object_model/class_declaration.h"
#include "object_model/com_save_context.h"
#include "object_model/tests/om_test_support.h"

#include "kernel/io/memory_stream.h"
#include "object_model/raw_file.h"
#include "tools/sample_archive.h"
#include "tools/stored_communicators.h"
#include "tools/stored_instance_lists.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace KMT
{
namespace
{
using namespace TESTING;

COM_HANDLE NewRuntime(i32 classId)
{
    return COM_HANDLE(GetInstantiableClassDescriptor(classId)->NewInstance(nullptr, true));
}

COM_INSTANCE_LIST* ListOf(const COM_HANDLE& handle)
{
    return ComCast<COM_INSTANCE_LIST>(handle.GetObject());
}

std::vector<u8> WriteContentBytes(COM_INSTANCE_LIST* list)
{
    MEMORY_STREAM out;
    out.SetWriteMode();
    COM_INSTANCE_LIST::WriteContent(out, list, nullptr);
    return std::vector<u8>(out.GetBlock(), out.GetBlock() + out.GetSize());
}

bool ReadContentBytes(COM_INSTANCE_LIST* list, const std::vector<u8>& bytes)
{
    CHUNK_STREAM stream(bytes.data(), static_cast<u32>(bytes.size()));
    return COM_INSTANCE_LIST::ReadContent(stream, list);
}

class InstanceListTest : public ::testing::Test
{
protected:
    void SetUp() override { EnsureTestClasses(); }
    TEMP_FOLDER _folder;
};

TEST_F(InstanceListTest, TheFirstElementFixesTheClassAndDerivedClassesAreKept)
{
    DESTROYER_SCOPE destroyer(false);
    // {class fixing the list, class added later, kept}
    const struct
    {
        i32 _first;
        i32 _then;
        bool _kept;
    } cases[] = {{CLASS_COMMUNICATOR_CONTAINER, CLASS_CATALOG, true},
                 {CLASS_CATALOG, CLASS_COMMUNICATOR_CONTAINER, false},
                 {CLASS_CATALOG, CLASS_CATALOG, true},
                 {TEST_OBJECT::CLASS_ID, CLASS_CATALOG, false}};
    for (const auto& c : cases)
    {
        const COM_HANDLE listHandle = NewRuntime(CLASS_COM_INSTANCE_LIST);
        COM_INSTANCE_LIST* list = ListOf(listHandle);
        ASSERT_NE(list, nullptr);
        list->Add(COM_HANDLE());
        EXPECT_EQ(list->GetElementClass(), 0u);
        list->Add(NewRuntime(c._first));
        EXPECT_EQ(list->GetElementClass(), static_cast<u32>(c._first));
        list->Add(NewRuntime(c._then));
        EXPECT_EQ(list->GetCount(), c._kept ? 2u : 1u) << c._first << " " << c._then;
        list->Clear();
        EXPECT_EQ(list->GetElementClass(), 0u);
        list->Add(NewRuntime(c._then));
        EXPECT_EQ(list->GetElementClass(), static_cast<u32>(c._then));
    }
}

TEST_F(InstanceListTest, RemoveTakesOnlyTheFirstNodeOfAnInstance)
{
    DESTROYER_SCOPE destroyer(false);
    const COM_HANDLE listHandle = NewRuntime(CLASS_COM_INSTANCE_LIST);
    COM_INSTANCE_LIST* list = ListOf(listHandle);
    const COM_HANDLE a = NewRuntime(TEST_OBJECT::CLASS_ID);
    const COM_HANDLE b = NewRuntime(TEST_OBJECT::CLASS_ID);
    list->Add(a);
    list->Add(b);
    list->Add(a);
    list->Remove(a);
    ASSERT_EQ(list->GetCount(), 2u);
    EXPECT_EQ(list->GetHead()->_handle, b);
    EXPECT_EQ(list->GetHead()->_next->_handle, a);
    list->Remove(NewRuntime(CLASS_CATALOG)); // another class: nothing
    EXPECT_EQ(list->GetCount(), 2u);
    list->Walk();
    EXPECT_EQ(list->GetCursor(), nullptr);
}

TEST_F(InstanceListTest, ContentChunkKeepsMemoryElementsWholeAndStoredOnesById)
{
    DESTROYER_SCOPE destroyer(false);
    ARCHIVE_WRITER writer;
    for (u32 id : {5u, 6u})
        writer.AddEntry(TEST_OBJECT::CLASS_ID, id, BuildStoredChunk("TESTDATA", 1, LittleWords({id * 100})));
    ARCHIVE_SCOPE archive(writer, _folder.Path(), "ListElements");

    const COM_HANDLE listHandle = NewRuntime(CLASS_COM_INSTANCE_LIST);
    COM_INSTANCE_LIST* list = ListOf(listHandle);
    const COM_HANDLE embedded = NewRuntime(TEST_OBJECT::CLASS_ID);
    static_cast<TEST_OBJECT*>(embedded.GetObject())->_value = 77;
    COM_HANDLE stored5;
    COM_HANDLE stored6;
    ASSERT_TRUE(stored5.SetFromIds(TEST_OBJECT::CLASS_ID, 5));
    ASSERT_TRUE(stored6.SetFromIds(TEST_OBJECT::CLASS_ID, 6));
    list->Add(embedded);
    list->Add(stored5);
    list->Add(stored6);
    const std::vector<u8> bytes = WriteContentBytes(list);

    const COM_HANDLE copyHandle = NewRuntime(CLASS_COM_INSTANCE_LIST);
    COM_INSTANCE_LIST* copy = ListOf(copyHandle);
    ASSERT_TRUE(ReadContentBytes(copy, bytes));
    ASSERT_EQ(copy->GetCount(), 3u);
    EXPECT_EQ(copy->GetElementClass(), static_cast<u32>(TEST_OBJECT::CLASS_ID));
    const COM_INSTANCE_LIST::NODE* node = copy->GetHead();
    EXPECT_LT(node->_handle->GetInstanceId(), 0);
    EXPECT_NE(node->_handle, embedded);
    EXPECT_EQ(static_cast<TEST_OBJECT*>(node->_handle.GetObject())->_value, 77u);
    EXPECT_EQ(node->_next->_handle, stored5);
    EXPECT_EQ(node->_next->_next->_handle, stored6);
    EXPECT_EQ(static_cast<TEST_OBJECT*>(stored6.GetObject())->_value, 600u);
}

TEST_F(InstanceListTest, SampleArchiveListHoldsOneEmbeddedAndTwoStoredElements)
{
    DESTROYER_SCOPE destroyer(false);
    ARCHIVE_WRITER writer;
    AddSampleArchiveContents(writer);
    AddStoredCommunicatorSample(writer);
    AddInstanceListSample(writer);
    ARCHIVE_SCOPE archive(writer, _folder.Path(), SAMPLE_ARCHIVE_NAME);
    COM_HANDLE listHandle;
    ASSERT_TRUE(listHandle.SetFromIds(STORED_INSTANCE_LIST_CLASS, SAMPLE_LIST_INSTANCE));
    COM_INSTANCE_LIST* list = ListOf(listHandle);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetCount(), 3u);
    EXPECT_EQ(list->GetElementClass(), STORED_RAW_FILE_CLASS);
    const COM_INSTANCE_LIST::NODE* node = list->GetHead();
    EXPECT_LT(node->_handle->GetInstanceId(), 0);
    const RAW_FILE* embedded = static_cast<const RAW_FILE*>(node->_handle.GetObject());
    ASSERT_NE(embedded, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(embedded->GetData()), embedded->GetSize()),
              SAMPLE_LIST_EMBEDDED_TEXT);
    EXPECT_EQ(node->_next->_handle->GetInstanceId(), 100);
    EXPECT_EQ(node->_next->_next->_handle->GetInstanceId(), 101);
}

TEST_F(InstanceListTest, TruncatedAndCorruptContentChunksFail)
{
    DESTROYER_SCOPE destroyer(false);
    const COM_HANDLE listHandle = NewRuntime(CLASS_COM_INSTANCE_LIST);
    COM_INSTANCE_LIST* list = ListOf(listHandle);
    list->Add(NewRuntime(TEST_OBJECT::CLASS_ID));
    list->Add(NewRuntime(TEST_OBJECT::CLASS_ID));
    const std::vector<u8> bytes = WriteContentBytes(list);
    for (size_t cut = 0; cut < bytes.size(); ++cut)
    {
        const std::vector<u8> part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_FALSE(ReadContentBytes(list, part)) << cut;
    }
    const struct
    {
        const char* _what;
        std::vector<u8> _bytes;
    } corrupt[] = {
        {"count past the bytes", LittleWords({TEST_OBJECT::CLASS_ID, 0x7FFFFFFF})},
        {"embedded size past the bytes",
         []
         {
             std::vector<u8> b = LittleWords({TEST_OBJECT::CLASS_ID, 1});
             b.push_back(1);
             const std::vector<u8> rest = LittleWords({TEST_OBJECT::CLASS_ID, 0x10000, 0});
             b.insert(b.end(), rest.begin(), rest.end());
             return b;
         }()},
        {"embedded chunk header cut",
         []
         {
             std::vector<u8> b = LittleWords({TEST_OBJECT::CLASS_ID, 1});
             b.push_back(1);
             const std::vector<u8> rest = LittleWords({TEST_OBJECT::CLASS_ID, 8, 0, 0});
             b.insert(b.end(), rest.begin(), rest.end());
             return b;
         }()},
    };
    for (const auto& c : corrupt)
        EXPECT_FALSE(ReadContentBytes(list, c._bytes)) << c._what;
    // An unknown class: the element is dropped, the rest still read.
    std::vector<u8> unknown = LittleWords({TEST_OBJECT::CLASS_ID, 1});
    unknown.push_back(1);
    const std::vector<u8> rest = LittleWords({99999, 4, 0xDEADBEEF});
    unknown.insert(unknown.end(), rest.begin(), rest.end());
    EXPECT_TRUE(ReadContentBytes(list, unknown));
    EXPECT_EQ(list->GetCount(), 0u);
}

TEST_F(InstanceListTest, SaveChunkCarriesHandlesOnlyForMemoryLists)
{
    DESTROYER_SCOPE destroyer(false);
    const COM_HANDLE listHandle = NewRuntime(CLASS_COM_INSTANCE_LIST);
    COM_INSTANCE_LIST* list = ListOf(listHandle);
    const COM_HANDLE a = NewRuntime(TEST_OBJECT::CLASS_ID);
    const COM_HANDLE b = NewRuntime(TEST_OBJECT::CLASS_ID);
    list->Add(a);
    list->Add(b);
    ASSERT_TRUE(listHandle->HasAnyFlag(COM_INSTANCE::FLAG_MEMORY_DATABASE));

    COM_SAVE_CONTEXT context;
    COM_SAVE_CONTEXT::SetCurrent(&context);
    context.BeginSave();
    BYTE_BUFFER buffer(64);
    COM_INSTANCE_LIST::WriteSave1(buffer, list);
    EXPECT_EQ(buffer.GetData()[0], 1);
    EXPECT_EQ(context.GetReferencedCount(), 2u);
    context.EndSave();

    // Map a to a new instance, leave b unmapped (its handle read as empty and skipped).
    const COM_HANDLE mapped = NewRuntime(TEST_OBJECT::CLASS_ID);
    COM_SAVE_CONTEXT::TYPE_GROUP& group = context.GetRestoredTable().PushBack(COM_SAVE_CONTEXT::TYPE_GROUP());
    group._classId = TEST_OBJECT::CLASS_ID;
    group._entries.PushBack(COM_SAVE_CONTEXT::ENTRY{a->GetInstanceId(), mapped, nullptr});
    MEMORY_STREAM stream(buffer.GetData(), buffer.GetLength());
    EXPECT_TRUE(COM_INSTANCE_LIST::ReadSave1(stream, list));
    EXPECT_EQ(stream.GetPosition(), buffer.GetLength());
    ASSERT_EQ(list->GetCount(), 1u);
    EXPECT_EQ(list->GetHead()->_handle, mapped);

    // Every shorter record fails rather than reading past its end.
    for (u32 cut = 1; cut < buffer.GetLength(); ++cut)
    {
        MEMORY_STREAM part(buffer.GetData(), cut);
        EXPECT_FALSE(COM_INSTANCE_LIST::ReadSave1(part, list)) << cut;
    }
    // Version 0: the same payload without the flag byte.
    MEMORY_STREAM v0(buffer.GetData() + 1, buffer.GetLength() - 1);
    EXPECT_TRUE(COM_INSTANCE_LIST::ReadSave0(v0, list));
    EXPECT_EQ(list->GetCount(), 1u);
    const u8 hugeCount[] = {0x42, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0};
    MEMORY_STREAM bad(const_cast<u8*>(hugeCount), sizeof(hugeCount));
    EXPECT_FALSE(COM_INSTANCE_LIST::ReadSave0(bad, list));
    context.ClearRestoreTable();
    COM_SAVE_CONTEXT::SetCurrent(nullptr);
}

TEST_F(InstanceListTest, ListsOfArchivesSaveOnlyTheFlagByte)
{
    DESTROYER_SCOPE destroyer(false);
    ARCHIVE_WRITER writer;
    writer.AddEntry(CLASS_COM_INSTANCE_LIST, 9, BuildStoredChunk("CIL_CHL", 0, LittleWords({0, 0})));
    ARCHIVE_SCOPE archive(writer, _folder.Path(), "StoredList");
    COM_HANDLE listHandle;
    ASSERT_TRUE(listHandle.SetFromIds(CLASS_COM_INSTANCE_LIST, 9));
    COM_INSTANCE_LIST* list = ListOf(listHandle);
    ASSERT_NE(list, nullptr);
    list->Add(NewRuntime(TEST_OBJECT::CLASS_ID));
    BYTE_BUFFER buffer(64);
    COM_INSTANCE_LIST::WriteSave1(buffer, list);
    ASSERT_EQ(buffer.GetLength(), 1u);
    EXPECT_EQ(buffer.GetData()[0], 0);
    // Version 0 on an archive list walks the payload and keeps the list.
    const std::vector<u8> payload = {0x42, 0, 0, 0, 1, 0, 0, 0, 0};
    MEMORY_STREAM v0(const_cast<u8*>(payload.data()), static_cast<u32>(payload.size()));
    EXPECT_TRUE(COM_INSTANCE_LIST::ReadSave0(v0, list));
    EXPECT_EQ(list->GetCount(), 1u);
}

TEST_F(InstanceListTest, InstanceIteratorWalksTheTableInBucketOrder)
{
    DESTROYER_SCOPE destroyer(false);
    COM_CLASS_DESCRIPTOR* catalog = GetInstantiableClassDescriptor(CLASS_AREA_CATALOG);
    {
        COM_INSTANCE_ITERATOR empty(catalog);
        EXPECT_EQ(empty.Count(), 0);
        EXPECT_FALSE(empty.First());
        EXPECT_TRUE(empty.IsPastEnd());
    }
    const COM_HANDLE one = NewRuntime(CLASS_AREA_CATALOG);
    {
        COM_INSTANCE_ITERATOR it(catalog);
        EXPECT_TRUE(it.First());
        EXPECT_TRUE(it.Last());
        EXPECT_EQ(it.Current(), one.Get());
        EXPECT_TRUE(it.IsLast());
    }
    std::vector<COM_HANDLE> more;
    for (u32 i = 0; i < 100; ++i)
        more.push_back(NewRuntime(CLASS_AREA_CATALOG));
    COM_INSTANCE_ITERATOR it(catalog);
    ASSERT_EQ(it.Count(), 101);
    i32 forward = 0;
    for (bool ok = it.First(); ok; ok = it.Next())
        ++forward;
    EXPECT_EQ(forward, 101);
    EXPECT_TRUE(it.IsPastEnd());
    i32 backward = 0;
    for (bool ok = it.Last(); ok; ok = it.Previous())
        ++backward;
    EXPECT_EQ(backward, 101);
}

// Records come and go on other threads while a walk holds the class's table lock.
TEST_F(InstanceListTest, InstanceIteratorWalksWhileRecordsComeAndGo)
{
    DESTROYER_SCOPE destroyer(true);
    COM_CLASS_DESCRIPTOR* catalog = GetInstantiableClassDescriptor(CLASS_OBJECT_CATALOG);
    std::atomic<bool> stop{false};
    std::vector<std::thread> churn;
    for (u32 t = 0; t < 2; ++t)
        churn.emplace_back(
            [&]
            {
                while (!stop.load())
                {
                    std::vector<COM_HANDLE> made;
                    for (u32 i = 0; i < 16; ++i)
                        made.push_back(NewRuntime(CLASS_OBJECT_CATALOG));
                }
            });
    for (u32 pass = 0; pass < 200; ++pass)
    {
        COM_INSTANCE_ITERATOR it(catalog);
        const i32 count = it.Count();
        i32 seen = 0;
        for (bool ok = it.First(); ok; ok = it.Next())
        {
            EXPECT_EQ(it.Current()->GetClassId(), CLASS_OBJECT_CATALOG);
            ++seen;
        }
        EXPECT_EQ(seen, count);
    }
    stop.store(true);
    for (std::thread& thread : churn)
        thread.join();
}
} // namespace
} // namespace KMT

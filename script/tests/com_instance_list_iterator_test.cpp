// The instance list's script methods, the list iterator's events and finish, the controller's
// "SECSAV" record, and the save context the VM service owns.
#include "script/com_instance_list_iterator.h"

#include "script/com_event_queue.h"
#include "script/script_call.h"
#include "script/vm_service.h"

#include "object_model/class_declaration.h"
#include "object_model/class_registry.h"
#include "object_model/com_database.h"
#include "object_model/com_instance.h"
#include "object_model/com_instance_list.h"
#include "object_model/com_save_context.h"
#include "object_model/com_service.h"
#include "object_model/kernel_class_bank.h"

#include "core/byte_buffer.h"
#include "core/chunk_stream.h"
#include "kernel/io/memory_stream.h"
#include "kernel/io/property_tree.h"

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
class ListIteratorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KERNEL_CLASS_MODULE::Create();
        COM_SERVICE::Create();
        DATABASE_SERVICE::Create();
        COM_SERVICE::Get()->GetDynamicDatabaseOrCreate();
        _service = VM_SERVICE::Create();
        _state = _service->GetState(0);
        _queue = COM_EVENT_QUEUE::Create();
        SCRIPT_EVENT_CONTROLLER::StartControllerTasks();
        ASSERT_EQ(Run("log = {} function Log(text) log[#log + 1] = text end"), 0);
    }
    void TearDown() override
    {
        SCRIPT_EVENT_CONTROLLER::StopControllerTasks();
        COM_EVENT_QUEUE::Destroy();
        VM_SERVICE::Destroy();
    }

    i32 Run(const std::string& text) { return TESTING::RunScript(_state, text); }
    std::string Global(const char* name)
    {
        Run(std::string("value = tostring(") + name + ")");
        return TESTING::GlobalText(_state, "value");
    }
    std::string Log()
    {
        Run("logText = table.concat(log, ' ')");
        return Global("logText");
    }
    // A named iterator whose handlers log each item's id, the empty list and the kill.
    COM_INSTANCE_LIST_ITERATOR* MakeIterator(const char* name, COM_HANDLE& handle)
    {
        handle.CreateNamed(CLASS_COM_INSTANCE_LIST_ITERATOR, name);
        const std::string n = name;
        Run("KMR." + n + " = {_Instance = NewOS('" + n + "', " +
            std::to_string(CLASS_COM_INSTANCE_LIST_ITERATOR) + ", " +
            std::to_string(handle->GetInstanceId()) + ")} local t = KMR." + n +
            " function t:OnItem(h) Log('item:' .. h:GetID()) end"
            " function t:OnNoItemFound() Log('none') end function t:OnKill() Log('kill') end");
        return ComCast<COM_INSTANCE_LIST_ITERATOR>(handle.GetObject());
    }

    VM_SERVICE* _service = nullptr;
    lua_State* _state = nullptr;
    COM_EVENT_QUEUE* _queue = nullptr;
};

TEST_F(ListIteratorTest, ScriptsFillTheListAndTheIteratorPostsOneItemPerElement)
{
    COM_HANDLE list;
    list.CreateNamed(CLASS_COM_INSTANCE_LIST, "list");
    const std::string listExpr = "NewOS('list', 35, " + std::to_string(list->GetInstanceId()) + ")";
    ASSERT_EQ(Run("local l = " + listExpr +
                  " empty = l:GetNbrElements() a = NewOS('a', 3, 0) b = NewOS('b', 3, 0)"
                  " l:Add(a) l:Add(b) l:Add(a) l:Add(NewOS('c', 2, 0)) l:Remove(a) l:Remove(nil)"
                  " count = l:GetNbrElements() l:Print()"),
              0);
    EXPECT_EQ(Global("empty"), "0");
    EXPECT_EQ(Global("count"), "2");
    const COM_INSTANCE_LIST* object = ComCast<COM_INSTANCE_LIST>(list.GetObject());
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetCursor(), nullptr);
    const std::string first = std::to_string(object->GetHead()->_handle->GetInstanceId());
    const std::string second = std::to_string(object->GetHead()->_next->_handle->GetInstanceId());

    COM_HANDLE handle;
    COM_INSTANCE_LIST_ITERATOR* iterator = MakeIterator("iter", handle);
    ASSERT_NE(iterator, nullptr);
    // The property "List" through its generated accessors.
    ASSERT_EQ(
        Run("KMR.iter._Instance:SetList(" + listExpr + ") listBack = KMR.iter._Instance:GetList():GetID()"),
        0);
    EXPECT_EQ(iterator->GetList(), list);
    EXPECT_EQ(Global("listBack"), std::to_string(list->GetInstanceId()));
    ASSERT_EQ(Run("KMR.iter._Instance:Start()"), 0);
    EXPECT_EQ(Log(), "");
    _queue->Drain();
    EXPECT_EQ(Log(), "item:" + first + " item:" + second);
    // Finishes on its next update; OnKill follows.
    SCRIPT_EVENT_CONTROLLER::UpdateActiveControllers(0.016f);
    EXPECT_EQ(iterator->_started, 0);
    _queue->Drain();
    EXPECT_EQ(Log(), "item:" + first + " item:" + second + " kill");
    SCRIPT_EVENT_CONTROLLER::ReleaseKilledControllers();
}

TEST_F(ListIteratorTest, AnEmptyListPostsOnlyOnNoItemFoundAndStopFinishes)
{
    COM_HANDLE list;
    list.CreateNamed(CLASS_COM_INSTANCE_LIST, "emptyList");
    COM_HANDLE handle;
    COM_INSTANCE_LIST_ITERATOR* iterator = MakeIterator("emptyIter", handle);
    iterator->SetList(list);
    ASSERT_EQ(Run("KMR.emptyIter._Instance:Start()"), 0);
    _queue->Drain();
    EXPECT_EQ(Log(), "none");
    ASSERT_EQ(Run("KMR.emptyIter._Instance:Stop()"), 0);
    EXPECT_EQ(iterator->_started, 0);
    SCRIPT_EVENT_CONTROLLER::ReleaseKilledControllers();
    // Without a list nothing is posted.
    COM_HANDLE bare;
    COM_INSTANCE_LIST_ITERATOR* none = MakeIterator("bareIter", bare);
    none->Start(nullptr, false);
    _queue->Drain();
    EXPECT_EQ(Log(), "none kill"); // only the first iterator's OnKill, from its Stop
    none->Finish();
    SCRIPT_EVENT_CONTROLLER::ReleaseKilledControllers();
}

TEST_F(ListIteratorTest, TheInstanceContextTravelsInTheSaveRecord)
{
    COM_HANDLE handle;
    COM_INSTANCE_LIST_ITERATOR* iterator = MakeIterator("saved", handle);
    iterator->SetInstanceContext(STRING("scene/intro"));
    BYTE_BUFFER buffer(64);
    handle->WriteSaveState(buffer);

    COM_HANDLE other;
    COM_INSTANCE_LIST_ITERATOR* copy = MakeIterator("restored", other);
    MEMORY_STREAM stream(buffer.GetData(), buffer.GetLength());
    ASSERT_TRUE(other->ReadSaveState(stream));
    EXPECT_STREQ(copy->GetInstanceContext()._text->GetData(), "scene/intro");
    EXPECT_EQ(copy->GetInstanceContext()._crc, iterator->GetInstanceContext()._crc);
    // A context length past the record fails it.
    std::vector<u8> corrupt(buffer.GetData(), buffer.GetData() + buffer.GetLength());
    u32 found = 0;
    for (u32 at = 8; at + 16 <= corrupt.size(); ++at)
    {
        if (std::memcmp(corrupt.data() + at, "SECSAV__", 8) == 0)
        {
            ++found;
            corrupt[at + 12 + 3] = 0x7F; // the text length's high byte
            MEMORY_STREAM damaged(corrupt.data(), static_cast<u32>(corrupt.size()));
            EXPECT_FALSE(other->ReadSaveState(damaged));
        }
    }
    EXPECT_EQ(found, 1u);
    // Truncated records fail and never read past their end.
    for (u32 cut = 0; cut < buffer.GetLength(); ++cut)
    {
        MEMORY_STREAM part(buffer.GetData(), cut);
        EXPECT_FALSE(other->ReadSaveState(part)) << cut;
    }
}

TEST_F(ListIteratorTest, TheInstanceContextTravelsInTheSaveTree)
{
    COM_HANDLE handle;
    COM_INSTANCE_LIST_ITERATOR* iterator = MakeIterator("treeSaved", handle);
    iterator->SetInstanceContext(STRING("ctx/one"));
    PROPERTY_TREE tree(PROPERTY_TREE::FLAG_KEEP_NAMES);
    const PROPERTY_NODE node = tree.AddTopObject("Content");
    ASSERT_TRUE(iterator->SaveState(node));
    COM_HANDLE other;
    COM_INSTANCE_LIST_ITERATOR* copy = MakeIterator("treeRestored", other);
    ASSERT_TRUE(copy->LoadState(node));
    EXPECT_STREQ(copy->GetInstanceContext()._text->GetData(), "ctx/one");
    // Without the value the context becomes empty.
    ASSERT_TRUE(copy->LoadState(tree.AddTopObject("Empty")));
    EXPECT_TRUE(copy->GetOwnContextText().IsEmpty());
}

TEST_F(ListIteratorTest, ControllersReadTheirAttributeChunks)
{
    COM_HANDLE handle;
    COM_INSTANCE_LIST_ITERATOR* iterator = MakeIterator("attributes", handle);
    const COM_CLASS_DESCRIPTOR* descriptor = iterator->GetClass();
    const struct
    {
        const char* _tag;
        u32 _version;
    } chunks[] = {{"CP_ATTR", 1}, {"SINT_SEC", 0}, {"SINT_SEC", 1}, {"SINT_SEC", 2}, {"CLICHK", 0}};
    const u8 none[4] = {0, 0, 0, 0};
    for (const auto& chunk : chunks)
    {
        const COM_CHUNK_HANDLER* handler =
            descriptor->FindChunkReader(MakeChunkTag(chunk._tag), chunk._version);
        ASSERT_NE(handler, nullptr) << chunk._tag << chunk._version;
        ASSERT_NE(handler->_reader, nullptr);
        const u32 size = std::strcmp(chunk._tag, "CLICHK") == 0 ? 0u : 4u;
        CHUNK_STREAM empty(none, size);
        EXPECT_TRUE(handler->_reader(empty, iterator)) << chunk._tag << chunk._version;
        EXPECT_EQ(empty.GetPosition(), size);
        if (size == 0)
            continue;
        // A count past the bytes left fails the chunk.
        const u8 many[4] = {0xFF, 0xFF, 0xFF, 0x7F};
        CHUNK_STREAM corrupt(many, 4);
        EXPECT_FALSE(handler->_reader(corrupt, iterator)) << chunk._tag << chunk._version;
        CHUNK_STREAM cut(none, 2);
        EXPECT_FALSE(handler->_reader(cut, iterator)) << chunk._tag << chunk._version;
    }
}

TEST_F(ListIteratorTest, TheServiceOwnsAndPublishesTheSaveContext)
{
    EXPECT_EQ(COM_SAVE_CONTEXT::GetCurrent(), &_service->GetSaveContext());
    COM_HANDLE saved;
    saved.CreateNamed(CLASS_CATALOG, "savedCatalog");
    COM_HANDLE now;
    now.CreateNamed(CLASS_CATALOG, "nowCatalog");
    COM_SAVE_CONTEXT::TYPE_GROUP& group =
        _service->GetSaveContext().GetRestoredTable().PushBack(COM_SAVE_CONTEXT::TYPE_GROUP());
    group._classId = CLASS_CATALOG;
    group._entries.PushBack(COM_SAVE_CONTEXT::ENTRY{saved->GetInstanceId(), now, nullptr});
    COM_HANDLE out;
    EXPECT_TRUE(_service->GetSavedComHandle(out, CLASS_CATALOG, saved->GetInstanceId()));
    EXPECT_EQ(out, now);
    EXPECT_FALSE(_service->GetSavedComHandle(out, CLASS_CATALOG, 123456));
    EXPECT_TRUE(out.IsEmpty());
    _service->GetSaveContext().ClearRestoreTable();
}
} // namespace
} // namespace KMT

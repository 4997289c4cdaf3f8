// The communicator base class: its script methods on real instances, its text value, and
// properties read and written through handles.
#include "object_model/communicator.h"

#include "object_model/class_registry.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/com_declarations.h"
#include "object_model/com_handle.h"
#include "object_model/com_instance.h"
#include "object_model/tests/om_test_support.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace KMT;

namespace
{
class COMMUNICATOR_FIXTURE : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TESTING::EnsureObjectModel();
        _class = MODULE_ABC::Get()->GetClassDescriptor(COMMUNICATOR::CLASS_ID);
        _record = CreateResidentInstance(COM_SERVICE::Get()->GetDynamicDatabaseOrCreate(), 65, 42);
        _handle.Assign(_record);
    }
    void TearDown() override
    {
        _handle.Release();
        _record->ReleaseObject();
        _record->FreeRecord();
    }
    i64 Call(const char* method, void* out = nullptr)
    {
        const i32 index = _class->FindMethod(method);
        EXPECT_GE(index, 0) << method;
        return _class->GetMethodNative(index)(&_handle, out, nullptr);
    }

    COM_CLASS_DESCRIPTOR* _class = nullptr;
    COM_INSTANCE* _record = nullptr;
    COM_HANDLE _handle;
};
} // namespace

TEST_F(COMMUNICATOR_FIXTURE, ScriptMethodsReadTheSelfInstance)
{
    EXPECT_EQ(Call("GetType"), 65);
    EXPECT_EQ(Call("GetID"), 42);
    STRING name("unchanged");
    EXPECT_EQ(Call("GetName", &name), 1);
    EXPECT_STREQ(name.GetData(), "");
    _record->SetName("Readme");
    EXPECT_EQ(Call("GetName", &name), 1);
    EXPECT_STREQ(name.GetData(), "Readme");
    EXPECT_EQ(Call("IsLoaded"), 0);
    Call("Load");
    ASSERT_NE(_record->PeekObject(), nullptr);
    // A resident record's object is made on use; "IsLoaded" follows the ready bit alone.
    _record->SetFlags(COM_INSTANCE::FLAG_READY);
    EXPECT_EQ(Call("IsLoaded"), 1);
    EXPECT_TRUE(_record->PeekObject()->IsGameSaveEnabled());
    Call("DisableGameSave");
    EXPECT_TRUE(_record->HasFlags(COM_INSTANCE::FLAG_GAME_SAVE_DISABLED));
    EXPECT_FALSE(_record->PeekObject()->IsGameSaveEnabled());
}

TEST_F(COMMUNICATOR_FIXTURE, TextValueNamesClassAndInstance)
{
    _record->SetName("Readme");
    STRING text;
    _class->CallMethod(2, &_handle, &text, nullptr);
    EXPECT_STREQ(text.GetData(), "COMMUNICATOR[RAW_FILE / Readme]");
    // "Copy" copies the handle with its reference.
    COM_HANDLE copy;
    _class->CallMethod(5, &copy, &_handle, nullptr);
    EXPECT_EQ(copy.Get(), _record);
    EXPECT_EQ(_record->GetReferenceCount(), 2);
}

TEST_F(COMMUNICATOR_FIXTURE, PropertiesThroughHandles)
{
    COM_PROPERTY property;
    property._type = MODULE_ABC::Get()->GetClassDescriptor(14);
    // The hold count, right after the virtual table: any i32 field of the object serves.
    property._offset = 8;
    const i32 value = 1234;
    ASSERT_TRUE(property.SetNative(_handle, &value));
    i32 back = 0;
    ASSERT_TRUE(property.GetNative(_handle, &back));
    EXPECT_EQ(back, 1234);
    COM_HANDLE empty;
    EXPECT_FALSE(property.GetNative(empty, &back));

    // A communicator-typed property holds a counted handle.
    struct HOLDER
    {
        COM_HANDLE _target;
    } holder;
    COM_PROPERTY reference;
    reference._type = MODULE_ABC::Get()->GetClassDescriptor(65);
    reference._offset = 0;
    ASSERT_TRUE(reference.SetNative(static_cast<void*>(&holder), &_handle));
    EXPECT_EQ(holder._target.Get(), _record);
    EXPECT_EQ(_record->GetReferenceCount(), 2);
    COM_HANDLE read;
    ASSERT_TRUE(reference.GetNative(static_cast<const void*>(&holder), &read));
    EXPECT_EQ(read.Get(), _record);
    read.Release();
    holder._target.Release();
}

TEST_F(COMMUNICATOR_FIXTURE, ArgumentPackReleasesUntakenHandles)
{
    COM_ARGUMENT_PACK pack;
    pack.PushInt(7);
    const float vector[4] = {1, 2, 3, 4};
    pack.PushVector(vector);
    pack.PushComInstance(_handle);
    EXPECT_EQ(pack.GetLength(), 28);
    EXPECT_EQ(_record->GetReferenceCount(), 2);
    u64 packed = 0;
    std::memcpy(&packed, pack.GetBuffer() + 20, 8);
    EXPECT_EQ(packed, reinterpret_cast<u64>(_record));
    pack.Clear();
    EXPECT_EQ(_record->GetReferenceCount(), 1);

    // A reader that took the handle moved the read position past it: nothing is released.
    pack.PushComInstance(_handle);
    pack.SetReadPosition(8);
    pack.Clear();
    EXPECT_EQ(_record->GetReferenceCount(), 2);
    _record->Release(); // the reader's reference
    EXPECT_EQ(_record->GetReferenceCount(), 1);
}

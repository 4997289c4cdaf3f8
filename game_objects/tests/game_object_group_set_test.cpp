// Groups and collections driving their objects through their sets: create once until destroyed,
// activate, deactivate; collections over their groups, with late pushes left out; the boot.
#include "game_objects/game_object_group.h"
#include "game_objects/game_object_group_collection.h"
#include "game_objects/game_object_group_module.h"

#include "game_objects/tests/object_data_support.h"

#include "testing/object_model_scope.h"
#include "testing/temp_folder.h"
#include "testing/vm_scope.h"

#include "script/script_call.h"

#include "object_model/com_handle.h"

#include <gtest/gtest.h>

namespace KMT::TESTING
{
namespace
{
const char* const FIRST_GROUP_JSON = R"({"Objects": [{"Guid": 11, "Label": "GO_First"},
                                                     {"Guid": 12, "ParentGuid": 11, "Label": "GO_Under"}]})";
const char* const SECOND_GROUP_JSON = R"({"Objects": [{"Guid": 21, "Label": "GO_Second"}]})";
const char* const LATE_GROUP_JSON = R"({"Objects": [{"Guid": 31, "Label": "GO_Late"}]})";

class GroupSetTest : public OBJECT_DATA_TEST
{
protected:
    void SetUp() override
    {
        EnsureObjectModel();
        GAME_OBJECT_GROUP_MODULE::Create();
        OBJECT_DATA_TEST::SetUp();
    }

    static COM_HANDLE MakeGroup(const char* name, const char* json)
    {
        COM_HANDLE handle;
        handle.CreateNamed(CLASS_GAME_OBJECT_GROUP, name);
        auto* group = ComCast<GAME_OBJECT_GROUP>(handle.GetObject());
        EXPECT_NE(group, nullptr);
        if (group != nullptr)
        {
            EXPECT_TRUE(group->GetTemplate().SetDescriptionText(json));
        }
        return handle;
    }

    // Made and entered, neither registered nor active.
    static constexpr i32 ENTERED = STATE_RELEASED;

    static i32 StateOf(i64 id)
    {
        const GAME_OBJECT* object = Find(id);
        return object != nullptr ? object->GetState() : STATE_DESTROYED;
    }
};

TEST_F(GroupSetTest, GroupMakesItsObjectsOnceUntilDestroyed)
{
    COM_HANDLE handle = MakeGroup("SetGroup", FIRST_GROUP_JSON);
    auto* group = ComCast<GAME_OBJECT_GROUP>(handle.GetObject());
    ASSERT_NE(group, nullptr);
    group->Create();
    group->Create();
    EXPECT_EQ(group->GetSet().GetObjectCount(), 2u);
    EXPECT_EQ(StateOf(11), ENTERED);

    struct STEP
    {
        void (GAME_OBJECT_GROUP::*_operation)();
        i32 _state;
        bool _activated;
    };
    const STEP steps[] = {
        {&GAME_OBJECT_GROUP::Activate, STATE_ACTIVATED, true},
        {&GAME_OBJECT_GROUP::Activate, STATE_ACTIVATED, true},
        {&GAME_OBJECT_GROUP::Deactivate, STATE_REGISTERED_MAIN, false},
        {&GAME_OBJECT_GROUP::Destroy, STATE_DESTROYED, false},
        {&GAME_OBJECT_GROUP::Create, ENTERED, false},
    };
    for (const STEP& step : steps)
    {
        (group->*step._operation)();
        RunFramesUntilIdle();
        for (i64 id : {11, 12})
            EXPECT_EQ(StateOf(id), step._state) << id;
        EXPECT_EQ(group->GetSet().IsActivated(), step._activated);
    }
    group->Destroy();
    RunFramesUntilIdle();
    handle.Release();
}

TEST_F(GroupSetTest, CollectionDrivesTheGroupsItResolvedFirst)
{
    COM_HANDLE first = MakeGroup("SetFirst", FIRST_GROUP_JSON);
    COM_HANDLE second = MakeGroup("SetSecond", SECOND_GROUP_JSON);
    COM_HANDLE late = MakeGroup("SetLate", LATE_GROUP_JSON);
    COM_HANDLE self;
    self.CreateNamed(CLASS_GAME_OBJECT_GROUP_COLLECTION, "SetCollection");
    auto* collection = ComCast<GAME_OBJECT_GROUP_COLLECTION>(self.GetObject());
    ASSERT_NE(collection, nullptr);
    collection->Push(first);
    collection->Push(second);
    collection->Create();
    collection->Push(late);
    EXPECT_EQ(collection->GetSet().GetObjectCount(), 3u);
    EXPECT_EQ(StateOf(21), ENTERED);
    // The objects record the collection as their origin.
    ASSERT_NE(Find(21), nullptr);
    EXPECT_EQ(Find(21)->GetOrigin()._classId, static_cast<u32>(CLASS_GAME_OBJECT_GROUP_COLLECTION));

    // Activate after Create makes nothing new; the late group stays out.
    collection->Activate();
    collection->Activate();
    RunFramesUntilIdle();
    EXPECT_EQ(collection->GetSet().GetObjectCount(), 3u);
    for (i64 id : {11, 12, 21})
        EXPECT_EQ(StateOf(id), STATE_ACTIVATED) << id;
    EXPECT_EQ(StateOf(31), STATE_DESTROYED);

    collection->Deactivate();
    RunFramesUntilIdle();
    EXPECT_EQ(StateOf(11), STATE_REGISTERED_MAIN);
    collection->Destroy();
    RunFramesUntilIdle();
    EXPECT_FALSE(collection->GetSet().IsInstantiated());
    for (i64 id : {11, 12, 21})
        EXPECT_EQ(StateOf(id), STATE_DESTROYED) << id;
    self.Release();
}
TEST_F(GroupSetTest, ScriptMethodsDriveTheGroupsObjects)
{
    TEMP_FOLDER folder;
    WriteWholeFile(folder / "first.json", FIRST_GROUP_JSON);
    COM_HANDLE handle = MakeGroup("ScriptSetGroup", "{}");
    {
        VM_SCOPE vm(VM_SCOPE::SERVICES::OBJECT_MODEL);
        SCRIPT_CALL call(vm.GetState());
        ASSERT_TRUE(PushComHandle(call, handle));
        lua_setglobal(vm.GetState(), "group");
        struct STEP
        {
            const char* _script;
            i32 _state;
        };
        const std::string createFromJson = "group:CreateFromJson('" + (folder / "first.json") + "')";
        const STEP steps[] = {
            {"group:Create()", STATE_DESTROYED},
            {"group:Destroy()", STATE_DESTROYED},
            {createFromJson.c_str(), ENTERED},
            {"group:Activate()", STATE_ACTIVATED},
            {"group:Deactivate()", STATE_REGISTERED_MAIN},
            {"group:Destroy()", STATE_DESTROYED},
            {"group:Create() group:Create()", ENTERED},
            {"group:Destroy()", STATE_DESTROYED},
        };
        for (const STEP& step : steps)
        {
            SCOPED_TRACE(step._script);
            RunScript(vm.GetState(), step._script);
            RunFramesUntilIdle();
            EXPECT_EQ(StateOf(11), step._state);
        }
    }
    handle.Release();
}
} // namespace
} // namespace KMT::TESTING

// Game object sets: the life-cycle operations over the objects made from templates, in every
// order that matters; instantiation under a context name once until destruction; sets deleted
// once their jobs are done.
#include "game_objects/game_object_set.h"
#include "game_objects/game_object_template.h"

#include "game_objects/tests/object_data_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace KMT::TESTING
{
namespace
{
// Root 1 with child 2, and 3 on its own.
const char* const SET_TEMPLATE =
    R"({"Objects": [{"Guid": 1, "Label": "GO_Root"}, {"Guid": 2, "ParentGuid": 1, "Label": "GO_Child"},
                    {"Guid": 3, "Label": "GO_Alone"}]})";
const i64 SET_OBJECT_IDS[] = {1, 2, 3};

enum SET_OPERATION
{
    OP_INSTANTIATE,
    OP_REGISTER,
    OP_ACTIVATE,
    OP_DEACTIVATE,
    OP_UNREGISTER,
    OP_DESTROY,
};

// What the objects are after the operations: gone, entered only, registered, active.
enum OBJECT_STANDING
{
    GONE,
    ENTERED,
    REGISTERED,
    ACTIVE,
};

struct SET_CASE
{
    const char* _name;
    std::vector<SET_OPERATION> _operations;
    bool _instantiated, _registered, _activated;
    OBJECT_STANDING _standing;
};

class GameObjectSetTest : public OBJECT_DATA_TEST
{
protected:
    void SetUp() override
    {
        OBJECT_DATA_TEST::SetUp();
        ASSERT_TRUE(_template.SetDescriptionText(SET_TEMPLATE));
    }

    void Apply(GAME_OBJECT_SET& set, SET_OPERATION operation, const char* contextName = "")
    {
        switch (operation)
        {
        case OP_INSTANTIATE:
            set.InstantiateOne(&_template, GAME_OBJECT_REF(), contextName, true, GFM_RUN_HERE);
            break;
        case OP_REGISTER:
            set.RegisterAll(GFM_RUN_HERE);
            break;
        case OP_ACTIVATE:
            set.ActivateAll(GFM_RUN_HERE);
            break;
        case OP_DEACTIVATE:
            set.DeactivateAll(GFM_RUN_HERE, true);
            break;
        case OP_UNREGISTER:
            set.UnregisterAll(GFM_RUN_HERE);
            break;
        case OP_DESTROY:
            set.DestroyAll(GFM_RUN_HERE);
            break;
        }
    }

    static OBJECT_STANDING StandingOf(i64 id, i64 contextId = 0)
    {
        const GAME_OBJECT* object = Find(id, contextId);
        if (object == nullptr)
            return GONE;
        if (object->GetState() == STATE_ACTIVATED)
            return ACTIVE;
        if (object->GetState() >= STATE_REGISTERED_MAIN)
            return REGISTERED;
        return ENTERED;
    }

    GAME_OBJECT_GROUP_TEMPLATE _template;
};

TEST_F(GameObjectSetTest, OperationsFollowTheSetsStates)
{
    const SET_CASE cases[] = {
        {"nothing before instantiation", {OP_REGISTER, OP_ACTIVATE}, false, false, false, GONE},
        {"instantiated", {OP_INSTANTIATE}, true, false, false, ENTERED},
        {"registered", {OP_INSTANTIATE, OP_REGISTER}, true, true, false, REGISTERED},
        {"registered twice", {OP_INSTANTIATE, OP_REGISTER, OP_REGISTER}, true, true, false, REGISTERED},
        {"unregister only instantiated", {OP_INSTANTIATE, OP_UNREGISTER}, true, false, false, ENTERED},
        {"activated at once", {OP_INSTANTIATE, OP_ACTIVATE}, true, true, true, ACTIVE},
        {"activated after registration",
         {OP_INSTANTIATE, OP_REGISTER, OP_ACTIVATE},
         true,
         true,
         true,
         ACTIVE},
        {"deactivated", {OP_INSTANTIATE, OP_ACTIVATE, OP_DEACTIVATE}, true, true, false, REGISTERED},
        {"deactivate when not active", {OP_INSTANTIATE, OP_DEACTIVATE}, true, false, false, ENTERED},
        {"activated then unregistered",
         {OP_INSTANTIATE, OP_ACTIVATE, OP_UNREGISTER},
         true,
         false,
         false,
         ENTERED},
        {"destroyed", {OP_INSTANTIATE, OP_ACTIVATE, OP_DESTROY}, false, false, false, GONE},
        {"destroyed and made again",
         {OP_INSTANTIATE, OP_DESTROY, OP_INSTANTIATE},
         true,
         false,
         false,
         ENTERED},
    };
    for (const SET_CASE& test : cases)
    {
        SCOPED_TRACE(test._name);
        {
            GAME_OBJECT_SET set;
            for (SET_OPERATION operation : test._operations)
                Apply(set, operation);
            RunFramesUntilIdle();
            EXPECT_EQ(set.IsInstantiated(), test._instantiated);
            EXPECT_EQ(set.IsRegistered(), test._registered);
            EXPECT_EQ(set.IsActivated(), test._activated);
            EXPECT_EQ(set.GetObjectCount(), test._instantiated ? 3u : 0u);
            EXPECT_EQ(set.CopyTopObjects().GetCount(), test._instantiated ? 2u : 0u);
            for (i64 id : SET_OBJECT_IDS)
                EXPECT_EQ(StandingOf(id), test._standing) << id;
            EXPECT_EQ(set.GetJobCount(), 0u);
        }
        _world->DestroyAllObjects();
        RunFramesUntilIdle();
    }
}

TEST_F(GameObjectSetTest, SecondInstantiationKeepsTheFirstContextUntilDestroyed)
{
    GAME_OBJECT_SET set;
    const i64 first = static_cast<i64>(ElfHash("First"));
    const i64 second = static_cast<i64>(ElfHash("Second"));
    Apply(set, OP_INSTANTIATE, "First");
    Apply(set, OP_INSTANTIATE, "Second");
    EXPECT_STREQ(set.GetContextName().GetData(), "First");
    EXPECT_EQ(set.GetObjectCount(), 3u);
    EXPECT_EQ(StandingOf(1, second), GONE);
    EXPECT_EQ(StandingOf(1, first), ENTERED);

    Apply(set, OP_DESTROY);
    RunFramesUntilIdle();
    EXPECT_TRUE(set.GetContextName().IsEmpty());
    EXPECT_EQ(StandingOf(1, first), GONE);
    Apply(set, OP_INSTANTIATE, "Second");
    EXPECT_STREQ(set.GetContextName().GetData(), "Second");
    EXPECT_EQ(StandingOf(1, second), ENTERED);
    EXPECT_EQ(StandingOf(2, second), ENTERED);
}

TEST_F(GameObjectSetTest, QueuedJobsAreHeldAndFinishedByTheNextOperation)
{
    GAME_OBJECT_SET set;
    set.InstantiateOne(&_template, GAME_OBJECT_REF(), "", true, GFM_SECOND_QUEUE);
    EXPECT_TRUE(set.IsInstantiated());
    set.ActivateAll(GFM_RUN_HERE);
    EXPECT_EQ(set.GetJobCount(), 0u);
    EXPECT_EQ(set.GetObjectCount(), 3u);
    for (i64 id : SET_OBJECT_IDS)
        EXPECT_EQ(StandingOf(id), ACTIVE) << id;
    EXPECT_TRUE(set.IsIdle());
}

TEST_F(GameObjectSetTest, QueuedDeletionWaitsForTheJobsThenDestroysTheObjects)
{
    auto* set = new GAME_OBJECT_SET;
    set->InstantiateOne(&_template, GAME_OBJECT_REF(), "", true, GFM_SECOND_QUEUE);
    ASSERT_EQ(set->GetJobCount(), 1u);
    GAME_OBJECT_SET::QueueDelete(set);
    EXPECT_EQ(GAME_OBJECT_SET::GetQueuedDeleteCount(), 1u);
    for (u32 frame = 0; frame < 10000 && GAME_OBJECT_SET::GetQueuedDeleteCount() != 0; ++frame)
        TASK_MANAGER::Get()->RunFrame();
    EXPECT_EQ(GAME_OBJECT_SET::GetQueuedDeleteCount(), 0u);
    RunFramesUntilIdle();
    for (i64 id : SET_OBJECT_IDS)
        EXPECT_EQ(StandingOf(id), GONE) << id;
}
} // namespace
} // namespace KMT::TESTING

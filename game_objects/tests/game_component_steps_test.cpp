// The step queue's storage: records in blocks of their bucket keep their order past a block's end,
// join and leave their components' lifetime lists, accept records between partial runs and made
// apart, and restart their progress when a queue is used again.
#include "game_objects/tests/game_component_support.h"

using namespace KMT;
using namespace KMT::TESTING;

namespace
{
class ComponentStepQueueTest : public COMPONENT_TEST
{
protected:
    u32 ListenersOf(GAME_OBJECT* object)
    {
        u32 count = 0;
        for (GAME_COMPONENT_ABC* component : object->GetComponents())
            count += component->GetLifetimeListeners().GetListenerCount();
        return count;
    }
};

// Reports the budget gone after every record.
class STEPS_EMPTY_BUDGET : public STEP_TIME_BUDGET
{
public:
    bool Spend(double) override { return true; }
};
} // namespace

TEST_F(ComponentStepQueueTest, BucketsKeepTheirOrderAcrossBlocks)
{
    // Counts on both sides of a block's size, in two buckets.
    for (const u32 count : {1u, 63u, 64u, 65u, 200u})
    {
        std::vector<GAME_OBJECT*> objects;
        for (u32 i = 0; i < count; ++i)
        {
            const std::string late = "late" + std::to_string(i);
            const std::string early = "early" + std::to_string(i);
            objects.push_back(
                MakeObject(static_cast<i64>(_objects.size()) + 1, {{late.c_str(), 20}, {early.c_str(), 3}}));
            objects.back()->MarkRegister();
        }
        _log.Take();
        COMPONENT_STEP_QUEUE queue;
        for (GAME_OBJECT* object : objects)
            ASSERT_TRUE(object->Instantiate(queue));
        EXPECT_EQ(queue.GetCount(), 2 * count);
        EXPECT_TRUE(queue.Run());
        EXPECT_EQ(queue.GetCount(), 0u);
        std::vector<std::string> expected;
        for (const char* name : {"early", "late"})
            for (u32 i = 0; i < count; ++i)
                expected.push_back(name + std::to_string(i) + ".Instantiate");
        EXPECT_EQ(_log.Filter(".Instantiate"), expected) << count;
        for (GAME_OBJECT* object : objects)
            EXPECT_EQ(ListenersOf(object), 0u);
    }
}

TEST_F(ComponentStepQueueTest, QueuedRecordsListenAndADestroyedQueueLetsGo)
{
    std::vector<GAME_OBJECT*> objects;
    for (u32 i = 0; i < 100; ++i)
    {
        objects.push_back(MakeObject(i + 1, {{"a", 1}, {"b", 13}}));
        objects.back()->MarkRegister();
    }
    {
        COMPONENT_STEP_QUEUE queue;
        queue.SetBudget(nullptr);
        for (GAME_OBJECT* object : objects)
            object->Instantiate(queue);
        for (GAME_OBJECT* object : objects)
            EXPECT_EQ(ListenersOf(object), 2u);
    }
    for (GAME_OBJECT* object : objects)
        EXPECT_EQ(ListenersOf(object), 0u);
    EXPECT_TRUE(_log.TakeSteps().empty());
}

TEST_F(ComponentStepQueueTest, RecordsAddedBetweenPartialRunsJoinTheirBuckets)
{
    GAME_OBJECT* first = MakeObject(1, {{"A", 10}, {"B", 12}});
    GAME_OBJECT* second = MakeObject(2, {{"C", 11}, {"D", 2}});
    first->MarkRegister();
    second->MarkRegister();
    STEPS_EMPTY_BUDGET budget;
    COMPONENT_STEP_QUEUE queue;
    queue.SetBudget(&budget);
    ASSERT_TRUE(first->Instantiate(queue));
    EXPECT_FALSE(queue.Run());
    ASSERT_TRUE(second->Instantiate(queue));
    EXPECT_EQ(queue.GetCount(), 3u);
    while (!queue.Run())
    {
    }
    EXPECT_EQ(_log.TakeSteps(),
              (std::vector<std::string>{"A.Instantiate", "D.Instantiate", "C.Instantiate", "B.Instantiate"}));
    EXPECT_FLOAT_EQ(queue.GetProgress(), 1.0f);
}

TEST_F(ComponentStepQueueTest, AQueueUsedAgainCountsItsProgressAfresh)
{
    GAME_OBJECT* object = MakeObject(1, {{"A", 1}, {"B", 2}});
    object->MarkRegister();
    STEPS_EMPTY_BUDGET budget;
    COMPONENT_STEP_QUEUE queue;
    ASSERT_TRUE(object->Instantiate(queue));
    EXPECT_TRUE(queue.Run());
    EXPECT_FLOAT_EQ(queue.GetProgress(), 1.0f);
    queue.SetBudget(&budget);
    ASSERT_TRUE(object->RegisterThread(queue));
    EXPECT_FALSE(queue.Run());
    EXPECT_NEAR(queue.GetProgress(), 0.5f, 1e-5);
    EXPECT_TRUE(queue.Run());
    EXPECT_FLOAT_EQ(queue.GetProgress(), 1.0f);
}

TEST_F(ComponentStepQueueTest, RecordsMadeApartRunLikeTheQueuesOwn)
{
    struct CASE
    {
        const char* _name;
        bool _deleteFirst;
        std::vector<std::string> _expected;
    };
    const CASE cases[] = {
        {"alive", false, {"A.Instantiate"}},
        {"component deleted before the add", true, {}},
    };
    i64 id = 1;
    for (const CASE& c : cases)
    {
        GAME_OBJECT* object = MakeObject(id++, {{"A", 5}});
        object->MarkRegister();
        _log.Take();
        auto* record = new COMPONENT_STEP(STEP_INSTANTIATE, Component(object, 0), false, PROPERTY_NODE());
        EXPECT_EQ(record->GetBucket(), 5) << c._name;
        if (c._deleteFirst)
        {
            object->DeleteComponents();
            EXPECT_EQ(record->GetComponent(), nullptr) << c._name;
        }
        COMPONENT_STEP_QUEUE queue;
        queue.Add(record);
        EXPECT_TRUE(queue.Run()) << c._name;
        EXPECT_EQ(_log.TakeSteps(), c._expected) << c._name;
        if (!c._deleteFirst)
        {
            EXPECT_EQ(ListenersOf(object), 0u) << c._name;
        }
    }
}

TEST_F(ComponentStepQueueTest, TeardownBucketsMirrorPriorities)
{
    struct CASE
    {
        COMPONENT_STEP_CODE _code;
        i32 _priority;
        i32 _bucket;
    };
    const CASE cases[] = {
        {STEP_ACTIVATE, 1, 1},           {STEP_DEACTIVATE, 1, 24},      {STEP_INSTANTIATE, 0, 0},
        {STEP_REGISTER_MAIN, 25, 25},    {STEP_RELEASE, 25, 0},         {STEP_REGISTER_THREAD, 13, 13},
        {STEP_UNREGISTER_THREAD, 3, 22}, {STEP_UNREGISTER_MAIN, 30, 0}, {STEP_ACTIVATE, -4, 0},
    };
    i64 id = 1;
    for (const CASE& c : cases)
    {
        GAME_OBJECT* object = MakeObject(id++, {{"A", c._priority}});
        COMPONENT_STEP record(c._code, Component(object, 0), false, PROPERTY_NODE());
        EXPECT_EQ(record.GetBucket(), c._bucket) << c._code << " " << c._priority;
    }
}

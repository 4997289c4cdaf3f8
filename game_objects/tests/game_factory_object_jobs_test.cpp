// Tests of objects made from template data: abstract objects first, parents and bases in the
// batch, the missing-base message, contexts with their reference rewriting, the result set and
// the frame slices of REGISTER_ENTRIES, templates that go away, cut and corrupt data; copies of
// live templates into a context.
#include "game_objects/game_factory_object_jobs.h"
#include "game_objects/game_object_instantiate.h"
#include "game_objects/game_object_pool.h"
#include "game_objects/game_object_set.h"
#include "game_objects/game_object_template.h"

#include "game_objects/tests/object_data_support.h"

#include "core/chunk_stream.h"
#include "kernel/io/value_serializer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace KMT::TESTING
{
namespace
{
std::string DataComponent(const char* attributes)
{
    return std::string(R"({"IdHash": )") + Hash("GC_DATA_TEST") + R"(, "Guid": 77, "Attributes": [)" +
           attributes + "]}";
}

std::string Attribute(const char* name, const std::string& body)
{
    return std::string(R"({"IdHash": )") + Hash(name) + ", " + body + "}";
}

// Base 100 (abstract, Count 3); root 1 pointing at child 2 and outside (999); child 2 under 1;
// 3 made from base 100; 4 from a base that does not exist; a component of an unknown type on 1.
std::string SampleTemplate()
{
    const std::string baseComponent = DataComponent(Attribute("Count", R"("Value": 3)").c_str());
    const std::string rootComponent = DataComponent(
        (Attribute("Target", R"("ObjectId": 2)") + ", " +
         Attribute("Targets", R"("Array": [{"Guid": 1, "ObjectId": 2}, {"Guid": 2, "ObjectId": 999}])") +
         ", " + Attribute("Link", R"("ObjectGuid": 1, "Guid": 5)"))
            .c_str());
    return std::string(R"({"Abstract": [{"Guid": 100, "Label": "Base", "Components": [)") + baseComponent +
           R"(]}], "Objects": [{"Guid": 1, "Label": "Root", "Components": [)" + rootComponent +
           R"(, {"IdHash": 12345, "Guid": 9}]}, {"Guid": 2, "ParentGuid": 1, "Label": "Child"},
              {"Guid": 3, "BaseGuid": 100, "Label": "FromBase"},
              {"Guid": 4, "BaseGuid": 555, "ParentGuid": 1, "Label": "Orphan"}]})";
}

class ObjectJobsTest : public OBJECT_DATA_TEST
{
protected:
    // Runs CREATE_OBJECTS with REGISTER_ENTRIES at once on this thread.
    void Create(GAME_OBJECT_GROUP_TEMPLATE& record, const char* contextName, GAME_OBJECT_SET* set,
                const GAME_OBJECT_REF& owner = GAME_OBJECT_REF())
    {
        auto* job = static_cast<CREATE_OBJECTS_JOB*>(_factory->CreateJob(GFJ_CREATE_OBJECTS));
        ASSERT_NE(job, nullptr);
        job->AddTemplate(&record);
        job->SetContextName(contextName);
        job->SetResultSet(set);
        job->SetOwner(owner);
        _factory->Submit(job, GFM_RUN_HERE);
    }
};

TEST_F(ObjectJobsTest, TemplateDataMakesAbstractObjectsFirstWithParentsBasesAndComponents)
{
    GAME_OBJECT_GROUP_TEMPLATE record;
    record.SetOwner(19000, 7);
    ASSERT_TRUE(record.SetDescriptionText(SampleTemplate().c_str()));
    GAME_OBJECT_SET set;
    testing::internal::CaptureStderr();
    Create(record, "", &set);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors,
              "Script Error : [GAME OBJECT Creation Error] Cannot create object with GUID = Id: 22b, Ctx: "
              "0 !! (ParentId: 1). Please check!! Name found = Orphan\n");

    GAME_OBJECT* base = Find(100);
    GAME_OBJECT* root = Find(1);
    GAME_OBJECT* child = Find(2);
    GAME_OBJECT* fromBase = Find(3);
    ASSERT_NE(base, nullptr);
    ASSERT_NE(root, nullptr);
    ASSERT_NE(child, nullptr);
    ASSERT_NE(fromBase, nullptr);
    EXPECT_EQ(Find(4), nullptr);
    EXPECT_TRUE(base->HasFlag(GAME_OBJECT::FLAG_ABSTRACT));
    EXPECT_FALSE(root->HasFlag(GAME_OBJECT::FLAG_ABSTRACT));
    EXPECT_FALSE(root->IsDynamic());
    EXPECT_TRUE(root->HasFlag(GAME_OBJECT::FLAG_SAVE_DEFINITION));
    EXPECT_EQ(root->GetOrigin()._classId, 19000u);
    EXPECT_EQ(root->GetOrigin()._instanceId, 7u);
    EXPECT_STREQ(root->GetLabel().GetData(), "Root");
    EXPECT_EQ(child->GetParentIdentity(), (GAME_OBJECT_IDENTITY{1, 0}));
    // The unknown type adds nothing.
    ASSERT_EQ(root->GetComponents().GetCount(), 1u);
    auto* data = ComponentOf<GC_DATA_TEST>(root);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->GetGuid(), 77u);
    EXPECT_EQ(data->_target._id, 2);
    // The base's copy is the described object, with the base's component values.
    EXPECT_STREQ(fromBase->GetLabel().GetData(), "FromBase");
    ASSERT_NE(ComponentOf<GC_DATA_TEST>(fromBase), nullptr);
    EXPECT_EQ(ComponentOf<GC_DATA_TEST>(fromBase)->_count._value, 3);

    ASSERT_EQ(set.GetObjectCount(), 4u);
    std::vector<i64> tops;
    for (const GAME_OBJECT_REF& top : set.CopyTopObjects())
        tops.push_back(top.GetId());
    EXPECT_EQ(tops, (std::vector<i64>{100, 1, 3}));
}

TEST_F(ObjectJobsTest, ContextMovesTheBatchAndRewritesReferencesIntoIt)
{
    GAME_OBJECT_GROUP_TEMPLATE record;
    ASSERT_TRUE(record.SetDescriptionText(SampleTemplate().c_str()));
    testing::internal::CaptureStderr();
    Create(record, "Level", nullptr);
    testing::internal::GetCapturedStderr();
    const i64 level = static_cast<i64>(ElfHash("Level"));
    GAME_OBJECT* root = Find(1, level);
    GAME_OBJECT* child = Find(2, level);
    ASSERT_NE(root, nullptr);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(Find(1), nullptr);
    EXPECT_STREQ(root->GetContextName().GetData(), "Level");
    EXPECT_EQ(child->GetParentIdentity(), (GAME_OBJECT_IDENTITY{1, level}));
    EXPECT_FALSE(child->IsDynamic());
    // A root of the batch has no parent in it: dynamic, owned by the job's owner (none).
    EXPECT_TRUE(root->IsDynamic());
    EXPECT_EQ(root->GetParentIdentity(), GAME_OBJECT_IDENTITY());
    auto* data = ComponentOf<GC_DATA_TEST>(root);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->_target._contextId, level);
    ASSERT_EQ(data->_targets._elements.GetCount(), 2u);
    EXPECT_EQ(data->_targets._elements[0]._contextId, level);
    // Outside the batch: unchanged.
    EXPECT_EQ(data->_targets._elements[1]._id, 999);
    EXPECT_EQ(data->_targets._elements[1]._contextId, 0);
    EXPECT_EQ(data->_link._contextId, level);
}

TEST_F(ObjectJobsTest, RepeatedIdentityAppliesTheSecondDescriptionToTheFirstObject)
{
    GAME_OBJECT_GROUP_TEMPLATE record;
    ASSERT_TRUE(record.SetDescriptionText(
        R"({"Objects": [{"Guid": 5, "Context": "A", "Label": "First"}, {"Guid": 5, "Context": "A", "Label": "Second"}]})"));
    GAME_OBJECT_SET set;
    Create(record, "", &set);
    EXPECT_EQ(set.GetObjectCount(), 1u);
    GAME_OBJECT* object = Find(5, static_cast<i64>(ElfHash("A")));
    ASSERT_NE(object, nullptr);
    EXPECT_STREQ(object->GetLabel().GetData(), "Second");
    EXPECT_STREQ(object->GetContextName().GetData(), "A");
}

TEST_F(ObjectJobsTest, OwnerTakesTheParentPlaceOfObjectsWhoseParentIsOutsideTheBatch)
{
    GAME_OBJECT* owner = new GAME_OBJECT();
    owner->SetIdentity(50, 0);
    ASSERT_TRUE(_world->RegisterEntry(owner));
    GAME_OBJECT_GROUP_TEMPLATE record;
    ASSERT_TRUE(record.SetDescriptionText(
        R"({"Objects": [{"Guid": 6, "ParentGuid": 700}, {"Guid": 7, "ParentGuid": 6}]})"));
    Create(record, "", nullptr, GAME_OBJECT_REF(owner));
    ASSERT_NE(Find(6), nullptr);
    EXPECT_EQ(Find(6)->GetParentIdentity(), (GAME_OBJECT_IDENTITY{50, 0}));
    EXPECT_EQ(Find(7)->GetParentIdentity(), (GAME_OBJECT_IDENTITY{6, 0}));
}

TEST_F(ObjectJobsTest, RequiredComponentsAreAddedOnceAndMarked)
{
    GAME_OBJECT_GROUP_TEMPLATE record;
    const std::string text = std::string(R"({"Objects": [{"Guid": 8, "Components": [{"IdHash": )") +
                             Hash("GC_DATA_NEEDS") + R"(, "Guid": 1}, {"IdHash": )" + Hash("GC_DATA_NEEDS") +
                             R"(, "Guid": 2}]}]})";
    ASSERT_TRUE(record.SetDescriptionText(text.c_str()));
    Create(record, "", nullptr);
    GAME_OBJECT* object = Find(8);
    ASSERT_NE(object, nullptr);
    // The second description of the same type updates the first component.
    ASSERT_EQ(object->GetComponents().GetCount(), 2u);
    GAME_COMPONENT_ABC* part = object->GetComponentExact(GC_DATA_PART::GetType());
    ASSERT_NE(part, nullptr);
    EXPECT_TRUE(part->HasFlag(GAME_COMPONENT_ABC::FLAG_FROM_DEPENDENCY));
    EXPECT_NE(part->GetGuid(), 0u);
}

TEST_F(ObjectJobsTest, RegisterEntriesSlicesAFrameAndFillsTheResultSetLast)
{
    ARRAY<GAME_OBJECT*> objects;
    for (i64 id = 1; id <= 12; ++id)
    {
        auto* object = new GAME_OBJECT();
        object->SetIdentity(id, 0);
        object->SetParentIdentity({id == 1 ? 0 : 1, 0});
        object->AddComponent(GC_DATA_SLOW::Create());
        objects.PushBack(object);
    }
    auto* job = static_cast<REGISTER_ENTRIES_JOB*>(_factory->CreateJob(GFJ_REGISTER_ENTRIES));
    ASSERT_TRUE(job->IsTimeSliced());
    GAME_OBJECT_SET set;
    job->AddPending(objects);
    job->SetResultSet(&set);
    u32 calls = 0;
    u32 entered = 0;
    bool done = false;
    while (!done && calls < 100)
    {
        done = job->MainStepBefore();
        ++calls;
        EXPECT_GT(job->GetDone().GetCount(), entered) << "every call enters at least one";
        entered = job->GetDone().GetCount();
        if (!done)
        {
            EXPECT_EQ(set.GetObjectCount(), 0u);
        }
    }
    EXPECT_TRUE(done);
    EXPECT_GT(calls, 1u);
    EXPECT_EQ(set.GetObjectCount(), 12u);
    ASSERT_EQ(set.CopyTopObjects().GetCount(), 1u);
    EXPECT_EQ(set.CopyTopObjects()[0].GetId(), 1);
}

TEST_F(ObjectJobsTest, TemplateThatGoesAwayLeavesThePendingJob)
{
    auto* record = new GAME_OBJECT_GROUP_TEMPLATE();
    ASSERT_TRUE(record->SetDescriptionText(R"({"Objects": [{"Guid": 9}]})"));
    auto* job = static_cast<CREATE_OBJECTS_JOB*>(_factory->CreateJob(GFJ_CREATE_OBJECTS));
    job->AddTemplate(record);
    _factory->SetHold();
    _factory->Submit(job, GFM_SECOND_QUEUE);
    delete record;
    EXPECT_EQ(job->GetTemplateCount(), 0u);
    _factory->ReleaseHold();
    RunFramesUntilIdle();
    EXPECT_EQ(Find(9), nullptr);
}

TEST_F(ObjectJobsTest, CutOrCorruptTemplateDataMakesNothing)
{
    const std::string text = SampleTemplate();
    GAME_OBJECT_GROUP_TEMPLATE record;
    EXPECT_FALSE(record.SetDescriptionText(text.substr(0, text.size() / 2).c_str()));
    Create(record, "", nullptr);
    EXPECT_EQ(Find(1), nullptr);

    GAME_OBJECT_GROUP_TEMPLATE good;
    ASSERT_TRUE(good.SetDescriptionText(text.c_str()));
    std::vector<u8> stored{0};
    const u32 size = good.GetDescription().GetSize();
    for (int i = 0; i < 4; ++i)
        stored.push_back(static_cast<u8>(size >> (8 * i)));
    stored.insert(stored.end(), good.GetDescription().GetData(), good.GetDescription().GetData() + size);
    const auto readFrom = [](GAME_OBJECT_GROUP_TEMPLATE& into, const std::vector<u8>& bytes)
    {
        CHUNK_STREAM stream(bytes.data(), static_cast<u32>(bytes.size()));
        CHUNK_VALUE_READER reader(&stream);
        return into.ReadDescription(reader);
    };
    GAME_OBJECT_GROUP_TEMPLATE copy;
    ASSERT_TRUE(readFrom(copy, stored));
    const std::vector<u8> cut(stored.begin(), stored.begin() + static_cast<long>(stored.size() / 2));
    EXPECT_FALSE(readFrom(copy, cut));
    EXPECT_TRUE(copy.IsEmpty());
    std::mt19937 random(14);
    for (int trial = 0; trial < 200; ++trial)
    {
        std::vector<u8> flipped = stored;
        flipped[5 + random() % size] ^= static_cast<u8>(1u << (random() % 8));
        GAME_OBJECT_GROUP_TEMPLATE damaged;
        testing::internal::CaptureStderr();
        // In a context, objects whose damaged parent lies outside the batch become unowned
        // dynamic objects, which the world's teardown destroys.
        if (readFrom(damaged, flipped))
            Create(damaged, "Flipped", nullptr);
        testing::internal::GetCapturedStderr();
        RunFramesUntilIdle();
        _world->DestroyAllObjects();
    }
}

TEST_F(ObjectJobsTest, InstantiateTemplatesCopiesTreesIntoAContext)
{
    GAME_OBJECT_GROUP_TEMPLATE record;
    ASSERT_TRUE(
        record.SetDescriptionText((std::string(R"({"Objects": [{"Guid": 20, "Label": "T", "Components": [)") +
                                   DataComponent((Attribute("Target", R"("ObjectId": 21)") + ", " +
                                                  Attribute("Link", R"("ObjectGuid": 999)"))
                                                     .c_str()) +
                                   R"(]}, {"Guid": 21, "ParentGuid": 20, "Label": "TChild"}]})")
                                      .c_str()));
    Create(record, "", nullptr);
    ASSERT_NE(Find(20), nullptr);
    auto* job = static_cast<INSTANTIATE_TEMPLATES_JOB*>(_factory->CreateJob(GFJ_INSTANTIATE_TEMPLATES));
    job->AddSource(GAME_OBJECT_REF(20, 0));
    job->AddSource(GAME_OBJECT_REF(404, 0));
    job->SetContextName("Copy");
    _factory->Submit(job, GFM_RUN_HERE);
    const i64 copy = static_cast<i64>(ElfHash("Copy"));
    GAME_OBJECT* root = Find(20, copy);
    GAME_OBJECT* child = Find(21, copy);
    ASSERT_NE(root, nullptr);
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(root->IsDynamic());
    EXPECT_STREQ(root->GetLabel().GetData(), "T");
    EXPECT_STREQ(child->GetContextName().GetData(), "Copy");
    EXPECT_EQ(child->GetParentIdentity(), (GAME_OBJECT_IDENTITY{20, copy}));
    auto* data = ComponentOf<GC_DATA_TEST>(root);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->GetGuid(), 77u);
    EXPECT_EQ(data->_target._contextId, copy);
    EXPECT_EQ(data->_link._id, 999);
    EXPECT_EQ(data->_link._contextId, 0);
}

TEST_F(ObjectJobsTest, PoolServesReadyCopiesAndRefillsInALaterFrame)
{
    GAME_OBJECT_GROUP_TEMPLATE record;
    ASSERT_TRUE(record.SetDescriptionText(
        (std::string(R"({"Objects": [{"Guid": 30, "Label": "Pooled", "Components": [)") +
         DataComponent(Attribute("Count", R"("Value": 4)").c_str()) + "]}]}")
            .c_str()));
    Create(record, "", nullptr);
    GAME_OBJECT* templateObject = Find(30);
    ASSERT_NE(templateObject, nullptr);
    INSTANCE_POOL* pool = CreateInstancePool(*templateObject);
    EXPECT_EQ(CreateInstancePool(*templateObject), pool);
    EXPECT_EQ(pool->GetTop(), -1);
    pool->SetSize(2);
    EXPECT_TRUE(pool->IsRefillWanted());
    TASK_MANAGER::Get()->RunFrame();
    RunFramesUntilIdle();
    EXPECT_EQ(pool->GetTop(), 1);
    EXPECT_FALSE(pool->IsRefillWanted());

    auto* job = static_cast<INSTANTIATE_TEMPLATES_JOB*>(_factory->CreateJob(GFJ_INSTANTIATE_TEMPLATES));
    job->AddSource(GAME_OBJECT_REF(30, 0));
    job->SetContextName("P");
    _factory->Submit(job, GFM_RUN_HERE);
    GAME_OBJECT* copy = Find(30, static_cast<i64>(ElfHash("P")));
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy->GetLabel().GetData(), "Pooled");
    ASSERT_NE(ComponentOf<GC_DATA_TEST>(copy), nullptr);
    EXPECT_EQ(ComponentOf<GC_DATA_TEST>(copy)->_count._value, 4);
    EXPECT_EQ(pool->GetTop(), 0);
    EXPECT_TRUE(pool->IsRefillWanted());
    TASK_MANAGER::Get()->RunFrame();
    RunFramesUntilIdle();
    EXPECT_EQ(pool->GetTop(), 1);

    pool->SetSize(0);
    EXPECT_EQ(pool->GetTop(), -1);
    EXPECT_FALSE(pool->HasFreeSlot());
}

TEST_F(ObjectJobsTest, CreateObjectInstanceMakesOneInstancePerContext)
{
    GAME_OBJECT_GROUP_TEMPLATE record;
    ASSERT_TRUE(record.SetDescriptionText(R"({"Objects": [{"Guid": 40, "Label": "Once"}]})"));
    Create(record, "", nullptr);
    GAME_OBJECT* owner = new GAME_OBJECT();
    owner->SetIdentity(41, 0);
    ASSERT_TRUE(_world->RegisterEntry(owner));
    GAME_OBJECT_REF templateRef(40, 0);
    const u32 before = _world->GetUnownedObjectCount();
    GAME_OBJECT_REF first = CreateObjectInstance(templateRef, "Twice", GAME_OBJECT_REF(owner), true);
    ASSERT_NE(first.GetObject(), nullptr);
    EXPECT_EQ(first.GetContextId(), static_cast<i64>(ElfHash("Twice")));
    EXPECT_EQ(first.GetObject()->GetOwnerIdentity(), (GAME_OBJECT_IDENTITY{41, 0}));
    EXPECT_TRUE(first.GetObject()->HasFlag(GAME_OBJECT::FLAG_SAVE_DEFINITION));
    EXPECT_EQ(_world->GetUnownedObjectCount(), before);
    GAME_OBJECT_REF second = CreateObjectInstance(templateRef, "Twice", GAME_OBJECT_REF(owner), true);
    EXPECT_EQ(second.GetObject(), first.GetObject());
    GAME_OBJECT_REF missing(404, 0);
    GAME_OBJECT_REF none = CreateObjectInstance(missing, "Twice", GAME_OBJECT_REF(), true);
    EXPECT_EQ(none.GetObject(), nullptr);
    EXPECT_EQ(_factory->GetLiveJobCount(), 0u);
}

TEST_F(ObjectJobsTest, AbstractObjectsOfEveryTemplateExistBeforeAnyConcreteOne)
{
    // The first template's object is made from a base that only the second template holds.
    GAME_OBJECT_GROUP_TEMPLATE first;
    ASSERT_TRUE(first.SetDescriptionText(R"({"Objects": [{"Guid": 80, "BaseGuid": 81, "Label": "Made"}]})"));
    GAME_OBJECT_GROUP_TEMPLATE second;
    ASSERT_TRUE(second.SetDescriptionText(R"({"Abstract": [{"Guid": 81, "Label": "Base"}]})"));
    auto* job = static_cast<CREATE_OBJECTS_JOB*>(_factory->CreateJob(GFJ_CREATE_OBJECTS));
    job->AddTemplate(&first);
    job->AddTemplate(&second);
    testing::internal::CaptureStderr();
    _factory->Submit(job, GFM_RUN_HERE);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_NE(Find(80), nullptr);
    EXPECT_STREQ(Find(80)->GetLabel().GetData(), "Made");
    EXPECT_TRUE(Find(81)->HasFlag(GAME_OBJECT::FLAG_ABSTRACT));
}

TEST_F(ObjectJobsTest, MissingBaseMessages)
{
    const struct
    {
        const char* _description;
        const char* _line;
    } cases[] = {
        {R"({"Guid": 1, "BaseGuid": 255, "BaseContext": "C"})",
         "Script Error : [GAME OBJECT Creation Error] Cannot create object with GUID = Id: ff, Ctx: 43 !! "
         "(ParentId: 0). Please check!!\n"},
        {R"({"Guid": 1, "BaseGuid": 16, "ParentGuid": 32, "Label": ""})",
         "Script Error : [GAME OBJECT Creation Error] Cannot create object with GUID = Id: 10, Ctx: 0 !! "
         "(ParentId: 20). Please check!! Name found = \n"},
    };
    for (const auto& c : cases)
    {
        GAME_OBJECT_GROUP_TEMPLATE record;
        ASSERT_TRUE(
            record.SetDescriptionText((std::string(R"({"Objects": [)") + c._description + "]}").c_str()));
        testing::internal::CaptureStderr();
        Create(record, "", nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c._line);
        EXPECT_EQ(Find(1), nullptr);
    }
}

TEST_F(ObjectJobsTest, SpawnJobWithoutIdentityMakesNothing)
{
    auto* job = static_cast<SPAWN_OBJECT_JOB*>(_factory->CreateJob(GFJ_SPAWN_OBJECT));
    job->GetComponentTypes().PushBack(ElfHash("GC_DATA_PART"));
    _factory->Submit(job, GFM_RUN_HERE);
    EXPECT_EQ(Find(0), nullptr);
}

TEST_F(ObjectJobsTest, SpawnJobSkipsTypeHashesWithoutARegisteredType)
{
    auto* job = static_cast<SPAWN_OBJECT_JOB*>(_factory->CreateJob(GFJ_SPAWN_OBJECT));
    job->SetIdentity({90, 0});
    job->SetLabel("Spawned");
    job->GetComponentTypes().PushBack(12345);
    job->GetComponentTypes().PushBack(ElfHash("GC_DATA_PART"));
    _factory->Submit(job, GFM_RUN_HERE);
    GAME_OBJECT* object = Find(90);
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(object->IsDynamic());
    EXPECT_TRUE(object->HasFlag(GAME_OBJECT::FLAG_SAVE_DEFINITION));
    ASSERT_EQ(object->GetComponents().GetCount(), 1u);
    EXPECT_NE(object->GetComponentExact(GC_DATA_PART::GetType()), nullptr);
}

// The batch's one map gives what rewriting the references to each object's old identity, one
// object after another, gives.
TEST(IdentityRemapTest, OneMapMatchesTheObjectByObjectWalk)
{
    std::mt19937 random(5);
    for (int trial = 0; trial < 20; ++trial)
    {
        const u32 count = 1 + random() % 40;
        std::vector<GAME_OBJECT_IDENTITY> olds;
        for (u32 i = 0; i < count; ++i)
        {
            // Some old identities already lie in the target context.
            const u32 pick = random() % 3;
            olds.push_back({static_cast<i64>(1 + random() % 60), pick == 2 ? 77 : static_cast<i64>(pick)});
        }
        std::vector<GAME_OBJECT_IDENTITY> refs;
        for (u32 i = 0; i < 200; ++i)
            refs.push_back({static_cast<i64>(1 + random() % 70), static_cast<i64>(random() % 4)});
        const i64 context = 77;
        std::vector<GAME_OBJECT_IDENTITY> walked = refs;
        for (u32 i = 0; i < count; ++i)
        {
            // Repeated identities were merged into one object of the batch.
            bool repeat = false;
            for (u32 j = 0; j < i; ++j)
                repeat = repeat || olds[j] == olds[i];
            if (repeat)
                continue;
            const GAME_OBJECT_IDENTITY to{olds[i]._id, context};
            for (GAME_OBJECT_IDENTITY& ref : walked)
                if (ref == olds[i])
                    ref = to;
        }
        IDENTITY_REMAP map;
        for (u32 i = 0; i < count; ++i)
        {
            bool repeat = false;
            for (u32 j = 0; j < i; ++j)
                repeat = repeat || olds[j] == olds[i];
            if (!repeat)
                map.Add(olds[i], {olds[i]._id, context});
        }
        std::vector<GAME_OBJECT_IDENTITY> mapped = refs;
        for (GAME_OBJECT_IDENTITY& ref : mapped)
            if (const GAME_OBJECT_IDENTITY* to = map.Find(ref))
                ref = *to;
        ASSERT_EQ(mapped.size(), walked.size());
        for (size_t i = 0; i < mapped.size(); ++i)
            EXPECT_EQ(mapped[i], walked[i]) << trial << " " << i;
    }
}
} // namespace
} // namespace KMT::TESTING

// Tests of the restoring kinds: saved objects made again unless still live, taken through
// registration and activation with their saved state, and completed; the frame budget and the
// save service's list of objects being restored.
#include "game_objects/game_factory_restore_jobs.h"
#include "game_objects/game_object_store.h"
#include "game_objects/types/object_model_services.h"

#include "game_objects/tests/object_data_support.h"

#include <gtest/gtest.h>

namespace KMT::TESTING
{
namespace
{
int g_postRestores = 0;
int g_restoredValue = 0;

class RESTORED_INSTANCE : public GAME_COMPONENT_INSTANCE
{
public:
    void OnRegisterThread(PROPERTY_NODE node) override
    {
        i32 value = 0;
        if (node.IsValid() && node.ReadI32("Value", value))
            g_restoredValue = value;
    }
    bool StoreInstanceState(PROPERTY_NODE node) override { return node.AddI32("Value", 41) != nullptr; }
    bool PostRestore(void*) override
    {
        ++g_postRestores;
        return true;
    }
};

class GC_DATA_RESTORED : public GC_TYPE<GC_DATA_RESTORED>
{
public:
    static constexpr const char* TYPE_NAME = "GC_DATA_RESTORED";
    using INSTANCE_DATA = RESTORED_INSTANCE;
};

class RestoreJobsTest : public OBJECT_DATA_TEST
{
protected:
    void SetUp() override
    {
        g_postRestores = 0;
        g_restoredValue = 0;
        GAME_ENGINE::Destroy();
        _world = GAME_ENGINE::Create();
        RegisterObjectModelTypes();
        GC_DATA_TEST::RegisterType();
        GC_DATA_RESTORED::RegisterType();
        _world->StartServices();
        _factory = &_world->GetFactory();
    }

    // One saved object as the world save writes it: "Basics" with "Dynamic" and "Guid", "Data".
    static void SaveObject(PROPERTY_NODE objects, GAME_OBJECT& object)
    {
        const PROPERTY_NODE element = objects.AddArrayObject();
        const PROPERTY_NODE basics = element.AddObject("Basics");
        basics.AddI8("Dynamic", object.IsDynamic() ? 1 : 0);
        const PROPERTY_NODE guid = basics.AddObject("Guid");
        guid.AddI64("Id", object.GetId());
        guid.AddI64("ContextId", object.GetContextId());
        ASSERT_TRUE(StoreDefinition(object, element.AddObject("Data")));
    }
};

TEST_F(RestoreJobsTest, SavedObjectsComeBackRegisteredActivatedAndCompleted)
{
    PROPERTY_TREE tree(PROPERTY_TREE::FLAG_KEEP_NAMES);
    const PROPERTY_NODE objects = tree.AddTopObject("Root").AddArray("Objects");
    auto* saved = new GAME_OBJECT(false, true);
    saved->SetIdentity(60, 0);
    saved->SetLabel("Saved");
    auto* data = static_cast<GC_DATA_TEST*>(GC_DATA_TEST::Create());
    data->_count._value = 9;
    saved->AddComponent(data);
    saved->AddComponent(GC_DATA_RESTORED::Create());
    SaveObject(objects, *saved);
    const PROPERTY_NODE instance = tree.AddTopObject("Instance");
    instance.AddObject("GC_DATA_RESTORED").AddI32("Value", 41);
    saved->DeleteComponents();
    delete saved;
    // A saved object whose identity is still live is not made again.
    auto* live = new GAME_OBJECT();
    live->SetIdentity(61, 0);
    live->SetLabel("Live");
    ASSERT_TRUE(_world->RegisterEntry(live));
    auto* twin = new GAME_OBJECT();
    twin->SetIdentity(61, 0);
    twin->SetLabel("Twin");
    SaveObject(objects, *twin);
    delete twin;

    auto* make = static_cast<RESTORE_OBJECTS_JOB*>(_factory->CreateJob(GFJ_RESTORE_OBJECTS));
    make->SetObjectsNode(objects);
    _factory->Submit(make, GFM_RUN_HERE);
    GAME_OBJECT* restored = Find(60);
    ASSERT_NE(restored, nullptr);
    EXPECT_STREQ(restored->GetLabel().GetData(), "Saved");
    EXPECT_STREQ(Find(61)->GetLabel().GetData(), "Live");
    ASSERT_NE(ComponentOf<GC_DATA_TEST>(restored), nullptr);
    EXPECT_EQ(ComponentOf<GC_DATA_TEST>(restored)->_count._value, 9);

    auto* reg = static_cast<RESTORE_REGISTER_JOB*>(_factory->CreateJob(GFJ_RESTORE_REGISTER));
    reg->AddRestoreEntry(GAME_OBJECT_REF(60, 0), instance);
    reg->AddRestoreEntry(GAME_OBJECT_REF(404, 0), PROPERTY_NODE());
    _factory->Submit(reg, GFM_RUN_HERE);
    EXPECT_EQ(_factory->GetFrameBudget(), RESTORE_REGISTER_JOB::RESTORE_FRAME_BUDGET_MS);
    EXPECT_EQ(restored->GetState(), STATE_REGISTERED_MAIN);
    EXPECT_EQ(g_restoredValue, 41);
    ASSERT_NE(GS_SAVE_SERVICE::Find(), nullptr);
    EXPECT_EQ(GS_SAVE_SERVICE::Find()->_restoredIdentities.GetCount(), 0u);

    auto* activate = static_cast<RESTORE_ACTIVATE_JOB*>(_factory->CreateJob(GFJ_RESTORE_ACTIVATE));
    activate->AddRestoreEntry(GAME_OBJECT_REF(60, 0), instance);
    _factory->Submit(activate, GFM_RUN_HERE);
    EXPECT_EQ(restored->GetState(), STATE_ACTIVATED);

    auto* post = static_cast<POST_RESTORE_JOB*>(_factory->CreateJob(GFJ_POST_RESTORE));
    post->AddRestoreEntry(GAME_OBJECT_REF(60, 0), instance);
    post->AddRestoreEntry(GAME_OBJECT_REF(404, 0), PROPERTY_NODE());
    _factory->Submit(post, GFM_RUN_HERE);
    EXPECT_EQ(g_postRestores, 1);
}

TEST_F(RestoreJobsTest, DamagedDefinitionDropsItsObjectOnly)
{
    PROPERTY_TREE tree(PROPERTY_TREE::FLAG_KEEP_NAMES);
    const PROPERTY_NODE objects = tree.AddTopObject("Root").AddArray("Objects");
    const PROPERTY_NODE missing = objects.AddArrayObject();
    missing.AddObject("Basics").AddObject("Guid").AddI64("Id", 70);
    auto* good = new GAME_OBJECT();
    good->SetIdentity(71, 0);
    SaveObject(objects, *good);
    delete good;
    auto* make = static_cast<RESTORE_OBJECTS_JOB*>(_factory->CreateJob(GFJ_RESTORE_OBJECTS));
    make->SetObjectsNode(objects);
    _factory->Submit(make, GFM_RUN_HERE);
    EXPECT_EQ(Find(70), nullptr);
    EXPECT_NE(Find(71), nullptr);
}
} // namespace
} // namespace KMT::TESTING

// The world's own components: aliases and alias banks redirect and clear, activation
// configuration steers children and packages, shared objects stay with their last owner, the
// registration task tells its listeners, and the declared sizes and metadata.
#include "game_objects/game_factory_set_jobs.h"
#include "game_objects/game_object_group_collection.h"
#include "game_objects/game_object_group_module.h"
#include "game_objects/game_object_mapper.h"
#include "game_objects/game_object_set.h"
#include "game_objects/tests/game_lifecycle_support.h"
#include "game_objects/types/object_model_components.h"
#include "game_objects/types/object_model_controllers.h"
#include "game_objects/types/object_model_services.h"
#include "game_objects/types/object_model_types.h"

#include "object_model/com_instance.h"
#include "script/value_array.h"
#include "testing/object_model_scope.h"

#include "kernel/io/data_node.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace KMT
{
namespace
{
class CORE_COMPONENTS_TEST : public TESTING::LIFECYCLE_TEST
{
protected:
    void SetUp() override
    {
        GAME_ENGINE::Destroy();
        _world = GAME_ENGINE::Create();
        RegisterObjectModelTypes();
        _world->StartServices();
        _factory = &_world->GetFactory();
        GC_SHARED_OBJECTS::ClearShareLists();
    }
    void TearDown() override
    {
        GC_SHARED_OBJECTS::ClearShareLists();
        RunFramesUntilIdle();
        _world->DestroyAllObjects();
        _world->StopServices();
        GAME_ENGINE::Destroy();
    }
    // A registered object owning the component (the world frees both).
    GAME_OBJECT* Own(i64 id, GAME_COMPONENT_ABC* component)
    {
        auto* object = new GAME_OBJECT(false, false);
        object->SetIdentity(id, 0);
        object->AddComponent(component);
        component->SetOwner(object);
        EXPECT_TRUE(_world->RegisterEntry(object));
        return object;
    }
    GAME_OBJECT* Plain(i64 id)
    {
        auto* object = new GAME_OBJECT(false, false);
        object->SetIdentity(id, 0);
        EXPECT_TRUE(_world->RegisterEntry(object));
        return object;
    }
    static GAME_OBJECT_IDENTITY Id(i64 id) { return {id, 0}; }
};

class COUNTING_LISTENER : public LISTENER
{
public:
    void Notify1(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}
    void Notify2(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}
    void Notify3(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}
    // One argument: the finished task.
    void Notify4(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override { ++_count; }
    void Notify5(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}
    std::atomic<u32> _count{0};
};

TEST_F(CORE_COMPONENTS_TEST, AliasRedirectsWhileItsOwnerIsInTheWorld)
{
    struct CASE
    {
        i64 _target;
        i64 _fallBack;
        i64 _selfTo;
        i64 _fallBackTo;
    };
    const CASE cases[] = {
        {20, 30, 30, 20},
        {20, 0, 20, 0},
        {0, 30, 30, 0},
        {0, 0, 0, 0},
    };
    i64 owner = 100;
    for (const CASE& c : cases)
    {
        ++owner;
        auto* alias = new GC_ALIAS();
        alias->_aliasTarget._id = c._target;
        alias->_fallBackAliasTarget._id = c._fallBack;
        GAME_OBJECT* object = Own(owner, alias);
        EXPECT_EQ(_world->FindRedirect(Id(owner))._id, c._selfTo) << owner;
        if (c._fallBack != 0)
        {
            EXPECT_EQ(_world->FindRedirect(Id(c._fallBack))._id, c._fallBackTo) << owner;
        }
        _world->UnregisterEntry(object);
        EXPECT_TRUE(_world->FindRedirect(Id(owner)).IsNull()) << owner;
        if (c._fallBack != 0)
        {
            EXPECT_TRUE(_world->FindRedirect(Id(c._fallBack)).IsNull()) << owner;
        }
        object->DeleteComponents();
        delete object;
    }
}

TEST_F(CORE_COMPONENTS_TEST, AliasBankRedirectsFromActivationToDeactivation)
{
    GC_ALIAS_BANK bank;
    for (const auto& [source, target] : {std::pair<i64, i64>{1, 2}, {3, 4}})
    {
        auto* alias = new GCP_ALIAS();
        alias->_source._id = source;
        alias->_target._id = target;
        bank._aliases._elements.PushBack(alias);
    }
    bank.Instantiate();
    ASSERT_NE(bank.GetInstanceData(), nullptr);
    bank.GetInstanceData()->OnActivate(PROPERTY_NODE());
    EXPECT_EQ(_world->FindRedirect(Id(1))._id, 2);
    EXPECT_EQ(_world->FindRedirect(Id(3))._id, 4);
    bank.GetInstanceData()->OnDeactivate();
    EXPECT_TRUE(_world->FindRedirect(Id(1)).IsNull());
    EXPECT_TRUE(_world->FindRedirect(Id(3)).IsNull());
    bank.Release();
}

TEST_F(CORE_COMPONENTS_TEST, ActivationConfigSetsTheOwnersChildrenFlag)
{
    for (const bool activate : {true, false})
    {
        auto* config = new GC_ACTIVATION_CONFIG();
        config->_activateChildren._value = activate;
        GAME_OBJECT* object = Own(activate ? 1 : 2, config);
        EXPECT_EQ(object->HasFlag(GAME_OBJECT::FLAG_ACTIVATE_CHILDREN), activate);
    }
}

TEST_F(CORE_COMPONENTS_TEST, PackageRootIsAnActivePackageWhileRegistered)
{
    GS_SAVE_SERVICE* save = GS_SAVE_SERVICE::Find();
    ASSERT_NE(save, nullptr);
    const COM_ID package{19001, 1002};
    for (const bool root : {true, false})
    {
        GC_ACTIVATION_CONFIG config;
        config._packageRoot._value = root;
        config._package._classId = package._classId;
        config._package._instanceId = package._instanceId;
        config.ChangeTarget(STATE_REGISTERED_MAIN);
        EXPECT_EQ(save->HasLiveCollection(package), root);
        config.ChangeTarget(STATE_ACTIVATED);
        EXPECT_EQ(save->HasLiveCollection(package), root);
        config.ChangeTarget(STATE_REGISTERED_THREAD);
        EXPECT_FALSE(save->HasLiveCollection(package));
        // Hooks without a package handle make no set job.
        config.Instantiate();
        config.GetInstanceData()->OnRegisterMain(PROPERTY_NODE());
        config.GetInstanceData()->OnActivate(PROPERTY_NODE());
        config.GetInstanceData()->OnDeactivate();
        config.GetInstanceData()->OnUnregisterMain();
        EXPECT_EQ(_factory->GetLiveJobCount(), 0u);
        config.Release();
    }
}

TEST_F(CORE_COMPONENTS_TEST, PackageFollowsItsRootsLifeCycle)
{
    TESTING::DESTROYER_SCOPE destroyer(false);
    GAME_OBJECT_GROUP_MODULE::Create();
    COM_HANDLE package;
    package.CreateNamed(CLASS_GAME_OBJECT_GROUP_COLLECTION, "CorePackage");
    auto* collection = ComCast<GAME_OBJECT_GROUP_COLLECTION>(package.GetObject());
    ASSERT_NE(collection, nullptr);
    auto* config = new GC_ACTIVATION_CONFIG();
    config->_packageRoot._value = true;
    config->_package._classId = collection->GetComId()._classId;
    config->_package._instanceId = collection->GetComId()._instanceId;
    GAME_OBJECT* owner = Own(120, config);
    GAME_OBJECT_REF reference(owner);
    const GAME_OBJECT_SET& set = collection->GetSet();
    struct STEP
    {
        const char* _name;
        bool _instantiated;
        bool _registered;
        bool _activated;
    };
    const STEP steps[] = {
        {"register", true, true, false},
        {"activate", true, true, true},
        {"deactivate", true, true, false},
        {"unregister", false, false, false},
    };
    for (const STEP& step : steps)
    {
        const std::string name = step._name;
        if (name == "register")
            _world->RequestRegisterObject(reference, 1);
        else if (name == "activate")
            _world->RequestActivateObject(reference, 1);
        else if (name == "deactivate")
            _world->RequestDeactivateObject(reference, 1, false);
        else
            _world->RequestUnregisterObject(reference, 1);
        RunFramesUntilIdle();
        EXPECT_EQ(set.IsInstantiated(), step._instantiated) << step._name;
        EXPECT_EQ(set.IsRegistered(), step._registered) << step._name;
        EXPECT_EQ(set.IsActivated(), step._activated) << step._name;
    }
    RunFramesUntilIdle();
    _world->DestroyAllObjects();
    package.Release();
    destroyer.Drain();
}

TEST_F(CORE_COMPONENTS_TEST, PackageSetJobsWithoutAnObjectDoNothing)
{
    struct CASE
    {
        u32 _kind;
        const char* _name;
        u8 _steps;
    };
    const CASE cases[] = {
        {GFJ_INSTANTIATE_SET, "INSTANTIATE_SET", GFS_WORKER},
        {GFJ_DESTROY_SET, "DESTROY_SET", GFS_MAIN_BEFORE},
        {GFJ_REGISTER_SET, "REGISTER_SET", GFS_MAIN_BEFORE},
        {GFJ_UNREGISTER_SET, "UNREGISTER_SET", GFS_MAIN_BEFORE},
        {GFJ_ACTIVATE_SET, "ACTIVATE_SET", GFS_MAIN_BEFORE},
        {GFJ_DEACTIVATE_SET, "DEACTIVATE_SET", GFS_MAIN_BEFORE},
    };
    for (const CASE& c : cases)
    {
        GAME_FACTORY_JOB* job = _factory->CreateJob(c._kind);
        ASSERT_NE(job, nullptr) << c._name;
        EXPECT_EQ(job->GetKind(), c._kind);
        EXPECT_STREQ(job->GetName(), c._name);
        EXPECT_EQ(job->GetStepMask(), c._steps) << c._name;
        _factory->Submit(job, GFM_CHILD_OR_QUEUE);
    }
    RunFramesUntilIdle();
    EXPECT_EQ(GS_SAVE_SERVICE::Find()->GetLiveCollectionCount(), 0u);
}

TEST_F(CORE_COMPONENTS_TEST, SharedObjectStaysWithItsLastOwner)
{
    GAME_OBJECT* shared = Plain(50);
    GC_SHARED_OBJECTS first, second;
    for (GC_SHARED_OBJECTS* owner : {&first, &second})
    {
        owner->_gameObjects._elements.PushBack(GCA_GAME_OBJECT_VALUE());
        owner->_gameObjects._elements[0]._id = 50;
    }
    struct STEP
    {
        GC_SHARED_OBJECTS* _owner;
        i32 _target;
        u32 _registered;
        u32 _activated;
        i32 _sharedTarget;
    };
    const STEP steps[] = {
        {&first, STATE_ACTIVATED, 1, 1, STATE_ACTIVATED},
        {&second, STATE_ACTIVATED, 2, 2, STATE_ACTIVATED},
        {&first, STATE_REGISTERED_MAIN, 2, 1, STATE_ACTIVATED},
        {&first, STATE_INSTANTIATED, 1, 1, STATE_ACTIVATED},
        {&second, STATE_REGISTERED_MAIN, 1, 0, STATE_REGISTERED_MAIN},
        {&second, STATE_REGISTERED_THREAD, 0, 0, STATE_REGISTERED_THREAD},
    };
    u32 index = 0;
    for (const STEP& step : steps)
    {
        step._owner->ChangeTarget(step._target);
        EXPECT_EQ(GC_SHARED_OBJECTS::CountRegisteredShares(Id(50)), step._registered) << index;
        EXPECT_EQ(GC_SHARED_OBJECTS::CountActivatedShares(Id(50)), step._activated) << index;
        EXPECT_LE(shared->GetTargetState(), step._sharedTarget) << index;
        if (step._sharedTarget >= STATE_REGISTERED_MAIN)
        {
            EXPECT_EQ(shared->GetTargetState(), step._sharedTarget) << index;
        }
        ++index;
    }
}

TEST_F(CORE_COMPONENTS_TEST, RestoredOwnerKeepsTheListsButMarksNothing)
{
    GAME_OBJECT* shared = Plain(60);
    GAME_OBJECT owner(false, false);
    owner.SetIdentity(61, 0);
    GC_SHARED_OBJECTS component;
    component.SetOwner(&owner);
    component._gameObjects._elements.PushBack(GCA_GAME_OBJECT_VALUE());
    component._gameObjects._elements[0]._id = 60;
    GS_SAVE_SERVICE* save = GS_SAVE_SERVICE::Find();
    save->_restoredIdentities.PushBack(Id(61));
    const i32 before = shared->GetTargetState();
    component.ChangeTarget(STATE_ACTIVATED);
    EXPECT_EQ(GC_SHARED_OBJECTS::CountRegisteredShares(Id(60)), 1u);
    EXPECT_EQ(GC_SHARED_OBJECTS::CountActivatedShares(Id(60)), 1u);
    EXPECT_EQ(shared->GetTargetState(), before);
    component.ChangeTarget(STATE_RELEASED);
    EXPECT_EQ(GC_SHARED_OBJECTS::CountRegisteredShares(Id(60)), 0u);
    save->_restoredIdentities.Clear();
    component.SetOwner(nullptr);
}

TEST_F(CORE_COMPONENTS_TEST, SharedObjectsStoreOnlyWithTheirObjectsAmongSavedRoots)
{
    GC_SHARED_OBJECTS component;
    component._gameObjects._elements.PushBack(GCA_GAME_OBJECT_VALUE());
    component._gameObjects._elements.PushBack(GCA_GAME_OBJECT_VALUE());
    component._gameObjects._elements[0]._id = 70;
    component.Instantiate();
    GS_SAVE_SERVICE* save = GS_SAVE_SERVICE::Find();
    EXPECT_FALSE(component.GetInstanceData()->StoreInstanceState(PROPERTY_NODE()));
    save->_restoredRootObjects.PushBack(GAME_OBJECT_REF(70, 0));
    // The empty second entry never stops the store.
    EXPECT_TRUE(component.GetInstanceData()->StoreInstanceState(PROPERTY_NODE()));
    save->_restoredRootObjects.Clear();
    component.Release();
}

TEST_F(CORE_COMPONENTS_TEST, RegistrationTaskTellsItsListenersWhenDone)
{
    struct CASE
    {
        bool _exists;
        bool _unregister;
        i32 _endState;
    };
    const CASE cases[] = {
        {true, false, STATE_REGISTERED_MAIN},
        {false, false, STATE_RELEASED},
        {false, true, STATE_RELEASED},
    };
    i64 id = 80;
    for (const CASE& c : cases)
    {
        ++id;
        GAME_OBJECT* target = c._exists ? Plain(id) : nullptr;
        OBJECT_REGISTRATION_TASK task;
        COUNTING_LISTENER done;
        task._listeners.AddListener(&done);
        task._target.SetIdentity(id, 0);
        task._unregister = c._unregister ? 1 : 0;
        const bool running = task.StartTask(nullptr);
        // A request without job is done at once.
        EXPECT_EQ(running, c._exists) << id;
        EXPECT_EQ(done._count.load(), c._exists ? 0u : 1u) << id;
        RunFramesUntil([&] { return done._count.load() != 0; });
        RunFrame();
        EXPECT_EQ(done._count.load(), 1u) << id;
        EXPECT_FALSE(task.IsRunning()) << id;
        if (target != nullptr)
        {
            EXPECT_GE(target->GetState(), c._endState) << id;
        }
    }
}

TEST_F(CORE_COMPONENTS_TEST, RegistrationControllerStartsItsTaskFromItsAttributes)
{
    GC_OBJECT_REGISTRATION_CONTROLLER controller;
    controller._gameObject._id = 90;
    controller.Instantiate();
    auto* data = static_cast<OBJECT_REGISTRATION_DATA*>(controller.GetInstanceData());
    ASSERT_NE(data, nullptr);
    COUNTING_LISTENER done;
    data->GetTask()._listeners.AddListener(&done);
    Plain(90);
    EXPECT_TRUE(data->Start());
    EXPECT_EQ(data->GetTask()._target.GetId(), 90);
    RunFramesUntil([&] { return done._count.load() != 0; });
    EXPECT_EQ(done._count.load(), 1u);
    controller.Release();
}

TEST_F(CORE_COMPONENTS_TEST, TypesDeclareTheirSizesAndMetadata)
{
    struct CASE
    {
        GC_DESCRIPTOR* _type;
        u32 _size;
        u32 _dataSize;
    };
    const CASE cases[] = {
        {GC_ACTIVATION_CONFIG::GetType(), 320, 24},
        {GC_ALIAS::GetType(), 448, 16},
        {GC_ALIAS_BANK::GetType(), 272, 16},
        {GC_SHARED_OBJECTS::GetType(), 272, 16},
        {GC_OBJECT_REGISTRATION_CONTROLLER::GetType(), 416, 72},
        {GC_LOADING::GetType(), 240, 16},
        {GC_LOADING_GROUP::GetType(), 288, 24},
        {GC_DATA_CONTAINER::GetType(), 288, 24},
        {GC_GAME_SERVICE::GetType(), 240, 16},
    };
    for (const CASE& c : cases)
    {
        ASSERT_NE(c._type, nullptr);
        EXPECT_EQ(c._type->GetInstanceSize(), c._size) << c._type->GetName().GetData();
        EXPECT_EQ(c._type->GetInstanceDataSize(), c._dataSize) << c._type->GetName().GetData();
    }
    EXPECT_EQ(GAME_OBJECT_MAPPER::GetTypeId(), ElfHash("GAME_OBJECT_MAPPER"));
    EXPECT_TRUE(COM_ID{}.GetHandle().IsEmpty());
}

TEST_F(CORE_COMPONENTS_TEST, GameServiceMethodsCallTheWorldsRequests)
{
    GAME_OBJECT* object = Plain(110);
    GAME_OBJECT* target = Plain(111);
    GC_DESCRIPTOR* type = GC_GAME_SERVICE::GetType();
    ASSERT_NE(type, nullptr);
    struct CASE
    {
        const char* _method;
        GAME_OBJECT* _arguments[2];
        bool _result;
    };
    const CASE cases[] = {
        {"UnregisterObject", {}, true},
        {"RegisterObject", {}, false},
        {"DestroyObject", {}, false},
        {"ActivateObject", {}, false},
        {"RegisterObject", {object}, true},
        {"UnregisterObject", {object}, false},
        {"SetObjectMapping", {object, target}, true},
        {"ClearObjectMapping", {object}, true},
        {"SetObjectMapping", {target, object}, true},
        {"ClearObjectMappings", {}, true},
        // No template: nothing to instantiate.
        {"CreateObjectInstance", {}, false},
        {"CreateObjectInstanceEx", {}, false},
    };
    for (const CASE& c : cases)
    {
        VALUE_ARRAY arguments;
        for (GAME_OBJECT* argument : c._arguments)
        {
            if (argument != nullptr)
                arguments.PushInterface(&argument->GetEntry());
        }
        EXPECT_EQ(type->DispatchScriptMethod(ElfHash(c._method), nullptr, arguments), c._result) << c._method;
        if (std::string(c._method) == "SetObjectMapping")
        {
            EXPECT_EQ(_world->FindRedirect(c._arguments[0]->GetIdentity())._id, c._arguments[1]->GetId());
        }
    }
    EXPECT_TRUE(_world->FindRedirect(Id(110)).IsNull());
    EXPECT_TRUE(_world->FindRedirect(Id(111)).IsNull());
    const GAME_SCRIPT_METHOD* unregister = type->FindScriptMethod(ElfHash("CreateObjectInstanceEx"));
    ASSERT_NE(unregister, nullptr);
    EXPECT_EQ(unregister->GetParameters().GetCount(), 3u);
}

TEST_F(CORE_COMPONENTS_TEST, SharedListsHoldUpUnderOverlappingOwners)
{
    constexpr u32 THREADS = 4;
    constexpr u32 ROUNDS = 200;
    std::vector<std::thread> threads;
    for (u32 t = 0; t < THREADS; ++t)
    {
        threads.emplace_back(
            []
            {
                GC_SHARED_OBJECTS component;
                for (i64 id = 1000; id < 1004; ++id)
                {
                    component._gameObjects._elements.PushBack(GCA_GAME_OBJECT_VALUE());
                    component._gameObjects._elements[component._gameObjects._elements.GetCount() - 1]._id =
                        id;
                }
                for (u32 round = 0; round < ROUNDS; ++round)
                {
                    component.ChangeTarget(STATE_ACTIVATED);
                    component.ChangeTarget(STATE_RELEASED);
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (i64 id = 1000; id < 1004; ++id)
    {
        EXPECT_EQ(GC_SHARED_OBJECTS::CountRegisteredShares(Id(id)), 0u);
        EXPECT_EQ(GC_SHARED_OBJECTS::CountActivatedShares(Id(id)), 0u);
    }
}
} // namespace
} // namespace KMT

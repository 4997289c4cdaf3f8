// The game-object world: type tables, entries, redirects, identities, script binding.
#include "game_objects/game_engine.h"

#include "game_objects/game_object.h"

#include "script/script_services.h"

#include "testing/vm_scope.h"

#include "game_objects/tests/world_fixture.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace KMT
{
namespace
{
class GameEngineTest : public TESTING::WORLD_TEST
{
};

// Counts the reference's notifications.
class COUNTING_LISTENER : public LISTENER
{
public:
    void Notify1(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}
    void Notify2(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}
    void Notify3(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}
    void Notify4(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override { ++_count; }
    void Notify5(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}
    u32 _count = 0;
};
} // namespace

TEST_F(GameEngineTest, TypeHashIsTheElfHashAndEmptyIsZero)
{
    EXPECT_EQ(GAME_ENGINE::HashTypeName(""), 0u);
    EXPECT_EQ(GAME_ENGINE::HashTypeName("Aa"), 65u * 16 + 97);
    EXPECT_EQ(GAME_ENGINE::HashTypeName("Aa"), GAME_ENGINE::HashTypeName("BQ"));
}

TEST_F(GameEngineTest, EqualHashesFindTheFirstRegistered)
{
    TYPED_MEMBER* first = new TYPED_MEMBER("Aa", "");
    TYPED_MEMBER* second = new TYPED_MEMBER("BQ", "");
    _world->RegisterType(GAME_TYPE_GCP, first);
    _world->RegisterType(GAME_TYPE_GCP, second);
    EXPECT_EQ(_world->FindType(GAME_TYPE_GCP, "Aa"), first);
    EXPECT_EQ(_world->FindType(GAME_TYPE_GCP, "BQ"), first);
    EXPECT_EQ(_world->FindType(GAME_TYPE_GC, "Aa"), nullptr);
    EXPECT_EQ(_world->GetTypeTable(GAME_TYPE_GCP).GetCount(), 2u);
}

TEST_F(GameEngineTest, ComponentTypesEnterTheGcTableOnce)
{
    _world->RegisterComponentType("GC_SHUFFLER");
    _world->RegisterComponentType("GC_STORE_CONTROLLER");
    _world->RegisterComponentType("GC_SHUFFLER");
    ASSERT_EQ(_world->GetComponentTypeCount(), 2u);
    EXPECT_STREQ(_world->GetComponentTypeName(1), "GC_STORE_CONTROLLER");
    EXPECT_EQ(_world->FindComponentType("GC_STORE_CONTROLLER"), 1);
    EXPECT_EQ(_world->FindComponentType("GC_NONE"), -1);
    EXPECT_NE(_world->FindType(GAME_TYPE_GC, "GC_SHUFFLER"), nullptr);
}

TEST_F(GameEngineTest, EntriesAreFoundByBothWordsOfTheIdentity)
{
    // 1 ^ 0 and 0 ^ 1 and 1025 ^ 0 share bucket 1.
    GAME_OBJECT* a = Register(1, 0);
    GAME_OBJECT* b = Register(0, 1);
    GAME_OBJECT* c = Register(1025, 0);
    EXPECT_EQ(_world->FindObjectEntry(1, 0), &a->GetEntry());
    EXPECT_EQ(_world->FindObjectEntry(0, 1), &b->GetEntry());
    EXPECT_EQ(_world->FindObjectEntry(1025, 0), &c->GetEntry());
    EXPECT_EQ(_world->FindObjectEntry(1, 1), nullptr);
    EXPECT_FALSE(_world->RegisterEntry(b)); // once only
    EXPECT_TRUE(_world->UnregisterEntry(b));
    EXPECT_FALSE(_world->UnregisterEntry(b));
    EXPECT_EQ(_world->FindObjectEntry(0, 1), nullptr);
    EXPECT_EQ(_world->FindObjectEntry(1025, 0), &c->GetEntry());
}

TEST_F(GameEngineTest, RegistrationIsRefusedOffTheMainThread)
{
    GAME_OBJECT* object = Make(7, 0);
    bool registered = true;
    std::thread([&] { registered = _world->RegisterEntry(object); }).join();
    EXPECT_FALSE(registered);
    EXPECT_EQ(_world->FindObjectEntry(7, 0), nullptr);
}

TEST_F(GameEngineTest, RedirectsApplyWhenEitherSideRegistersAndChain)
{
    struct CASE
    {
        const char* name;
        bool sourceFirst;
        bool redirectFirst;
    };
    const CASE cases[] = {
        {"redirect, source, target", true, true},
        {"redirect, target, source", false, true},
        {"source, target, redirect", true, false},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        if (c.redirectFirst)
            _world->SetRedirect({10, 1}, {20, 1});
        GAME_OBJECT* source = c.sourceFirst ? Register(10, 1) : nullptr;
        GAME_OBJECT* target = Register(20, 1);
        if (source == nullptr)
            source = Register(10, 1);
        if (!c.redirectFirst)
            _world->SetRedirect({10, 1}, {20, 1});
        GAME_OBJECT_REF reference(10, 1);
        EXPECT_EQ(reference.GetObject(), target);
        EXPECT_EQ(reference.GetEntry(), &source->GetEntry());
        EXPECT_EQ((_world->FindRedirect({10, 1})), (GAME_OBJECT_IDENTITY{20, 1}));
    }
    // A chain: 10 -> 20 -> 30 stands for 30.
    GAME_OBJECT* end = Register(30, 1);
    _world->SetRedirect({20, 1}, {30, 1});
    GAME_OBJECT_REF reference(10, 1);
    EXPECT_EQ(reference.GetObject(), end);
    ARRAY<GAME_OBJECT_IDENTITY> sources;
    _world->CollectRedirectSources({30, 1}, sources);
    ASSERT_EQ(sources.GetCount(), 1u);
    EXPECT_EQ(sources[0], (GAME_OBJECT_IDENTITY{20, 1}));
}

TEST_F(GameEngineTest, ClearingARedirectTellsTheReferences)
{
    GAME_OBJECT* source = Register(10, 2);
    GAME_OBJECT* target = Register(20, 2);
    GAME_OBJECT_REF reference(10, 2);
    COUNTING_LISTENER listener;
    reference.GetListeners().AddListener(&listener);
    EXPECT_EQ(reference.GetObject(), source);
    _world->SetRedirect({10, 2}, {20, 2});
    EXPECT_EQ(reference.GetObject(), target);
    EXPECT_EQ(listener._count, 2u); // bound, then changed
    _world->SetRedirect({10, 2}, {0, 0});
    EXPECT_EQ(reference.GetObject(), source);
    EXPECT_EQ(listener._count, 3u);
    EXPECT_TRUE(_world->FindRedirect({10, 2}).IsNull());
    // The target leaving drops what the source sees, the record stays.
    _world->SetRedirect({10, 2}, {20, 2});
    _world->UnregisterEntry(target);
    EXPECT_EQ(reference.GetObject(), source);
    _world->RegisterEntry(target);
    EXPECT_EQ(reference.GetObject(), target);
    _world->ClearAllRedirects();
    EXPECT_EQ(reference.GetObject(), source);
    // A source that is not registered: only the record goes.
    _world->SetRedirect({99, 2}, {20, 2});
    _world->ClearRedirect({99, 2});
    EXPECT_TRUE(_world->FindRedirect({99, 2}).IsNull());
}

TEST_F(GameEngineTest, GeneratedIdsIncreaseAndAvoidRegisteredObjects)
{
    GAME_OBJECT_IDENTITY last = _world->GenerateObjectId();
    EXPECT_EQ(last._contextId, 0);
    for (int i = 0; i < 1000; ++i)
    {
        const GAME_OBJECT_IDENTITY next = _world->GenerateObjectId();
        EXPECT_GT(std::bit_cast<double>(next._id), std::bit_cast<double>(last._id));
        last = next;
    }
    // The next id after the last one is taken: the world skips it.
    const double following = std::nextafter(std::bit_cast<double>(last._id), INFINITY);
    const i64 taken = std::bit_cast<i64>(following);
    Register(taken, 0);
    const GAME_OBJECT_IDENTITY next = _world->GenerateObjectId();
    EXPECT_NE(next._id, taken);
}

TEST_F(GameEngineTest, StaticRootsAreRegisteredObjectsWithoutParentThatAreNotDynamic)
{
    Register(1, 0);
    GAME_OBJECT* child = Make(2, 0);
    child->SetParentIdentity({1, 0});
    _world->RegisterEntry(child);
    _objects.push_back(std::make_unique<GAME_OBJECT>(true, false));
    _objects.back()->SetIdentity(3, 0);
    _world->RegisterEntry(_objects.back().get());
    ARRAY<GAME_OBJECT_REF> roots;
    _world->CollectStaticRoots(roots);
    ASSERT_EQ(roots.GetCount(), 1u);
    EXPECT_EQ(roots[0].GetId(), 1);
}

TEST_F(GameEngineTest, EntriesAreBoundForScriptsAndByIdentity)
{
    TESTING::VM_SCOPE vm(TESTING::VM_SCOPE::SERVICES::INTERFACES);
    GAME_OBJECT* object = Make(0x2a, 5);
    object->SetContextName("level");
    ASSERT_TRUE(_world->RegisterEntry(object));
    EXPECT_STREQ(object->GetEntry().GetTableName(), "GO_2a");
    EXPECT_STREQ(object->GetEntry().GetEntryName(), "level");
    SCRIPT_INTERFACE_ID id;
    id._high = 0x2a;
    id._low = 5;
    EXPECT_EQ(SCRIPT_INTERFACE_MANAGER::Get()->Find(id), &object->GetEntry());
    TESTING::RunScript(vm.GetState(), "bound = type(KMScript.GO_2a.level)");
    EXPECT_EQ(TESTING::GlobalText(vm.GetState(), "bound"), "userdata");
    _world->UnregisterEntry(object);
    EXPECT_EQ(SCRIPT_INTERFACE_MANAGER::Get()->Find(id), nullptr);
    EXPECT_FALSE(object->GetEntry().IsBound());
    TESTING::RunScript(vm.GetState(),
                       "gone = tostring(KMScript.GO_2a == nil or KMScript.GO_2a.level == nil)");
    EXPECT_EQ(TESTING::GlobalText(vm.GetState(), "gone"), "true");
}
} // namespace KMT

namespace KMT
{
TEST_F(GameEngineTest, HierarchyBelowIsCollectedDeepestFirst)
{
    // 1 -> {2 -> {4}, 3}; 3 is redirected to 5, 6 under 1 is being destroyed.
    GAME_OBJECT* root = Register(1, 0);
    struct CHILD
    {
        i64 id;
        i64 parent;
    };
    const CHILD children[] = {{2, 1}, {4, 2}, {3, 1}, {6, 1}};
    std::vector<GAME_OBJECT*> made;
    for (const CHILD& child : children)
    {
        GAME_OBJECT* object = Make(child.id, 0);
        object->SetParentIdentity({child.parent, 0});
        _world->RegisterEntry(object);
        made.push_back(object);
    }
    made[3]->SetTargetState(-1);
    GAME_OBJECT* other = Register(5, 0);
    _world->SetRedirect({3, 0}, {5, 0});
    struct CASE
    {
        bool follow;
        std::vector<i64> ids;
    };
    const CASE cases[] = {{false, {4, 2, 3}}, {true, {4, 2, 5}}};
    for (const CASE& c : cases)
    {
        ARRAY<GAME_OBJECT*> objects;
        _world->CollectHierarchyBelow(root, c.follow, objects);
        std::vector<i64> ids;
        for (GAME_OBJECT* object : objects)
            ids.push_back(object->GetId());
        EXPECT_EQ(ids, c.ids) << "follow " << c.follow;
    }
    EXPECT_EQ(other->GetChildren().GetCount(), 0u);
}

TEST_F(GameEngineTest, ScratchListsAreReusedEmptyAndOldestFirst)
{
    SCRATCH_LIST_POOL& pool = _world->GetRequestScratchPool();
    SCRATCH_LIST* first = pool.Borrow();
    SCRATCH_LIST* second = pool.Borrow();
    EXPECT_NE(first, second);
    GAME_OBJECT object;
    first->_objects.PushBack(&object);
    pool.GiveBack(first);
    pool.GiveBack(second);
    EXPECT_EQ(pool.GetFreeCount(), 2);
    SCRATCH_LIST* again = pool.Borrow();
    EXPECT_EQ(again, first);
    EXPECT_EQ(again->_objects.GetCount(), 0u);
    EXPECT_GE(again->_objects.GetCapacity(), 1u);
    pool.GiveBack(again);
}
} // namespace KMT

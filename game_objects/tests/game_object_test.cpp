// Game objects and references: identities, binding, texts, hierarchy, owners and pins.
#include "game_objects/game_object.h"

#include "game_objects/game_component.h"
#include "game_objects/game_engine.h"

#include "game_objects/tests/world_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace KMT
{
namespace
{
class GameObjectTest : public TESTING::WORLD_TEST
{
};
} // namespace

TEST(GameObjectRef, ParseIdentity)
{
    struct CASE
    {
        const char* text;
        i64 id;
        i64 contextId;
    };
    const CASE cases[] = {
        {"12:34", 12, 34},
        {"-3:-4", -3, -4},
        {":5", 0, 0},
        {"5:", 0, 0},
        {"5", 0, 0},
        {"", 0, 0},
        {"1:2:3", 0, 0},
        {"x:1", 0, 0},
        {" 1:2", 0, 0},
        {"+1:2", 0, 0},
        {"-:2", 0, 0},
        {"9223372036854775807:-1", INT64_MAX, -1},
        {"9999999999999999999:1", 0, 0},
    };
    for (const CASE& c : cases)
    {
        SCOPED_TRACE(c.text);
        const GAME_OBJECT_IDENTITY identity = GAME_OBJECT_REF::ParseIdentity(c.text);
        EXPECT_EQ(identity._id, c.id);
        EXPECT_EQ(identity._contextId, c.contextId);
    }
}

TEST(GameObject, NewObjectDefaults)
{
    const GAME_OBJECT object(true, false);
    EXPECT_TRUE(object.GetIdentity().IsNull());
    EXPECT_TRUE(object.HasFlag(GAME_OBJECT::FLAG_ACTIVATE_CHILDREN));
    EXPECT_TRUE(object.IsDynamic());
    EXPECT_FALSE(object.HasFlag(GAME_OBJECT::FLAG_SAVE_DEFINITION));
    EXPECT_FALSE(object.HasFlag(GAME_OBJECT::FLAG_ABSTRACT));
    EXPECT_EQ(object.GetState(), 0);
    EXPECT_EQ(object.GetTargetState(), 0);
}

TEST_F(GameObjectTest, ReferenceBindsWhenTheObjectRegistersAndKeepsItsIdentity)
{
    GAME_OBJECT* object = Make(5, 6);
    GAME_OBJECT_REF reference(5, 6);
    EXPECT_EQ(reference.GetObject(), nullptr);
    _world->RegisterEntry(object);
    EXPECT_EQ(reference.GetObject(), object);
    _world->UnregisterEntry(object);
    EXPECT_EQ(reference.GetEntry(), nullptr);
    EXPECT_EQ(reference.GetObject(), nullptr);
    EXPECT_EQ(reference.GetId(), 5);
    EXPECT_EQ(reference.GetContextId(), 6);
    GAME_OBJECT_REF copy(reference);
    EXPECT_EQ(copy.GetIdentity(), (GAME_OBJECT_IDENTITY{5, 6}));
}

TEST_F(GameObjectTest, ToStringTexts)
{
    GAME_OBJECT_REF invalid(12, 34);
    EXPECT_STREQ(invalid.ToString().GetData(), "[12:34] : invalid object");
    Register(1, 0, "door");
    Register(2, 0, "wall");
    _world->SetRedirect({1, 0}, {2, 0});
    GAME_OBJECT_REF reference(1, 0);
    EXPECT_STREQ(reference.ToString().GetData(), "wall");
    EXPECT_STREQ(reference.ToString(true).GetData(), "doorwall");
}

TEST_F(GameObjectTest, AssignAndSetObject)
{
    GAME_OBJECT* a = Register(1, 0);
    GAME_OBJECT* b = Register(2, 0);
    GAME_OBJECT_REF reference(a);
    EXPECT_EQ(reference.GetEntry(), &a->GetEntry());
    GAME_OBJECT_REF other(2, 0);
    reference.Assign(other);
    EXPECT_EQ(reference.GetObject(), b);
    reference.SetObject(a);
    EXPECT_EQ(reference.GetId(), 1);
    reference.Reset();
    EXPECT_EQ(reference.GetObject(), nullptr);
}

TEST_F(GameObjectTest, ChildrenJoinAndLeaveTheirParent)
{
    GAME_OBJECT* parent = Register(1, 0);
    GAME_OBJECT* child = Make(2, 0);
    child->SetParentIdentity({1, 0});
    _world->RegisterEntry(child);
    child->AddToParent(); // once only
    ASSERT_EQ(parent->GetChildren().GetCount(), 1u);
    EXPECT_EQ(parent->GetChildren()[0].GetId(), 2);
    EXPECT_EQ(child->GetParentRef().GetId(), 1);
    _world->UnregisterEntry(child);
    EXPECT_EQ(parent->GetChildren().GetCount(), 0u);
}

TEST_F(GameObjectTest, ChildrenOfAParentBeingDestroyedLeaveBlanksThatTheLastOneDrops)
{
    GAME_OBJECT* parent = Register(1, 0);
    std::vector<GAME_OBJECT*> children;
    for (i64 id = 2; id <= 4; ++id)
    {
        GAME_OBJECT* child = Make(id, 0);
        child->SetParentIdentity({1, 0});
        _world->RegisterEntry(child);
        children.push_back(child);
    }
    ASSERT_EQ(parent->GetChildren().GetCount(), 3u);
    parent->SetTargetState(STATE_DESTROYED);
    _world->UnregisterEntry(children[0]);
    _world->UnregisterEntry(children[1]);
    // The leavers keep their places, blank; the child still there is found as before.
    ASSERT_EQ(parent->GetChildren().GetCount(), 3u);
    EXPECT_TRUE(parent->GetChildren()[0].GetIdentity().IsNull());
    EXPECT_EQ(parent->GetChildren()[0].GetObject(), nullptr);
    EXPECT_EQ(parent->GetChildren()[2].GetObject(), children[2]);
    ARRAY<GAME_OBJECT*> below;
    _world->CollectHierarchyBelow(parent, false, below);
    ASSERT_EQ(below.GetCount(), 1u);
    EXPECT_EQ(below[0], children[2]);
    _world->UnregisterEntry(children[2]);
    EXPECT_EQ(parent->GetChildren().GetCount(), 0u);
}

TEST_F(GameObjectTest, DynamicObjectsJoinTheirOwnerOrTheWorld)
{
    GAME_OBJECT* owner = Register(1, 0);
    GAME_OBJECT* dynamic = Make(2, 0, "", true);
    _world->RegisterEntry(dynamic);
    dynamic->SetOwner(GAME_OBJECT_REF());
    EXPECT_EQ(_world->GetUnownedObjectCount(), 1u);
    dynamic->SetOwner(GAME_OBJECT_REF(1, 0));
    EXPECT_EQ(_world->GetUnownedObjectCount(), 0u);
    ASSERT_EQ(owner->GetOwnedObjects().GetCount(), 1u);
    EXPECT_EQ(dynamic->GetParentRef().GetId(), 1); // no parent: the owner
    _world->UnregisterEntry(dynamic);
    EXPECT_EQ(owner->GetOwnedObjects().GetCount(), 0u);
}

TEST_F(GameObjectTest, TryAcquireNeverWaits)
{
    GAME_OBJECT* object = Register(1, 0);
    GAME_OBJECT_REF reference(1, 0);
    std::atomic<int> step{0};
    std::thread holder(
        [&]
        {
            GAME_OBJECT_REF own(1, 0);
            GAME_OBJECT_ACCESSOR accessor(own);
            step = 1;
            while (step.load() != 2)
                std::this_thread::yield();
        });
    while (step.load() != 1)
        std::this_thread::yield();
    GAME_OBJECT_ACCESSOR accessor;
    EXPECT_FALSE(accessor.TryAcquire(reference));
    EXPECT_EQ(accessor.GetObject(), nullptr);
    step = 2;
    holder.join();
    EXPECT_TRUE(accessor.TryAcquire(reference));
    EXPECT_EQ(accessor.GetObject(), object);
    // The same thread pins again.
    GAME_OBJECT_ACCESSOR again;
    EXPECT_TRUE(again.TryAcquire(reference));
    EXPECT_EQ(again.GetObject(), object);
    // An unregistered object: true, nothing pinned.
    GAME_OBJECT_REF missing(77, 0);
    GAME_OBJECT_ACCESSOR none;
    EXPECT_TRUE(none.TryAcquire(missing));
    EXPECT_EQ(none.GetObject(), nullptr);
}

TEST_F(GameObjectTest, AccessorLetsGoWhenTheObjectIsDeleted)
{
    auto object = std::make_unique<GAME_OBJECT>();
    object->SetIdentity(3, 0);
    GAME_OBJECT_ACCESSOR accessor;
    accessor.AcquireObject(object.get());
    EXPECT_TRUE(object->IsPinnedByCurrentThread());
    GAME_OBJECT_REF bound(object.get());
    object.reset();
    EXPECT_EQ(accessor.GetObject(), nullptr);
    EXPECT_EQ(bound.GetEntry(), nullptr);
}
} // namespace KMT

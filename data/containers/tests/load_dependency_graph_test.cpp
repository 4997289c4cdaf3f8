// The load dependency graph: edges, the use counts of scenes and script functions, the
// one-scene rule, releases with and without the top node, and cycles visited once.
#include "data/containers/load_dependency_graph.h"

#include "data/containers/tests/container_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace KMT
{
namespace
{
using TESTING::UNLOAD_RECORDING_OBJECT;

constexpr u32 AREA = 4000;
constexpr u32 SCENE = 4011;
constexpr u32 TIMER = 4077;
constexpr u32 SEQUENCE = 4288;
constexpr u32 FUNCTION = 4410;
constexpr u32 PLAIN = 70001;

COM_ID Id(u32 classId, u32 instanceId)
{
    COM_ID id;
    id._classId = classId;
    id._instanceId = instanceId;
    return id;
}

class LoadDependencyGraphTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TESTING::EnsureContainerClasses();
        UNLOAD_RECORDING_OBJECT::Unloads().clear();
    }
    void TearDown() override { _graph.Clear(); }

    // A ready object recording its unloads, named in the graph by its (negative) ids.
    COM_ID ReadyObject()
    {
        _objects.push_back(TESTING::NewObject(UNLOAD_RECORDING_OBJECT::CLASS_ID));
        _objects.back()->SetFlags(COM_INSTANCE::FLAG_READY);
        return Id(UNLOAD_RECORDING_OBJECT::CLASS_ID, static_cast<u32>(_objects.back()->GetInstanceId()));
    }

    bool HasEdge(const COM_ID& holder, const COM_ID& held)
    {
        LOAD_DEPENDENCY_NODE* a = _graph.FindNode(holder);
        LOAD_DEPENDENCY_NODE* b = _graph.FindNode(held);
        return a != nullptr && b != nullptr && a->Holds(b) && b->GetHolders().Contains(a);
    }

    static std::vector<i32> SortedUnloads()
    {
        std::vector<i32> unloads = UNLOAD_RECORDING_OBJECT::Unloads();
        std::sort(unloads.begin(), unloads.end());
        return unloads;
    }

    LOAD_DEPENDENCY_GRAPH _graph;
    std::vector<COM_HANDLE> _objects;
};

TEST_F(LoadDependencyGraphTest, EdgesAreMadeOnceAndNeverAgainstAReverseEdge)
{
    const COM_ID a = Id(PLAIN, 1), b = Id(PLAIN, 2);
    _graph.AddDependency(a, b, 1.0f);
    _graph.AddDependency(a, b, 1.0f);
    EXPECT_EQ(_graph.FindNode(a)->GetHeld().GetCount(), 1u);
    EXPECT_EQ(_graph.FindNode(b)->GetHolders().GetCount(), 1u);
    _graph.AddDependency(b, a, 1.0f);
    EXPECT_FALSE(HasEdge(b, a));
    _graph.AddDependency(a, a, 1.0f);
    EXPECT_FALSE(HasEdge(a, a));
    EXPECT_EQ(_graph.GetNodeCount(), 2u);
}

TEST_F(LoadDependencyGraphTest, NullHolderIdsRegisterTheHeldNodeAloneAndItsReleaseCollectsIt)
{
    const COM_ID held = ReadyObject();
    _graph.AddDependency(Id(0, 0), held, 2.0f);
    ASSERT_NE(_graph.FindNode(held), nullptr);
    EXPECT_TRUE(_graph.FindNode(held)->GetHolders().IsEmpty());
    EXPECT_EQ(_graph.GetNodeCount(), 1u);
    _graph.Release(held, false, 7);
    EXPECT_EQ(_graph.FindNode(held), nullptr);
    EXPECT_EQ(UNLOAD_RECORDING_OBJECT::Unloads(), std::vector<i32>{static_cast<i32>(held._instanceId)});
}

TEST_F(LoadDependencyGraphTest, AScriptFunctionOfTwoScenesStaysForTheOtherScene)
{
    const COM_ID s1 = Id(SCENE, 1), s2 = Id(SCENE, 2), f = Id(FUNCTION, 5), q = Id(SEQUENCE, 6);
    _graph.AddDependency(s1, f, 1.0f);
    _graph.AddDependency(s2, f, 1.0f);
    _graph.AddDependency(f, q, 1.0f);
    EXPECT_EQ(_graph.FindNode(f)->GetUseCount(), 2u);
    EXPECT_EQ(_graph.FindNode(q)->GetUseCount(), 1u);
    // The second scene took the function over (one scene at a time); the first scene's release
    // leaves it loaded and held by the second.
    EXPECT_FALSE(HasEdge(s1, f));
    _graph.Release(s1, false, 0);
    EXPECT_EQ(_graph.FindNode(s1), nullptr);
    ASSERT_NE(_graph.FindNode(f), nullptr);
    EXPECT_EQ(_graph.FindNode(f)->GetUseCount(), 2u);
    EXPECT_TRUE(HasEdge(s2, f));
    EXPECT_TRUE(HasEdge(f, q));
    // The second scene's use comes off; the other count still holds the function.
    _graph.Release(s2, false, 0);
    EXPECT_EQ(_graph.FindNode(s2), nullptr);
    ASSERT_NE(_graph.FindNode(f), nullptr);
    EXPECT_EQ(_graph.FindNode(f)->GetUseCount(), 1u);
}

TEST_F(LoadDependencyGraphTest, AFunctionSharedByTwoFunctionsIsReleasedWithTheLastUse)
{
    const COM_ID f1 = Id(FUNCTION, 31), f2 = Id(FUNCTION, 32), q = Id(SEQUENCE, 33);
    _graph.AddDependency(f1, q, 1.0f);
    _graph.AddDependency(f2, q, 1.0f);
    EXPECT_EQ(_graph.FindNode(q)->GetUseCount(), 2u);
    _graph.Release(f1, false, 0);
    ASSERT_NE(_graph.FindNode(q), nullptr);
    EXPECT_EQ(_graph.FindNode(q)->GetUseCount(), 1u);
    EXPECT_TRUE(HasEdge(f2, q));
    EXPECT_EQ(_graph.FindNode(q)->GetHolders().GetCount(), 1u);
    _graph.Release(f2, false, 0);
    EXPECT_EQ(_graph.GetNodeCount(), 0u);
}

TEST_F(LoadDependencyGraphTest, ATimerAreaOrFunctionBelongsToOneSceneAtATime)
{
    for (u32 classId : {TIMER, AREA, FUNCTION})
    {
        const COM_ID s1 = Id(SCENE, 11), s2 = Id(SCENE, 12), node = Id(classId, 13);
        _graph.AddDependency(s1, node, 1.0f);
        _graph.AddDependency(s2, node, 1.0f);
        EXPECT_FALSE(HasEdge(s1, node)) << classId;
        EXPECT_TRUE(HasEdge(s2, node)) << classId;
        EXPECT_EQ(_graph.FindNode(node)->GetHolders().GetCount(), 1u) << classId;
        _graph.Clear();
    }
    // Any other class keeps both scenes.
    _graph.AddDependency(Id(SCENE, 11), Id(PLAIN, 13), 1.0f);
    _graph.AddDependency(Id(SCENE, 12), Id(PLAIN, 13), 1.0f);
    EXPECT_EQ(_graph.FindNode(Id(PLAIN, 13))->GetHolders().GetCount(), 2u);
}

TEST_F(LoadDependencyGraphTest, KeepTopUnloadsWhatTheNodeHoldsButNotTheNode)
{
    const COM_ID top = ReadyObject(), child = ReadyObject(), grandchild = ReadyObject();
    _graph.AddDependency(top, child, 1.0f);
    _graph.AddDependency(child, grandchild, 1.0f);
    _graph.Release(top, true, 3);
    ASSERT_NE(_graph.FindNode(top), nullptr);
    EXPECT_TRUE(_graph.FindNode(top)->GetHeld().IsEmpty());
    EXPECT_EQ(_graph.FindNode(child), nullptr);
    EXPECT_EQ(_graph.FindNode(grandchild), nullptr);
    EXPECT_EQ(SortedUnloads(), (std::vector<i32>{static_cast<i32>(grandchild._instanceId),
                                                 static_cast<i32>(child._instanceId)}));
}

TEST_F(LoadDependencyGraphTest, ACycleOfThreeHoldersIsReleasedOnceEach)
{
    const COM_ID a = ReadyObject(), b = ReadyObject(), c = ReadyObject();
    _graph.AddDependency(a, b, 1.0f);
    _graph.AddDependency(b, c, 1.0f);
    _graph.AddDependency(c, a, 1.0f);
    ASSERT_TRUE(HasEdge(c, a));
    _graph.Release(a, false, 0);
    EXPECT_EQ(_graph.GetNodeCount(), 0u);
    EXPECT_EQ(UNLOAD_RECORDING_OBJECT::Unloads().size(), 3u);
}

TEST_F(LoadDependencyGraphTest, AnObjectNotLoadedIsNotAskedAndMissingIdsChangeNothing)
{
    const COM_ID held = ReadyObject();
    _objects.back()->ClearFlags(COM_INSTANCE::FLAG_READY);
    _graph.AddDependency(Id(PLAIN, 1), held, 1.0f);
    _graph.Release(Id(PLAIN, 99), false, 0);
    EXPECT_EQ(_graph.GetNodeCount(), 2u);
    _graph.Release(Id(PLAIN, 1), false, 0);
    EXPECT_EQ(_graph.GetNodeCount(), 0u);
    EXPECT_TRUE(UNLOAD_RECORDING_OBJECT::Unloads().empty());
}

TEST_F(LoadDependencyGraphTest, AHeldNodeWithAnotherHolderIsStillReleased)
{
    // Without a use count another holder does not keep the node: it is released with the first.
    const COM_ID a = Id(PLAIN, 21), b = Id(PLAIN, 22), shared = ReadyObject();
    _graph.AddDependency(a, shared, 1.0f);
    _graph.AddDependency(b, shared, 1.0f);
    _graph.Release(a, false, 0);
    EXPECT_EQ(_graph.FindNode(shared), nullptr);
    ASSERT_NE(_graph.FindNode(b), nullptr);
    EXPECT_TRUE(_graph.FindNode(b)->GetHeld().IsEmpty());
}
} // namespace
} // namespace KMT

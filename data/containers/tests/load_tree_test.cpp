// Load trees and container loaders: one root per object, catalogs shown by entity catalogs as
// children, shared loaders requested once and unloaded with their last user, loads pending when a
// second tree arrives, permanent and excluded nodes, and the wait for the notifications.
#include "data/containers/load_tree.h"

#include "data/containers/tests/container_test_support.h"

#include "object_model/catalog.h"
#include "object_model/com_database.h"
#include "object_model/com_service.h"

#include <gtest/gtest.h>

#include <vector>

namespace KMT
{
namespace
{
// An entity catalog showing the catalog it was given (the scene graph's class of that id).
struct TEST_ENTITY_CATALOG : COMMUNICATOR
{
    static constexpr i32 CLASS_ID = 2207;
    TEST_ENTITY_CATALOG(COM_INSTANCE* instance, COM_CLASS_DESCRIPTOR* cls) : COMMUNICATOR(instance, cls) {}
    COMMUNICATOR* GetCatalog() override { return _shown.IsEmpty() ? nullptr : _shown->GetObject(); }
    COM_HANDLE _shown;
};

i64 ConstructEntityCatalog(void* memory, void*, void* record)
{
    new (memory) TEST_ENTITY_CATALOG(static_cast<COM_INSTANCE*>(record),
                                     GetInstantiableClassDescriptor(TEST_ENTITY_CATALOG::CLASS_ID));
    return 0;
}

void DeclareEntityCatalog(COM_CLASS_DESCRIPTOR* d)
{
    d->SetMethodNative(METHOD_CONSTRUCTOR, ConstructEntityCatalog);
    d->SetMethodNative(METHOD_DESTRUCTOR, DestroyCommunicator);
    d->SetMethodNative(METHOD_CONSTRUCTOR_IN_MEMORY, ConstructEntityCatalog);
}

class LoadTreeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TESTING::EnsureContainerClasses();
        if (GetInstantiableClassDescriptor(TEST_ENTITY_CATALOG::CLASS_ID) == nullptr)
        {
            MODULE_ABC* registry = MODULE_ABC::Get();
            TESTING::EnsureGameBank(2000);
            COM_CLASS_DESCRIPTOR* d = COM_CLASS_DESCRIPTOR::ConstructDerived(
                "DC_TEST_ENTITY_CATALOG", TEST_ENTITY_CATALOG::CLASS_ID, nullptr, sizeof(TEST_ENTITY_CATALOG),
                DeclareEntityCatalog, nullptr, registry->GetClassDescriptor(CLASS_COMMUNICATOR), 2, 64);
            registry->RegisterClass(d);
            d->InheritFromParent();
        }
        ClearContainerNotifications();
    }
    void TearDown() override { ClearContainerNotifications(); }

    // A ready catalog holding count data containers (their records ready).
    static COM_HANDLE Catalog(u32 containers, i32 instanceId = 0)
    {
        COM_HANDLE catalog;
        if (instanceId != 0)
        {
            COM_INSTANCE* record = CreateResidentInstance(COM_SERVICE::Get()->GetDynamicDatabaseOrCreate(),
                                                          CLASS_CATALOG, instanceId);
            GetInstantiableClassDescriptor(CLASS_CATALOG)->AddInstance(record);
            catalog.Assign(record);
            catalog->GetObject();
        }
        else
            catalog = TESTING::NewObject(CLASS_CATALOG);
        catalog->SetFlags(COM_INSTANCE::FLAG_READY);
        for (u32 i = 0; i < containers; ++i)
        {
            const COM_HANDLE container = TESTING::NewObject(CLASS_DATA_CONTAINER);
            container->SetFlags(COM_INSTANCE::FLAG_READY);
            CATALOG::FromObject(catalog->GetObject())->AddContent(container.Get(), 0);
        }
        return catalog;
    }

    static COM_HANDLE EntityCatalogShowing(const COM_HANDLE& catalog)
    {
        const COM_HANDLE entity = TESTING::NewObject(TEST_ENTITY_CATALOG::CLASS_ID);
        static_cast<TEST_ENTITY_CATALOG*>(entity->GetObject())->_shown = catalog;
        return entity;
    }

    static COM_ID IdsOf(const COM_HANDLE& handle)
    {
        COM_ID ids;
        ids._classId = static_cast<u32>(handle->GetClassId());
        ids._instanceId = static_cast<u32>(handle->GetInstanceId());
        return ids;
    }
};

TEST_F(LoadTreeTest, TheSameObjectTwiceIsOneRootAndEntityCatalogsAddTheirCatalogs)
{
    const COM_HANDLE shown = Catalog(1);
    const COM_HANDLE root = Catalog(0);
    {
        LOAD_TREE tree;
        tree.AddRoot(root, false);
        CATALOG::FromObject(root->GetObject())->AddContent(EntityCatalogShowing(shown).Get(), 0);
        tree.AddRoot(root, true);
        ASSERT_EQ(tree.GetRoots().GetCount(), 1u);
        ASSERT_EQ(tree.GetRoots()[0]->_children.GetCount(), 1u);
        EXPECT_TRUE(SameComIds(tree.GetRoots()[0]->_children[0]->_ids, IdsOf(shown)));
        // Already in (no data container to wait for): the root got its loader at once.
        EXPECT_NE(tree.GetRoots()[0]->_loader, nullptr);
    }
    EXPECT_EQ(CONTAINER_LOADER::CountLoaders(), 0u);
}

TEST_F(LoadTreeTest, TwoTreesShareOneLoaderRequestedOnceAndUnloadedWithTheLast)
{
    const COM_HANDLE catalog = Catalog(2);
    // Containers not yet loaded: the roots get no loader before Load.
    for (u32 i = 0; i < 2; ++i)
        AsDataContainer(CATALOG::FromObject(catalog->GetObject())->GetContents()[i]._handle->PeekObject())
            ->SetReady(false);
    LOAD_TREE first;
    LOAD_TREE second;
    first.AddRoot(catalog, false);
    second.AddRoot(catalog, false);
    EXPECT_EQ(first.GetRoots()[0]->_loader, nullptr);
    ASSERT_TRUE(first.Load(nullptr, false));
    CONTAINER_LOADER* loader = first.GetRoots()[0]->_loader;
    ASSERT_NE(loader, nullptr);
    EXPECT_EQ(CountContainerNotifications(false), 2u);
    EXPECT_TRUE(loader->IsLoading());
    EXPECT_FALSE(first.IsLoaded());
    // The second tree's acquisition finds the load pending and counts as loaded.
    ASSERT_TRUE(second.Load(nullptr, false));
    EXPECT_EQ(second.GetRoots()[0]->_loader, loader);
    EXPECT_EQ(loader->GetUsers(), 2);
    EXPECT_EQ(CountContainerNotifications(false), 2u);
    EXPECT_TRUE(loader->IsLoaded());
    // Released while loading: refused, the slot kept.
    EXPECT_FALSE(CONTAINER_LOADER::Release(loader, nullptr));
    ProcessLoadedContainerCallbacks(nullptr);
    EXPECT_FALSE(loader->IsLoading());
    EXPECT_TRUE(first.IsLoaded());

    first.Unload(nullptr);
    EXPECT_TRUE(first.IsUnloaded(nullptr));
    EXPECT_EQ(CountContainerNotifications(true), 0u);
    EXPECT_EQ(loader->GetUsers(), 1);
    second.Unload(nullptr);
    EXPECT_EQ(CountContainerNotifications(true), 2u);
    EXPECT_EQ(CONTAINER_LOADER::CountLoaders(), 0u);
    ProcessUnloadedContainerCallbacks(nullptr);
    EXPECT_FALSE(HasPendingContainerNotifications());
}

TEST_F(LoadTreeTest, LoadWithWaitReturnsOnceTheNotificationsRan)
{
    const COM_HANDLE catalog = Catalog(3);
    LOAD_TREE tree;
    tree.AddRoot(catalog, false);
    tree.Unload(nullptr);
    EXPECT_EQ(tree.GetRoots()[0]->_loader, nullptr);
    ASSERT_TRUE(tree.Load(nullptr, true));
    EXPECT_TRUE(tree.IsLoaded());
    EXPECT_FALSE(HasPendingContainerNotifications());
    for (const auto& entry : CATALOG::FromObject(catalog->GetObject())->GetContents())
        EXPECT_TRUE(AsDataContainer(entry._handle->PeekObject())->IsReady());
}

TEST_F(LoadTreeTest, PermanentRootsCountAsUnloadedAndKeepTheirLoaders)
{
    LOAD_TREE tree;
    std::vector<COM_HANDLE> roots;
    for (i32 id : {101, 102, 2959})
    {
        roots.push_back(Catalog(1, id));
        tree.AddRoot(roots.back(), false);
    }
    ARRAY<COM_ID> exclusions;
    exclusions.PushBack(IdsOf(roots[0]));
    tree.Unload(nullptr);
    ASSERT_TRUE(tree.Load(&exclusions, true));
    for (const LOAD_TREE_NODE* root : tree.GetRoots())
        EXPECT_NE(root->_loader, nullptr);
    tree.Unload(nullptr);
    EXPECT_TRUE(tree.IsUnloaded(nullptr));
    for (const LOAD_TREE_NODE* root : tree.GetRoots())
        EXPECT_NE(root->_loader, nullptr);
}

TEST_F(LoadTreeTest, AnExcludedRootAndItsSubtreeAreNeitherLoadedNorUnloaded)
{
    const COM_HANDLE shown = Catalog(1);
    AsDataContainer(CATALOG::FromObject(shown->GetObject())->GetContents()[0]._handle->PeekObject())
        ->SetReady(false);
    const COM_HANDLE excluded = Catalog(0);
    CATALOG::FromObject(excluded->GetObject())->AddContent(EntityCatalogShowing(shown).Get(), 0);
    const COM_HANDLE kept = Catalog(1);
    AsDataContainer(CATALOG::FromObject(kept->GetObject())->GetContents()[0]._handle->PeekObject())
        ->SetReady(false);
    LOAD_TREE tree;
    tree.AddRoot(excluded, true);
    tree.AddRoot(kept, false);
    ARRAY<COM_ID> exclusions;
    exclusions.PushBack(IdsOf(excluded));
    ASSERT_TRUE(tree.Load(&exclusions, true));
    const LOAD_TREE_NODE* excludedRoot = tree.GetRoots()[0];
    ASSERT_EQ(excludedRoot->_children.GetCount(), 1u);
    EXPECT_EQ(excludedRoot->_children[0]->_loader, nullptr);
    EXPECT_NE(tree.GetRoots()[1]->_loader, nullptr);
    CONTAINER_LOADER* excludedLoader = excludedRoot->_loader;
    tree.Unload(&exclusions);
    EXPECT_EQ(excludedRoot->_loader, excludedLoader);
    EXPECT_EQ(tree.GetRoots()[1]->_loader, nullptr);
    EXPECT_TRUE(tree.IsUnloaded(&exclusions));
    ProcessUnloadedContainerCallbacks(nullptr);
}

TEST_F(LoadTreeTest, ANodeNamingNothingIsLoadedAtOnce)
{
    LOAD_TREE tree;
    const COM_HANDLE gone = Catalog(0);
    tree.AddRoot(gone, false);
    tree.Unload(nullptr);
    ARRAY<COM_ID> none;
    ASSERT_TRUE(tree.Load(&none, false));
    EXPECT_TRUE(tree.IsLoaded());
    EXPECT_FALSE(HasPendingContainerNotifications());
}
} // namespace
} // namespace KMT

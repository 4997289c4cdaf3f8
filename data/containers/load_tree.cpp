// Load trees and the shared container loaders.
#include "data/containers/load_tree.h"

#include "data/containers/data_container.h"

#include "object_model/com_class_descriptor.h"
#include "object_model/com_instance.h"
#include "object_model/com_service.h"
#include "object_model/communicator_container.h"

#include "core/flag_scope.h"
#include "platform/threads/thread_id.h"

namespace KMT
{
namespace
{
constexpr i32 CLASS_ENTITY_CATALOG = 2207;
// Catalogs may show each other in a ring: the walk below a root stops this deep.
constexpr u32 MAX_TREE_DEPTH = 64;

ARRAY<CONTAINER_LOADER*> s_loaders;
SPIN_FLAG s_loaderListLock;
void (*s_runRenderQueue)() = nullptr;

bool IsExcluded(const ARRAY<COM_ID>* exclusions, const COM_ID& ids)
{
    if (exclusions == nullptr)
        return false;
    for (const COM_ID& excluded : *exclusions)
    {
        if (SameComIds(excluded, ids))
            return true;
    }
    return false;
}

COM_ID IdsOf(const COM_INSTANCE* record)
{
    COM_ID ids;
    ids._classId = static_cast<u32>(record->GetClassId());
    ids._instanceId = static_cast<u32>(record->GetInstanceId());
    return ids;
}

COM_HANDLE Resolve(const COM_ID& ids)
{
    COM_HANDLE handle;
    const i32 classId = static_cast<i32>(ids._classId);
    const i32 instanceId = static_cast<i32>(ids._instanceId);
    if (classId == 0 || classId == -1 || instanceId == 0)
        return handle;
    if (!FindComInstanceById(handle, classId, instanceId))
    {
        if (COM_SERVICE* service = COM_SERVICE::Get())
            handle.Assign(service->GetInstance(classId, instanceId));
    }
    return handle;
}

const ARRAY<COMMUNICATOR_CONTAINER::CONTENT_ENTRY>* ContentOf(const COM_HANDLE& object)
{
    COMMUNICATOR* communicator = object.IsEmpty() ? nullptr : object->PeekObject();
    if (communicator == nullptr || communicator->GetClass() == nullptr ||
        !communicator->GetClass()->IsContainerClass())
        return nullptr;
    return &static_cast<COMMUNICATOR_CONTAINER*>(communicator)->GetContents();
}

// Every data container of the content is ready, record and container alike.
bool ContentContainersReady(const COM_HANDLE& object)
{
    const ARRAY<COMMUNICATOR_CONTAINER::CONTENT_ENTRY>* contents = ContentOf(object);
    if (contents == nullptr)
        return true;
    for (const COMMUNICATOR_CONTAINER::CONTENT_ENTRY& entry : *contents)
    {
        COM_INSTANCE* record = entry._handle.Get();
        if (record == nullptr || !IsDataContainerClassId(record->GetClassId()))
            continue;
        const DATA_CONTAINER* container = AsDataContainer(record->PeekObject());
        if (!record->IsReady() || container == nullptr || !container->IsReady())
            return false;
    }
    return true;
}

// Both loader locks in their order: the notification passes never run in between.
class LOADER_LOCKS
{
public:
    LOADER_LOCKS()
    {
        GetContainerLoadLock().Lock();
        GetContainerUnloadLock().Lock();
    }
    ~LOADER_LOCKS()
    {
        GetContainerLoadLock().Unlock();
        GetContainerUnloadLock().Unlock();
    }
    LOADER_LOCKS(const LOADER_LOCKS&) = delete;
    LOADER_LOCKS& operator=(const LOADER_LOCKS&) = delete;
};

void CallAndClear(CONTAINER_CALLBACK& callback, void*& data)
{
    const CONTAINER_CALLBACK call = callback;
    void* argument = data;
    callback = nullptr;
    data = nullptr;
    if (call != nullptr)
        call(argument);
}
} // namespace

void SetLoadTreeWaitHook(void (*runRenderQueue)())
{
    s_runRenderQueue = runRenderQueue;
}

// ---------------------------------------------------------------------------------------------
// Loaders

CONTAINER_LOADER* CONTAINER_LOADER::GetOrCreate(const COM_HANDLE& instance)
{
    FLAG_SCOPE scope(s_loaderListLock);
    for (CONTAINER_LOADER* loader : s_loaders)
    {
        if (loader->_instance.Get() == instance.Get())
            return loader;
    }
    CONTAINER_LOADER* loader = new CONTAINER_LOADER();
    loader->_instance = instance;
    s_loaders.PushBack(loader);
    return loader;
}

u32 CONTAINER_LOADER::CountLoaders()
{
    FLAG_SCOPE scope(s_loaderListLock);
    return s_loaders.GetCount();
}

void CONTAINER_LOADER::SetCallback(CONTAINER_CALLBACK callback, void* data)
{
    FLAG_SCOPE scope(_lock);
    _callback = callback;
    _callbackData = data;
}

void CONTAINER_LOADER::Unlink(CONTAINER_LOADER* loader)
{
    FLAG_SCOPE scope(s_loaderListLock);
    s_loaders.RemoveValue(loader);
}

void CONTAINER_LOADER::Free(CONTAINER_LOADER* loader)
{
    loader->_instance.Release();
    delete loader;
}

bool CONTAINER_LOADER::IsUnloadingNow(CONTAINER_LOADER* loader)
{
    FLAG_SCOPE scope(loader->_lock);
    return loader->_unloading != 0;
}

void CONTAINER_LOADER::Acquire(CONTAINER_LOADER* loader, bool startLoad)
{
    while (IsUnloadingNow(loader))
    {
        // A caller holding the unload list's lock would keep the pass that ends the unload out:
        // it serves the list itself.
        if (GetContainerUnloadLock().IsOwnedByCurrentThread())
            ProcessUnloadedContainerCallbacks(nullptr);
        YieldThread();
    }
    // The list locks before the loader's, as the notification passes take them.
    LOADER_LOCKS locks;
    FLAG_SCOPE scope(loader->_lock);
    ++loader->_users;
    if (loader->_users == 1 && startLoad)
    {
        loader->_loading = 1;
        loader->_callback = nullptr;
        loader->_callbackData = nullptr;
        loader->_pending = static_cast<i32>(RequestContainerLoads(loader->_instance, OnLoaded, loader));
        if (loader->_pending == 0)
        {
            loader->_loading = 0;
            loader->_loaded = 1;
        }
        return;
    }
    loader->_loaded = 1;
}

bool CONTAINER_LOADER::Release(CONTAINER_LOADER* loader, CONTAINER_LOADER** slot)
{
    LOADER_LOCKS locks;
    bool freeNow = false;
    {
        FLAG_SCOPE scope(loader->_lock);
        if (loader->_loading != 0)
            return false;
        if (loader->_users > 0)
            --loader->_users;
        if (loader->_users == 0)
        {
            Unlink(loader);
            loader->_callback = nullptr;
            loader->_callbackData = nullptr;
            loader->_pending =
                static_cast<i32>(RequestContainerUnloads(loader->_instance, OnUnloaded, loader));
            if (loader->_pending == 0)
            {
                loader->_loaded = 0;
                freeNow = true;
            }
            else
                loader->_unloading = 1;
        }
        if (slot != nullptr)
            *slot = nullptr;
    }
    if (freeNow)
        Free(loader);
    return true;
}

void CONTAINER_LOADER::OnLoaded(void* user)
{
    CONTAINER_LOADER* loader = static_cast<CONTAINER_LOADER*>(user);
    bool freeNow = false;
    {
        FLAG_SCOPE scope(loader->_lock);
        if (--loader->_pending > 0)
            return;
        CallAndClear(loader->_callback, loader->_callbackData);
        loader->_loading = 0;
        loader->_loaded = 1;
        freeNow = loader->_deleteWhenDone != 0;
    }
    if (freeNow)
        Free(loader);
}

void CONTAINER_LOADER::OnUnloaded(void* user)
{
    CONTAINER_LOADER* loader = static_cast<CONTAINER_LOADER*>(user);
    {
        FLAG_SCOPE scope(loader->_lock);
        if (--loader->_pending > 0)
            return;
        CallAndClear(loader->_callback, loader->_callbackData);
        loader->_unloading = 0;
        loader->_loaded = 0;
    }
    Free(loader);
}

void CONTAINER_LOADER::Forget(CONTAINER_LOADER* loader)
{
    bool freeNow = false;
    {
        FLAG_SCOPE scope(loader->_lock);
        if (loader->_users > 0)
            --loader->_users;
        if (loader->_users != 0)
            return;
        Unlink(loader);
        if (loader->_loading != 0)
            loader->_deleteWhenDone = 1;
        else
            freeNow = true;
    }
    if (freeNow)
        Free(loader);
}

// ---------------------------------------------------------------------------------------------
// Trees

LOAD_TREE::~LOAD_TREE()
{
    // Under the list locks as loads and unloads are: a tree finding a loader and acquiring it
    // must not see it forgotten in between.
    LOADER_LOCKS locks;
    for (LOAD_TREE_NODE* root : _roots)
    {
        ReleaseNode(root);
        delete root;
    }
    _roots.Destroy();
}

void LOAD_TREE::ReleaseNode(LOAD_TREE_NODE* node)
{
    for (LOAD_TREE_NODE* child : node->_children)
    {
        ReleaseNode(child);
        delete child;
    }
    node->_children.Clear();
    if (node->_loader != nullptr)
        CONTAINER_LOADER::Forget(node->_loader);
    node->_loader = nullptr;
}

void LOAD_TREE::AddRoot(const COM_HANDLE& object, bool withDependencies)
{
    if (object.IsEmpty())
        return;
    const COM_ID ids = IdsOf(object.Get());
    LOAD_TREE_NODE* root = nullptr;
    for (LOAD_TREE_NODE* existing : _roots)
    {
        if (SameComIds(existing->_ids, ids))
            root = existing;
    }
    const bool added = root == nullptr;
    if (added)
    {
        root = new LOAD_TREE_NODE();
        root->_ids = ids;
        _roots.PushBack(root);
    }
    if (withDependencies)
        AddDependencies(root, object, 0);
    if (added)
        Prepare(root);
}

void LOAD_TREE::AddCatalogChild(LOAD_TREE_NODE* node, const COM_HANDLE& entityCatalog, u32 depth)
{
    COMMUNICATOR* shown =
        entityCatalog->PeekObject() != nullptr ? entityCatalog->PeekObject()->GetCatalog() : nullptr;
    if (shown == nullptr || shown->GetInstance() == nullptr)
        return;
    const COM_ID ids = IdsOf(shown->GetInstance());
    LOAD_TREE_NODE* child = nullptr;
    for (LOAD_TREE_NODE* existing : node->_children)
    {
        if (SameComIds(existing->_ids, ids))
            child = existing;
    }
    if (child == nullptr)
    {
        child = new LOAD_TREE_NODE();
        child->_ids = ids;
        node->_children.PushBack(child);
    }
    AddDependencies(child, COM_HANDLE(shown->GetInstance()), depth + 1);
}

void LOAD_TREE::AddDependencies(LOAD_TREE_NODE* node, const COM_HANDLE& object, u32 depth)
{
    if (depth >= MAX_TREE_DEPTH || object.IsEmpty() || !object->IsReady())
        return;
    const ARRAY<COMMUNICATOR_CONTAINER::CONTENT_ENTRY>* contents = ContentOf(object);
    if (contents == nullptr)
        return;
    // A copy: the walk reaches other objects, which may change this content meanwhile.
    const ARRAY<COMMUNICATOR_CONTAINER::CONTENT_ENTRY> entries(*contents);
    for (const COMMUNICATOR_CONTAINER::CONTENT_ENTRY& entry : entries)
    {
        COM_INSTANCE* record = entry._handle.Get();
        if (record == nullptr)
            continue;
        if (record->GetClassId() == CLASS_ENTITY_CATALOG)
        {
            AddCatalogChild(node, entry._handle, depth);
            continue;
        }
        if (!IsDataContainerClassId(record->GetClassId()))
            continue;
        const DATA_CONTAINER* container = AsDataContainer(record->PeekObject());
        if (container == nullptr)
            continue;
        for (u32 i = 0; i < container->GetObjectCount(); ++i)
        {
            const COM_HANDLE& member = container->GetObjectHandle(i);
            if (!member.IsEmpty() && member->GetClassId() == CLASS_ENTITY_CATALOG)
                AddCatalogChild(node, member, depth);
        }
    }
}

void LOAD_TREE::Prepare(LOAD_TREE_NODE* node)
{
    const COM_HANDLE handle = Resolve(node->_ids);
    if (node->_loader == nullptr && !handle.IsEmpty() && handle->IsReady() && ContentContainersReady(handle))
    {
        // Found and acquired in one step: a last release in between would free the loader.
        LOADER_LOCKS locks;
        node->_loader = CONTAINER_LOADER::GetOrCreate(handle);
        CONTAINER_LOADER::Acquire(node->_loader, false);
    }
    for (LOAD_TREE_NODE* child : node->_children)
        Prepare(child);
}

bool LOAD_TREE::Load(const ARRAY<COM_ID>* exclusions, bool wait)
{
    {
        LOADER_LOCKS locks;
        for (LOAD_TREE_NODE* root : _roots)
            LoadNode(root, exclusions);
    }
    if (!wait)
        return true;
    while (!IsLoaded())
    {
        ProcessLoadedContainerCallbacks(nullptr);
        if (s_runRenderQueue != nullptr)
            s_runRenderQueue();
        YieldThread();
    }
    return true;
}

void LOAD_TREE::LoadNode(LOAD_TREE_NODE* node, const ARRAY<COM_ID>* exclusions)
{
    if (IsExcluded(exclusions, node->_ids) && !IsPermanent(node->_ids._instanceId))
        return;
    if (node->_loader == nullptr)
    {
        node->_loader = CONTAINER_LOADER::GetOrCreate(Resolve(node->_ids));
        CONTAINER_LOADER::Acquire(node->_loader, true);
    }
    for (LOAD_TREE_NODE* child : node->_children)
        LoadNode(child, exclusions);
}

void LOAD_TREE::Unload(const ARRAY<COM_ID>* exclusions)
{
    LOADER_LOCKS locks;
    for (LOAD_TREE_NODE* root : _roots)
        UnloadNode(root, exclusions);
}

void LOAD_TREE::UnloadNode(LOAD_TREE_NODE* node, const ARRAY<COM_ID>* exclusions)
{
    if (IsPermanent(node->_ids._instanceId) || IsExcluded(exclusions, node->_ids))
        return;
    if (node->_loader != nullptr)
        CONTAINER_LOADER::Release(node->_loader, &node->_loader);
    for (LOAD_TREE_NODE* child : node->_children)
        UnloadNode(child, exclusions);
}

bool LOAD_TREE::NodeIsLoaded(const LOAD_TREE_NODE* node)
{
    for (const LOAD_TREE_NODE* child : node->_children)
    {
        if (!NodeIsLoaded(child))
            return false;
    }
    return node->_loader == nullptr || node->_loader->IsLoaded();
}

bool LOAD_TREE::IsLoaded() const
{
    for (const LOAD_TREE_NODE* root : _roots)
    {
        if (!NodeIsLoaded(root))
            return false;
    }
    return true;
}

bool LOAD_TREE::NodeIsUnloaded(const LOAD_TREE_NODE* node)
{
    for (const LOAD_TREE_NODE* child : node->_children)
    {
        if (!IsPermanent(child->_ids._instanceId) && !NodeIsUnloaded(child))
            return false;
    }
    return node->_loader == nullptr;
}

bool LOAD_TREE::IsUnloaded(const ARRAY<COM_ID>* exclusions) const
{
    for (const LOAD_TREE_NODE* root : _roots)
    {
        if (IsExcluded(exclusions, root->_ids) || IsPermanent(root->_ids._instanceId))
            continue;
        if (!NodeIsUnloaded(root))
            return false;
    }
    return true;
}
} // namespace KMT

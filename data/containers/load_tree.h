// LOAD_TREE and CONTAINER_LOADER: a preload request as a forest of the objects named (catalogs,
// mostly) and the catalogs their entity catalogs show; each node holds the loader shared by every
// tree naming the same instance, which asks for its data containers' loads and counts its users.
#pragma once

#include "data/containers/container_notifications.h"

#include "object_model/com_handle.h"

#include "core/array.h"
#include "core/spin_lock.h"
#include "core/types.h"

#include <atomic>

namespace KMT
{
class CONTAINER_LOADER
{
public:
    // The loader of the list holding that instance, else a new one (no user yet) appended to it.
    static CONTAINER_LOADER* GetOrCreate(const COM_HANDLE& instance);
    // One more user; the first user with startLoad asks for the loads of the instance's data
    // containers, any other acquisition counts as loaded at once.
    static void Acquire(CONTAINER_LOADER* loader, bool startLoad);
    // One user less; false (nothing changed) while a load is in flight. The last user asks for
    // the unloads; the slot is cleared.
    static bool Release(CONTAINER_LOADER* loader, CONTAINER_LOADER** slot);
    // Completions of one container request each (user: the loader).
    static void OnLoaded(void* loader);
    static void OnUnloaded(void* loader);
    // Loaders in the shared list.
    static u32 CountLoaders();

    bool IsLoading() const { return _loading.load(std::memory_order_acquire) != 0; }
    bool IsUnloading() const { return _unloading.load(std::memory_order_acquire) != 0; }
    // Read by waiting trees while the loading thread completes the request.
    bool IsLoaded() const { return _loaded.load(std::memory_order_acquire) != 0; }
    i32 GetUsers() const { return _users; }
    i32 GetPending() const { return _pending; }
    const COM_HANDLE& GetInstance() const { return _instance; }
    // Called once when the current request completes.
    void SetCallback(CONTAINER_CALLBACK callback, void* data);

private:
    friend class LOAD_TREE;

    static bool IsUnloadingNow(CONTAINER_LOADER* loader);
    static void Unlink(CONTAINER_LOADER* loader);
    static void Free(CONTAINER_LOADER* loader);
    // The last node of a tree goes: no unload is asked for.
    static void Forget(CONTAINER_LOADER* loader);

    std::atomic<u8> _loading{0};
    std::atomic<u8> _unloading{0};
    std::atomic<u8> _loaded{0};
    u8 _deleteWhenDone = 0;
    SPIN_FLAG _lock;
    i32 _users = 0;
    COM_HANDLE _instance;
    CONTAINER_CALLBACK _callback = nullptr;
    void* _callbackData = nullptr;
    i32 _pending = 0;
};

struct LOAD_TREE_NODE
{
    COM_ID _ids;
    CONTAINER_LOADER* _loader = nullptr;
    ARRAY<LOAD_TREE_NODE*> _children;
};

class LOAD_TREE
{
public:
    // Nodes of these instance ids are loaded even when excluded and never unloaded.
    static bool IsPermanent(u32 instanceId)
    {
        return instanceId == 101 || instanceId == 102 || instanceId == 2959;
    }

    LOAD_TREE() = default;
    ~LOAD_TREE();
    LOAD_TREE(const LOAD_TREE&) = delete;
    LOAD_TREE& operator=(const LOAD_TREE&) = delete;

    // A root for the object unless one has its ids; with dependencies, the catalogs its entity
    // catalogs show below it. New roots whose data are already in get their loader at once.
    void AddRoot(const COM_HANDLE& object, bool withDependencies);
    // Starts every node's load (excluded subtrees skipped); with wait, returns once all loaded.
    bool Load(const ARRAY<COM_ID>* exclusions, bool wait);
    void Unload(const ARRAY<COM_ID>* exclusions);
    bool IsLoaded() const;
    bool IsUnloaded(const ARRAY<COM_ID>* exclusions) const;
    const ARRAY<LOAD_TREE_NODE*>& GetRoots() const { return _roots; }

private:
    void AddDependencies(LOAD_TREE_NODE* node, const COM_HANDLE& object, u32 depth);
    void AddCatalogChild(LOAD_TREE_NODE* node, const COM_HANDLE& entityCatalog, u32 depth);
    void Prepare(LOAD_TREE_NODE* node);
    void LoadNode(LOAD_TREE_NODE* node, const ARRAY<COM_ID>* exclusions);
    void UnloadNode(LOAD_TREE_NODE* node, const ARRAY<COM_ID>* exclusions);
    static bool NodeIsLoaded(const LOAD_TREE_NODE* node);
    static bool NodeIsUnloaded(const LOAD_TREE_NODE* node);
    static void ReleaseNode(LOAD_TREE_NODE* node);

    ARRAY<LOAD_TREE_NODE*> _roots;
};

// The render queue lies above this layer: a tree's wait runs its pending calls through this
// hook when one is lent (null: nothing to run).
void SetLoadTreeWaitHook(void (*runRenderQueue)());
} // namespace KMT

// Container load notifications: holders wait for the data containers among their content to be
// loaded (load list) or given back (unload list); the loading pass serves both lists, runs the
// containers' load and unload steps and calls each holder back once its container is done.
#pragma once

#include "object_model/com_handle.h"

#include "core/spin_lock.h"
#include "core/types.h"

namespace KMT
{
class COM_INSTANCE;

using CONTAINER_CALLBACK = void (*)(void* user);

// The display's frame stamp and the loading thread's wake-up belong to layers beside this one:
// they are lent at start-up. Null: stamp 0, nothing to wake.
struct CONTAINER_NOTIFICATION_HOOKS
{
    i32 (*_frameStamp)() = nullptr;
    void (*_wakeLoadingThread)() = nullptr;
};

void SetContainerNotificationHooks(const CONTAINER_NOTIFICATION_HOOKS& hooks);

// The two list locks (recursive, owner thread): whoever needs both takes the load lock first.
SPIN_LOCK& GetContainerLoadLock();
SPIN_LOCK& GetContainerUnloadLock();

// One notification per content entry of the holder's object that derives from DATA_CONTAINER;
// answers how many were asked for (0 for an empty holder).
u32 RequestContainerLoads(const COM_HANDLE& holder, CONTAINER_CALLBACK callback, void* user);
u32 RequestContainerUnloads(const COM_HANDLE& holder, CONTAINER_CALLBACK callback, void* user);

// Each ends the container's notifications of the other kind first (their callbacks run: the
// request is over); the same request (holder, container, callback, user) is not listed twice.
void QueueContainerNotification(const COM_HANDLE& holder, COM_INSTANCE* container,
                                CONTAINER_CALLBACK callback, void* user);
void QueueUnloadNotification(const COM_HANDLE& holder, COM_INSTANCE* container, CONTAINER_CALLBACK callback,
                             void* user);

// With null: serve the list when its lock is free (else return at once). With a container:
// drop that container's notifications without their callbacks (waits for the lock).
void ProcessLoadedContainerCallbacks(COM_INSTANCE* container);
void ProcessUnloadedContainerCallbacks(COM_INSTANCE* container);

bool HasPendingContainerNotifications();
u32 CountContainerNotifications(bool unloadList);
// Deletes every notification of both lists (exit and tests).
void ClearContainerNotifications();
} // namespace KMT

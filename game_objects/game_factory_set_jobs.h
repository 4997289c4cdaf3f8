// The package set jobs (kinds 10 to 15): make, register, activate, deactivate, unregister and
// destroy the objects of a package, the group collection a communicator handle names.
#pragma once

#include "game_objects/game_factory.h"
#include "game_objects/game_object_ref.h"

#include "object_model/com_handle.h"

namespace KMT
{
class GAME_OBJECT_GROUP_COLLECTION;

class PACKAGE_SET_JOB : public GAME_FACTORY_JOB
{
public:
    PACKAGE_SET_JOB(GAME_FACTORY* factory, u32 kind) : GAME_FACTORY_JOB(factory), _kind(kind) {}

    u32 GetKind() const override { return _kind; }
    // Instantiation runs on a worker, the other kinds on the main thread before the children.
    u8 GetStepMask() const override { return _kind == GFJ_INSTANTIATE_SET ? GFS_WORKER : GFS_MAIN_BEFORE; }
    const char* GetName() const override;
    bool MainStepBefore() override;
    void WorkerStep() override;

    COM_HANDLE _handle;
    // The package's owner (registration and activation wait for its target).
    GAME_OBJECT_REF _owner;
    // Whether the package enters (leaves) the save service's active packages.
    bool _savePackage = false;

private:
    // The handle's collection, loaded at the highest priority when needed; null when the handle
    // gives no object group collection.
    GAME_OBJECT_GROUP_COLLECTION* TakeCollection();

    u32 _kind;
};
} // namespace KMT

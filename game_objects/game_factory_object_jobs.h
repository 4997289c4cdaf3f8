// The factory kinds that make game objects: from stored template data (CREATE_OBJECTS, entered
// into the world by REGISTER_ENTRIES in slices of a frame), one object spawned at run time
// (SPAWN_OBJECT) and copies of live templates placed into a context (INSTANTIATE_TEMPLATES).
#pragma once

#include "game_objects/game_factory.h"
#include "game_objects/game_object_instantiate.h"
#include "game_objects/game_object_ref.h"

#include "core/array.h"
#include "core/listener_list.h"
#include "core/spin_lock.h"
#include "core/string.h"
#include "core/types.h"

namespace KMT
{
class GAME_OBJECT;
class GAME_OBJECT_GROUP_TEMPLATE;
class GAME_OBJECT_SET;

// The kinds that make objects (1, 2, 3, 5, 32) and restore them (25-28); null for any other.
GAME_FACTORY_JOB* MakeObjectJob(GAME_FACTORY* factory, u32 kind);

// Kind 3: enters pending objects into the world on the main thread, at most a slice of
// REGISTER_SLICE_MS per call when time-sliced, at least one object a call.
class REGISTER_ENTRIES_JOB : public GAME_FACTORY_JOB
{
public:
    static constexpr double REGISTER_SLICE_MS = 5.0;

    using GAME_FACTORY_JOB::GAME_FACTORY_JOB;
    // Objects still pending were never entered: they are deleted with their components.
    ~REGISTER_ENTRIES_JOB() override;
    u32 GetKind() const override { return GFJ_REGISTER_ENTRIES; }
    u8 GetStepMask() const override { return GFS_MAIN_BEFORE; }
    bool MainStepBefore() override;

    // Takes the objects over (front first). The set hears of them all in the last frame.
    void AddPending(const ARRAY<GAME_OBJECT*>& objects);
    void SetResultSet(GAME_OBJECT_SET* set) { _resultSet = set; }
    u32 GetPendingCount() const { return _pending.GetCount() - _pendingFront; }
    const ARRAY<GAME_OBJECT*>& GetDone() const { return _done; }

private:
    void FillResultSet();

    // Taken from the front: an index instead of moving the rest up by one each time.
    ARRAY<GAME_OBJECT*> _pending;
    u32 _pendingFront = 0;
    ARRAY<GAME_OBJECT*> _done;
    GAME_OBJECT_SET* _resultSet = nullptr;
};

// Kind 2: objects from the stored data of templates ("Abstract" before "Objects"), optionally
// moved into a context; a REGISTER_ENTRIES child enters them.
class CREATE_OBJECTS_JOB : public GAME_FACTORY_JOB
{
public:
    explicit CREATE_OBJECTS_JOB(GAME_FACTORY* factory);
    // Leaves the templates still listed; deletes objects it made that no child took.
    ~CREATE_OBJECTS_JOB() override;
    u32 GetKind() const override { return GFJ_CREATE_OBJECTS; }
    u8 GetStepMask() const override { return GFS_WORKER; }
    void OnSubmit() override;
    void WorkerStep() override;

    // The template must outlive the job or tell it that it goes (its listeners).
    void AddTemplate(GAME_OBJECT_GROUP_TEMPLATE* record);
    void SetContextName(const char* name) { _contextName = name; }
    void SetOwner(const GAME_OBJECT_REF& owner) { _owner = owner; }
    void SetResultSet(GAME_OBJECT_SET* set) { _resultSet = set; }
    void SetSaveFlag(bool save) { _saveFlag = save; }
    u32 GetTemplateCount();
    const ARRAY<GAME_OBJECT*>& GetCreated() const { return _created; }

private:
    // A template that goes drops out of the job's list.
    class RECORD_LISTENER : public LISTENER
    {
    public:
        explicit RECORD_LISTENER(CREATE_OBJECTS_JOB* owner) : _owner(owner) {}
        void Notify1(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}
        void Notify2(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}
        void Notify3(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}
        void Notify4(LISTENER_ARG record, LISTENER_ARG, LISTENER_ARG) override;
        void Notify5(LISTENER_ARG, LISTENER_ARG, LISTENER_ARG) override {}

    private:
        CREATE_OBJECTS_JOB* _owner;
    };

    void DropTemplate(GAME_OBJECT_GROUP_TEMPLATE* record);
    void CreateFromList(DATA_NODE_REF list, bool abstract, const GAME_OBJECT_GROUP_TEMPLATE& record);
    void CreateOne(DATA_NODE_REF description, bool abstract, const COM_ID& origin);
    // Makes the base's copy under the described identity; false (message written) when the base
    // is not found.
    GAME_OBJECT* InstantiateBase(DATA_NODE_REF description, const GAME_OBJECT_IDENTITY& identity,
                                 const GAME_OBJECT_IDENTITY& parent, const COM_ID& origin);
    void ApplyDescription(GAME_OBJECT& object, DATA_NODE_REF description);
    void AppendCreated(GAME_OBJECT* object);
    void MoveIntoContext();

    RECORD_LISTENER _recordListener{this};
    ARRAY<GAME_OBJECT_GROUP_TEMPLATE*> _records;
    STRING _contextName;
    GAME_OBJECT_REF _owner;
    GAME_OBJECT_SET* _resultSet = nullptr;
    bool _saveFlag = true;
    SPIN_LOCK _lock;
    ARRAY<GAME_OBJECT*> _created;
    // Position of each created object in the created list, by identity.
    IDENTITY_TABLE<u32> _createdIndex;
};

// Kind 1: one dynamic object with its components by type hash, then its required components;
// entered into the world on the main thread.
class SPAWN_OBJECT_JOB : public GAME_FACTORY_JOB
{
public:
    using GAME_FACTORY_JOB::GAME_FACTORY_JOB;
    ~SPAWN_OBJECT_JOB() override;
    u32 GetKind() const override { return GFJ_SPAWN_OBJECT; }
    u8 GetStepMask() const override { return GFS_WORKER | GFS_MAIN_AFTER; }
    void WorkerStep() override;
    bool MainStepAfter() override;

    void SetIdentity(const GAME_OBJECT_IDENTITY& identity) { _identity = identity; }
    void SetOwnerIdentity(const GAME_OBJECT_IDENTITY& owner) { _owner = owner; }
    void SetLabel(const char* label) { _label = label; }
    void SetSaveFlag(bool save) { _saveFlag = save; }
    ARRAY<u32>& GetComponentTypes() { return _componentTypes; }
    GAME_OBJECT* GetCreated() const { return _created; }

private:
    GAME_OBJECT_IDENTITY _identity;
    GAME_OBJECT_IDENTITY _owner;
    STRING _label;
    bool _saveFlag = true;
    ARRAY<u32> _componentTypes;
    GAME_OBJECT* _created = nullptr;
};

// Kind 5: copies of live template objects placed into a context.
class INSTANTIATE_TEMPLATES_JOB : public GAME_FACTORY_JOB
{
public:
    using GAME_FACTORY_JOB::GAME_FACTORY_JOB;
    ~INSTANTIATE_TEMPLATES_JOB() override;
    u32 GetKind() const override { return GFJ_INSTANTIATE_TEMPLATES; }
    u8 GetStepMask() const override { return GFS_WORKER | GFS_MAIN_AFTER; }
    void WorkerStep() override;
    bool MainStepAfter() override;

    void AddSource(const GAME_OBJECT_REF& source) { _sources.PushBack(source); }
    void SetContextName(const char* name) { _contextName = name; }
    void SetOwnerIdentity(const GAME_OBJECT_IDENTITY& owner) { _owner = owner; }
    void SetFlag(bool flag) { _flag = flag; }
    const ARRAY<GAME_OBJECT*>& GetTopObjects() const { return _topObjects; }

private:
    ARRAY<GAME_OBJECT_REF> _sources;
    STRING _contextName;
    GAME_OBJECT_IDENTITY _owner;
    bool _flag = false;
    ARRAY<GAME_OBJECT*> _created;
    ARRAY<GAME_OBJECT*> _topObjects;
};

// The world's instantiation of a template into a context: the reference to {template Id, hash of
// the context name}; when no live object has it and the template resolves, an
// INSTANTIATE_TEMPLATES job (owner = the parent's identity) runs at once on this thread first.
GAME_OBJECT_REF CreateObjectInstance(GAME_OBJECT_REF& templateObject, const char* contextName,
                                     const GAME_OBJECT_REF& parent, bool flag);

// The message of a description whose base object cannot be found, without the "Script Error"
// frame: base Id, base ContextId, parent Id, and the label when there is one.
STRING FormatMissingBaseMessage(const GAME_OBJECT_IDENTITY& base, i64 parentId, const STRING* label);
} // namespace KMT

// Game-object references: binding to the world's entries and following them as they go.
#include "game_objects/game_object_ref.h"

#include "game_objects/game_engine.h"

namespace KMT
{
namespace
{
// The world's lock, when there is a world.
class WORLD_LOCK_SCOPE
{
public:
    WORLD_LOCK_SCOPE() : _world(GAME_ENGINE::Get())
    {
        if (_world != nullptr)
            _world->GetWorldLock().Lock();
    }
    ~WORLD_LOCK_SCOPE()
    {
        if (_world != nullptr)
            _world->GetWorldLock().Unlock();
    }
    WORLD_LOCK_SCOPE(const WORLD_LOCK_SCOPE&) = delete;
    WORLD_LOCK_SCOPE& operator=(const WORLD_LOCK_SCOPE&) = delete;
    GAME_ENGINE* Get() const { return _world; }

private:
    GAME_ENGINE* _world;
};
} // namespace

void GAME_OBJECT_ENTRY::Withdraw()
{
    SPIN_LOCK_SCOPE scope(_listeners.GetLock());
    _listeners.NotifyEach2Int(this, EVENT_GOING_AWAY);
}

// ---------------------------------------------------------------------------------------------

GAME_OBJECT_REF::GAME_OBJECT_REF() = default;

GAME_OBJECT_REF::GAME_OBJECT_REF(i64 id, i64 contextId) : _id(id), _contextId(contextId) {}

GAME_OBJECT_REF::GAME_OBJECT_REF(const GAME_OBJECT_REF& other)
{
    *this = other;
}

GAME_OBJECT_REF& GAME_OBJECT_REF::operator=(const GAME_OBJECT_REF& other)
{
    if (&other == this)
        return *this;
    GAME_OBJECT_ENTRY* entry;
    i64 id, contextId;
    {
        SPIN_LOCK_SCOPE scope(other._lock);
        entry = other._entry;
        id = other._id;
        contextId = other._contextId;
    }
    SetTarget(nullptr);
    _id = id;
    _contextId = contextId;
    SetTarget(entry);
    return *this;
}

GAME_OBJECT_REF::~GAME_OBJECT_REF()
{
    SetTarget(nullptr);
}

void GAME_OBJECT_REF::SetIdentity(i64 id, i64 contextId)
{
    SetTarget(nullptr);
    SPIN_LOCK_SCOPE scope(_lock);
    _id = id;
    _contextId = contextId;
}

void GAME_OBJECT_REF::Resolve()
{
    WORLD_LOCK_SCOPE world;
    if (world.Get() == nullptr)
        return;
    SetTarget(_id != 0 ? world.Get()->FindObjectEntry(_id, _contextId) : nullptr);
}

void GAME_OBJECT_REF::SetTarget(GAME_OBJECT_ENTRY* entry)
{
    WORLD_LOCK_SCOPE world;
    bool changed = false;
    {
        SPIN_LOCK_SCOPE scope(_lock);
        if (entry != _entry)
        {
            if (_entry != nullptr)
                _entry->GetListeners().RemoveListener(&_targetListener);
            _entry = entry;
            if (_entry != nullptr)
                _entry->GetListeners().AddListener(&_targetListener);
            changed = true;
        }
    }
    if (changed)
        _listeners.NotifyEach1(reinterpret_cast<LISTENER_ARG>(this));
}

GAME_OBJECT_ENTRY* GAME_OBJECT_REF::GetEntry() const
{
    SPIN_LOCK_SCOPE scope(_lock);
    return _entry;
}

GAME_OBJECT* GAME_OBJECT_REF::GetObject()
{
    if (GetEntry() == nullptr && _id != 0)
        Resolve();
    const GAME_OBJECT_ENTRY* entry = GetEntry();
    return entry != nullptr ? entry->GetObject() : nullptr;
}

void GAME_OBJECT_REF::TARGET_LISTENER::Notify3(LISTENER_ARG, LISTENER_ARG code, LISTENER_ARG)
{
    if (code == GAME_OBJECT_ENTRY::EVENT_GOING_AWAY)
        _owner->SetTarget(nullptr); // the identity stays: the next use resolves again
    else if (code == GAME_OBJECT_ENTRY::EVENT_OBJECT_CHANGED)
        _owner->_listeners.NotifyEach1(reinterpret_cast<LISTENER_ARG>(_owner));
}
} // namespace KMT

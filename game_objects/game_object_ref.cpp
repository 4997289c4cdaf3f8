// Game-object references: binding to the world's entries, following them as they go, pinning.
#include "game_objects/game_object_ref.h"

#include "game_objects/game_engine.h"
#include "game_objects/game_object.h"

#include "platform/threads/thread_id.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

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

// One decimal number, optionally negative, filling [begin, end); false for anything else
// (spaces, a plus sign, other characters, too many digits).
bool ParseDecimal(const char* begin, const char* end, i64& value)
{
    const char* digits = begin != end && *begin == '-' ? begin + 1 : begin;
    if (digits == end || end - digits > 19)
        return false;
    for (const char* p = digits; p != end; ++p)
        if (*p < '0' || *p > '9')
            return false;
    char* stop = nullptr;
    errno = 0;
    value = std::strtoll(begin, &stop, 10);
    return stop == end && errno == 0;
}
} // namespace

GAME_OBJECT_REF::GAME_OBJECT_REF() = default;

GAME_OBJECT_REF::GAME_OBJECT_REF(i64 id, i64 contextId) : _id(id), _contextId(contextId) {}

GAME_OBJECT_REF::GAME_OBJECT_REF(const GAME_OBJECT_IDENTITY& identity)
    : _id(identity._id), _contextId(identity._contextId)
{
}

GAME_OBJECT_REF::GAME_OBJECT_REF(GAME_OBJECT* object)
{
    SetObject(object);
}

GAME_OBJECT_REF::GAME_OBJECT_REF(GAME_OBJECT_ENTRY* entry)
{
    if (entry == nullptr)
        return;
    _id = entry->GetOwnObject()->GetId();
    _contextId = entry->GetOwnObject()->GetContextId();
    SetTarget(entry);
}

GAME_OBJECT_REF::GAME_OBJECT_REF(const GAME_OBJECT_REF& other)
{
    CopyFrom(other);
    const_cast<LISTENER_LIST&>(other._listeners)
        .ForEachListener([this](LISTENER* listener) { _listeners.AddListener(listener); });
}

GAME_OBJECT_REF& GAME_OBJECT_REF::operator=(const GAME_OBJECT_REF& other)
{
    if (&other != this)
        CopyFrom(other);
    return *this;
}

GAME_OBJECT_REF::~GAME_OBJECT_REF()
{
    SetTarget(nullptr);
}

void GAME_OBJECT_REF::CopyFrom(const GAME_OBJECT_REF& other)
{
    WORLD_LOCK_SCOPE world;
    GAME_OBJECT_ENTRY* entry;
    i64 id, contextId;
    {
        SPIN_LOCK_SCOPE scope(other._lock);
        entry = other._entry;
        id = other._id;
        contextId = other._contextId;
    }
    SetTarget(nullptr);
    {
        SPIN_LOCK_SCOPE scope(_lock);
        _id = id;
        _contextId = contextId;
    }
    SetTarget(entry);
}

GAME_OBJECT_IDENTITY GAME_OBJECT_REF::ParseIdentity(const char* text)
{
    if (text == nullptr)
        return {};
    const char* colon = std::strchr(text, ':');
    const char* end = text + std::strlen(text);
    GAME_OBJECT_IDENTITY identity;
    if (colon == nullptr || !ParseDecimal(text, colon, identity._id) ||
        !ParseDecimal(colon + 1, end, identity._contextId))
        return {};
    return identity;
}

void GAME_OBJECT_REF::Assign(const GAME_OBJECT_REF& other)
{
    if (&other == this || other.GetIdentity() == GetIdentity())
        return;
    CopyFrom(other);
}

void GAME_OBJECT_REF::SetObject(GAME_OBJECT* object)
{
    if (object == nullptr)
    {
        Reset();
        return;
    }
    {
        // Already bound there (a reused accessor's reference): nothing to unbind and bind again.
        // Bindings change under both locks, so the reference's own lock gives a true answer.
        SPIN_LOCK_SCOPE scope(_lock);
        if (_entry == &object->GetEntry() && _id == object->GetId() && _contextId == object->GetContextId())
            return;
    }
    WORLD_LOCK_SCOPE world;
    if (GetEntry() != nullptr)
        SetTarget(nullptr);
    {
        SPIN_LOCK_SCOPE scope(_lock);
        _id = object->GetId();
        _contextId = object->GetContextId();
    }
    SetTarget(&object->GetEntry());
}

void GAME_OBJECT_REF::SetIdentity(i64 id, i64 contextId)
{
    WORLD_LOCK_SCOPE world;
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
    WORLD_LOCK_SCOPE world;
    const GAME_OBJECT_ENTRY* entry = GetEntry();
    if (entry == nullptr && _id != 0)
    {
        Resolve();
        entry = GetEntry();
    }
    return entry != nullptr ? entry->GetObject() : nullptr;
}

GAME_OBJECT* GAME_OBJECT_REF::Pin()
{
    for (;;)
    {
        if (GetEntry() == nullptr && _id != 0)
            Resolve();
        {
            // The effective object moves with redirects, which change under the world lock.
            WORLD_LOCK_SCOPE world;
            SPIN_LOCK_SCOPE scope(_lock);
            GAME_OBJECT* object = _entry != nullptr ? _entry->GetObject() : nullptr;
            if (object == nullptr)
                return nullptr;
            if (object->TryPin())
                return object;
        }
        // Another thread holds it: let go of the reference meanwhile.
        YieldThread();
    }
}

GAME_OBJECT* GAME_OBJECT_REF::TryPin(bool& busy)
{
    busy = false;
    WORLD_LOCK_SCOPE world;
    if (GetEntry() == nullptr && _id != 0)
        Resolve();
    SPIN_LOCK_SCOPE scope(_lock);
    GAME_OBJECT* object = _entry != nullptr ? _entry->GetOwnObject() : nullptr;
    if (object == nullptr)
        return nullptr;
    if (object->TryPin())
        return object;
    busy = true;
    return nullptr;
}

STRING GAME_OBJECT_REF::ToString(bool withOwn)
{
    const STRING invalid = STRING::FromFormat("[%lld:%lld] : invalid object", static_cast<long long>(_id),
                                              static_cast<long long>(_contextId));
    GAME_OBJECT* effective = GetObject();
    WORLD_LOCK_SCOPE world;
    STRING text;
    const GAME_OBJECT_ENTRY* entry = GetEntry();
    if (withOwn && entry != nullptr && entry->GetRedirect() != nullptr)
    {
        const GAME_OBJECT* own = entry->GetOwnObject();
        text = own != nullptr ? own->GetLabel() : invalid;
    }
    text += effective != nullptr ? effective->GetLabel() : invalid;
    return text;
}

void GAME_OBJECT_REF::TARGET_LISTENER::Notify3(LISTENER_ARG, LISTENER_ARG code, LISTENER_ARG)
{
    if (code == GAME_OBJECT_ENTRY::EVENT_GOING_AWAY)
        _owner->SetTarget(nullptr); // the identity stays: the next use resolves again
    else if (code == GAME_OBJECT_ENTRY::EVENT_OBJECT_CHANGED)
        _owner->_listeners.NotifyEach1(reinterpret_cast<LISTENER_ARG>(_owner));
}
} // namespace KMT

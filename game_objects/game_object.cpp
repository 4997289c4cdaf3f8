// GAME_OBJECT hierarchy and owner lists, GAME_OBJECT_ENTRY redirects, GAME_OBJECT_ACCESSOR pins.
#include "game_objects/game_object.h"

#include "game_objects/game_component.h"
#include "game_objects/game_engine.h"
#include "game_objects/game_object_pool.h"

#include "platform/threads/thread_id.h"

namespace KMT
{
GAME_OBJECT_ENTRY::~GAME_OBJECT_ENTRY()
{
    // References still bound (an object bound directly and never registered) unbind.
    {
        SPIN_LOCK_SCOPE scope(_listeners.GetLock());
        _listeners.NotifyEach2Int(this, EVENT_GOING_AWAY);
    }
    _redirectListener.LeaveAllLists();
    _listeners.RemoveAllListeners();
}

void GAME_OBJECT_ENTRY::UpdateEffectiveObject()
{
    GAME_OBJECT* effective = _redirect != nullptr ? _redirect->GetObject() : _ownObject;
    if (effective == _effectiveObject)
        return;
    _effectiveObject = effective;
    SPIN_LOCK_SCOPE scope(_listeners.GetLock());
    _listeners.NotifyEach2Int(this, EVENT_OBJECT_CHANGED);
}

void GAME_OBJECT_ENTRY::SetRedirect(GAME_OBJECT_ENTRY* target)
{
    if (target == this)
        target = nullptr;
    if (_redirect != target)
    {
        if (_redirect != nullptr)
            _redirect->_listeners.RemoveListener(&_redirectListener);
        _redirect = target;
        if (_redirect != nullptr)
            _redirect->_listeners.AddListener(&_redirectListener);
    }
    UpdateEffectiveObject();
}

void GAME_OBJECT_ENTRY::REDIRECT_LISTENER::Notify3(LISTENER_ARG, LISTENER_ARG code, LISTENER_ARG)
{
    if (code == EVENT_GOING_AWAY)
    {
        // The end of the chain leaves: the redirect record stays, so it applies again when the
        // target registers once more.
        if (_owner->_redirect != nullptr)
            _owner->_redirect->_listeners.RemoveListener(this);
        _owner->_redirect = nullptr;
    }
    _owner->UpdateEffectiveObject();
}

void GAME_OBJECT_ENTRY::Withdraw()
{
    {
        SPIN_LOCK_SCOPE scope(_listeners.GetLock());
        _listeners.NotifyEach2Int(this, EVENT_GOING_AWAY);
    }
    SetRedirect(nullptr);
    Unbind();
}

// ---------------------------------------------------------------------------------------------

GAME_OBJECT::GAME_OBJECT(bool dynamic, bool saveDefinition)
{
    SetFlag(FLAG_DYNAMIC, dynamic);
    SetFlag(FLAG_SAVE_DEFINITION, saveDefinition);
}

GAME_OBJECT::~GAME_OBJECT()
{
    DeleteInstancePool(_instancePool);
    _listeners.NotifyEach0();
    _listeners.RemoveAllListeners();
}

GAME_OBJECT_ENTRY* GAME_OBJECT::FindWorldEntry() const
{
    GAME_OBJECT_REF reference(GetIdentity());
    reference.Resolve();
    return reference.GetEntry();
}

namespace
{
// Removes the reference naming that identity; the others keep their order.
void RemoveReferenceTo(ARRAY<GAME_OBJECT_REF>& list, const GAME_OBJECT_IDENTITY& identity)
{
    for (u32 i = 0; i < list.GetCount(); ++i)
        if (list[i].GetIdentity() == identity)
        {
            list.EraseAt(i);
            return;
        }
}

// A parent being destroyed drops its list with it: a leaving child blanks its reference (no
// identity, unbound) instead of erasing it, which would copy, and so bind again, every later
// one; a hierarchy of n children would cost n * n bindings. Blanks at the end are dropped. The
// search starts after the blanks known to lead the list (children leave in list order), and
// looks before them only when that fails.
void BlankReferenceTo(ARRAY<GAME_OBJECT_REF>& list, const GAME_OBJECT_IDENTITY& identity, u32& leadingBlanks)
{
    const u32 count = list.GetCount();
    const u32 from = leadingBlanks < count ? leadingBlanks : count;
    u32 found = count;
    for (u32 i = from; i < count && found == count; ++i)
        if (list[i].GetIdentity() == identity)
            found = i;
    for (u32 i = 0; i < from && found == count; ++i)
        if (list[i].GetIdentity() == identity)
            found = i;
    if (found != count)
        list[found].Reset();
    while (!list.IsEmpty() && list.GetLastElement().GetIdentity().IsNull())
        list.PopBack();
    u32 blanks = from;
    while (blanks < list.GetCount() && list[blanks].GetIdentity().IsNull())
        ++blanks;
    leadingBlanks = blanks < list.GetCount() ? blanks : 0;
}
} // namespace

void GAME_OBJECT::SetOwner(const GAME_OBJECT_REF& owner)
{
    GAME_ENGINE* world = GAME_ENGINE::Get();
    GAME_OBJECT_REF former(_owner);
    if (_owner._id != 0)
    {
        if (GAME_OBJECT* formerObject = former.GetObject(); formerObject != nullptr)
        {
            formerObject->Pin();
            RemoveReferenceTo(formerObject->_ownedObjects, GetIdentity());
            formerObject->Unpin();
        }
    }
    else if (world != nullptr)
        world->RemoveUnownedObject(this);
    _owner = owner.GetIdentity();
    GAME_OBJECT_REF next(_owner);
    if (_owner._id == 0)
    {
        if (world != nullptr)
            world->AddUnownedObject(this);
    }
    else if (GAME_OBJECT* ownerObject = next.GetObject(); ownerObject != nullptr)
    {
        ownerObject->Pin();
        ownerObject->_ownedObjects.PushBack(GAME_OBJECT_REF(GetIdentity()));
        ownerObject->Unpin();
    }
}

void GAME_OBJECT::AddToParent()
{
    GAME_OBJECT_REF parentRef = MakeParentRef();
    GAME_OBJECT* parent = _parent._id != 0 ? parentRef.GetObject() : nullptr;
    if (parent == nullptr)
        return;
    // The parent's own object, not what a redirect makes of it.
    GAME_OBJECT_ENTRY* entry = parentRef.GetEntry();
    parent = entry != nullptr ? entry->GetOwnObject() : nullptr;
    if (parent == nullptr)
        return;
    SPIN_LOCK_SCOPE scope(parent->_hierarchyLock);
    for (const GAME_OBJECT_REF& child : parent->_children)
        if (child.GetIdentity() == GetIdentity())
            return;
    parent->_children.PushBack(GAME_OBJECT_REF(GetIdentity()));
}

void GAME_OBJECT::RemoveFromParent()
{
    GAME_OBJECT_REF parentRef = MakeParentRef();
    if (_parent._id == 0 || parentRef.GetObject() == nullptr)
        return;
    GAME_OBJECT* parent = parentRef.GetEntry() != nullptr ? parentRef.GetEntry()->GetOwnObject() : nullptr;
    if (parent == nullptr)
        return;
    SPIN_LOCK_SCOPE scope(parent->_hierarchyLock);
    if (parent->GetTargetState() == STATE_DESTROYED)
        BlankReferenceTo(parent->_children, GetIdentity(), parent->_leadingBlankChildren);
    else
        RemoveReferenceTo(parent->_children, GetIdentity());
}

// ---------------------------------------------------------------------------------------------

GAME_OBJECT_ACCESSOR::~GAME_OBJECT_ACCESSOR()
{
    Release();
    delete _reference;
}

void GAME_OBJECT_ACCESSOR::Hold(GAME_OBJECT* object)
{
    _object = object;
    _threadId = GetCurrentThreadId();
    // Release leaves the list: an accessor holding nothing is in none, so no search first.
    object->GetListeners().AppendListener(this);
    if (_reference == nullptr)
        _reference = new GAME_OBJECT_REF();
    _reference->SetObject(object);
}

bool GAME_OBJECT_ACCESSOR::Acquire(GAME_OBJECT_REF& reference)
{
    Release();
    GAME_OBJECT* object = reference.Pin();
    if (object == nullptr)
        return false;
    Hold(object);
    return true;
}

bool GAME_OBJECT_ACCESSOR::TryAcquire(GAME_OBJECT_REF& reference)
{
    Release();
    bool busy = false;
    GAME_OBJECT* object = reference.TryPin(busy);
    if (object != nullptr)
        Hold(object);
    return !busy;
}

void GAME_OBJECT_ACCESSOR::AcquireObject(GAME_OBJECT* object)
{
    Release();
    if (object == nullptr)
        return;
    object->Pin();
    Hold(object);
}

void GAME_OBJECT_ACCESSOR::Release()
{
    if (_object == nullptr)
        return;
    GAME_OBJECT* object = _object;
    _object = nullptr;
    _threadId = 0;
    object->GetListeners().RemoveListener(this);
    object->Unpin();
}
} // namespace KMT

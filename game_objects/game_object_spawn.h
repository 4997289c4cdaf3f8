// GAME_OBJECT_SPAWN: a game object described in code (identity, owner, label, and per component
// its type and some attribute values), made at once through a SPAWN_OBJECT job that runs in the
// calling thread; the values are then written into the new components.
#pragma once

#include "game_objects/game_object_ref.h"

#include "core/array.h"
#include "core/string.h"
#include "core/types.h"

namespace KMT
{
class GC_DESCRIPTOR;
class GCA_VALUE;
class NAMED_MEMBER;
class SPAWN_ATTRIBUTE;
class SPAWN_COMPONENT;
struct VALUE_LISTS;

class SPAWN_ITEM
{
public:
    SPAWN_ITEM() = default;
    explicit SPAWN_ITEM(const char* name) : _name(name) {}
    SPAWN_ITEM(const SPAWN_ITEM&) = delete;
    SPAWN_ITEM& operator=(const SPAWN_ITEM&) = delete;
    // Deletes the attribute entries and nested descriptions.
    virtual ~SPAWN_ITEM();

    const STRING& GetName() const { return _name; }
    ARRAY<SPAWN_ATTRIBUTE*>& GetAttributes() { return _attributes; }
    // Nested descriptions: of properties, or of the elements of a property array.
    ARRAY<SPAWN_COMPONENT*>& GetProperties() { return _properties; }

protected:
    STRING _name;
    ARRAY<SPAWN_ATTRIBUTE*> _attributes;
    ARRAY<SPAWN_COMPONENT*> _properties;
};

// A component of the spawned object (empty name, a GC_ type) or a property (its attribute name or
// element label, a GCP_ type). The type is the world's.
class SPAWN_COMPONENT : public SPAWN_ITEM
{
public:
    SPAWN_COMPONENT(const char* name, const NAMED_MEMBER* type) : SPAWN_ITEM(name), _type(type) {}

    // Takes the holder over; its Guid becomes the hash of the name.
    SPAWN_ATTRIBUTE* SetAttribute(const char* name, GCA_VALUE* holder);
    // Writes the values into those the views list, matched by Guid and exact type.
    void ApplyValues(VALUE_LISTS& views);
    const NAMED_MEMBER* GetType() const { return _type; }

private:
    const NAMED_MEMBER* _type;
};

// One value: the holder is owned; nested descriptions are the elements to make when the target
// is a property array.
class SPAWN_ATTRIBUTE : public SPAWN_ITEM
{
public:
    SPAWN_ATTRIBUTE(const char* name, GCA_VALUE* holder);
    ~SPAWN_ATTRIBUTE() override;

    void Apply(GCA_VALUE& target);
    GCA_VALUE* GetHolder() const { return _holder; }

private:
    GCA_VALUE* _holder;
};

class GAME_OBJECT_SPAWN
{
public:
    GAME_OBJECT_SPAWN() = default;
    GAME_OBJECT_SPAWN(const GAME_OBJECT_SPAWN&) = delete;
    GAME_OBJECT_SPAWN& operator=(const GAME_OBJECT_SPAWN&) = delete;
    ~GAME_OBJECT_SPAWN();

    SPAWN_COMPONENT* AddComponent(GC_DESCRIPTOR* type);
    // Makes the object (unless its identity is live) and applies the values; the reference to it,
    // unresolved when no object has the identity.
    GAME_OBJECT_REF Spawn();

    u64 _id = 0;
    u64 _contextId = 0;
    u64 _ownerId = 0;
    u64 _ownerContextId = 0;
    STRING _label;
    ARRAY<SPAWN_COMPONENT*> _components;
};
} // namespace KMT

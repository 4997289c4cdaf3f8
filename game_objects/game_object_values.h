// The game-object value classes of the kernel's bank: GAME_OBJECT_3D_TARGET (class 64), a point
// on or near a game object, and GAME_OBJECT_VARIABLE (class 66), a variable of a game object's
// graph; the attribute value holder GCA_GAME_OBJECT_VALUE they build on; named handle lists.
#pragma once

#include "game_objects/game_object_ref.h"
#include "game_objects/types/gca_value.h"

#include "object_model/class_ids.h"
#include "object_model/com_handle.h"
#include "object_model/tool_data_import.h"

#include "core/array.h"
#include "core/string.h"
#include "core/types.h"

namespace KMT
{
class CHUNK_STREAM;
class DATA_NODE;
class STREAM;

// A game-object identity {Id, ContextId} (not a live reference) and an unbound reference that
// Resolve binds on first use.
class GCA_GAME_OBJECT_VALUE : public GCA_TYPED_VALUE<GCA_TYPE_GAME_OBJECT>
{
public:
    GCA_GAME_OBJECT_VALUE() = default;
    // Unbinds the reference when it has an identity.
    ~GCA_GAME_OBJECT_VALUE() override;
    // The identity, the third word and the reference's identity and binding (array elements).
    GCA_GAME_OBJECT_VALUE(const GCA_GAME_OBJECT_VALUE& other);
    GCA_GAME_OBJECT_VALUE& operator=(const GCA_GAME_OBJECT_VALUE&) = delete;

    // "%lld:%lld" of Id and ContextId.
    void ToText(STRING& out) const override;
    // "ObjectId" and "Context" (integer or a name); without "ObjectId" the value stays.
    void ReadFromDocument(DATA_NODE_REF node) override;
    void CopyFrom(const GCA_VALUE& other) override;
    bool Save(PROPERTY_NODE node) const override;
    bool Load(PROPERTY_NODE node) override;
    // Takes a new identity; a reference bound to the old one lets go.
    void SetIdentity(i64 id, i64 contextId);

    // Binds the reference to {Id, ContextId} on first use, resolves it; true when it holds a
    // game object.
    bool Resolve();
    // False for a value without Id; otherwise a ContextId of 0 takes the context, and a reference
    // without ContextId is bound again with it.
    bool SetContext(i64 contextId);

    i64 _id = 0;
    i64 _contextId = 0;
    u64 _third = 0;
    GAME_OBJECT_REF _reference;
};

// A variable of a game object's graph: the holder's third word is the variable's node.
class GAME_OBJECT_VARIABLE : public GCA_GAME_OBJECT_VALUE
{
public:
    static constexpr i32 CLASS_ID = CLASS_GAME_OBJECT_VARIABLE;
    static constexpr i32 INSTANCE_SIZE = 160;

    u64 GetNodeRuntimeId() const { return _third; }
    // "VARIABLE/runtimeId" and "VARIABLE/nodeRuntimeId": taken only when both are set.
    void ImportToolData(const DATA_NODE* node);
    // Marker byte, runtime id, node runtime id; a marker other than 0 stops the read (true).
    // False, the value unchanged, when the bytes run out.
    bool Read(CHUNK_STREAM& stream);
};

class GAME_OBJECT_3D_TARGET
{
public:
    static constexpr i32 CLASS_ID = CLASS_GAME_OBJECT_3D_TARGET;
    static constexpr i32 INSTANCE_SIZE = 256;

    GAME_OBJECT_3D_TARGET() = default;
    ~GAME_OBJECT_3D_TARGET();
    GAME_OBJECT_3D_TARGET(const GAME_OBJECT_3D_TARGET&) = delete;
    GAME_OBJECT_3D_TARGET& operator=(const GAME_OBJECT_3D_TARGET&) = delete;

    // The first call binds the reference with its context (and computes the bone id); later
    // calls keep that binding. True when the target object exists.
    bool Resolve(i64 contextId);
    void ImportToolData(const DATA_NODE* node);
    // Marker byte, runtime id, bone name, both offsets; a marker other than 0 stops the read
    // (true). False, the target unchanged, when the bytes run out.
    bool Read(CHUNK_STREAM& stream);
    void Write(STREAM& stream) const;

    u64 _runtimeId = 0;
    GAME_OBJECT_REF _reference;
    STRING _boneName;
    u32 _boneId = 0;
    float _localOffset[4] = {};
    float _globalOffset[4] = {};
};

struct NAMED_HANDLE_ENTRY
{
    STRING _name;
    COM_HANDLE _handle;
};

struct NAMED_HANDLE_LIST
{
    // The handle of the first entry of that name (length and bytes); a shared empty handle when
    // none matches, never null.
    static const COM_HANDLE* Find(const NAMED_HANDLE_LIST& list, const STRING& name);

    ARRAY<NAMED_HANDLE_ENTRY*> _entries;
};

// Gives classes 64 and 66 their constructor and destructor natives; run at start-up once the
// kernel classes are registered.
void InstallGameObjectValueClasses();
// The tool-data readers of classes 64 and 66, lent to the object model's import.
COM_TOOL_DATA_HOOKS GetGameObjectToolDataHooks();
} // namespace KMT

// GAME_CLASS_DESCRIPTOR: the base of the descriptors of game-object types, with the script
// methods a type offers (GAME_SCRIPT_METHOD) and their parameters and results (GAME_PARAMETER),
// all members of the kernel's member tables.
#pragma once

#include "kernel/io/member_table.h"

#include "core/string.h"
#include "core/types.h"

namespace KMT
{
class DATA_NODE;
class VALUE_ARRAY;

// The value kinds of script-method parameters and results.
enum GAME_VALUE_KIND : i32
{
    GVK_BOOL = 0,
    GVK_INTEGER = 1,
    GVK_UINT = 2,
    GVK_FLOAT = 3,
    GVK_REAL = 4,
    GVK_STRING = 5,
    GVK_ANGLE3D = 6,
    GVK_VECTOR2 = 7,
    GVK_VECTOR4 = 8,
    GVK_QUATERNION = 9,
    GVK_COLOR = 10,
    GVK_COLORFLOAT = 11,
    GVK_COMINSTANCE = 12,
    GVK_SCRIPTABLEOBJECT = 13,
    GVK_VOID = 14,
    GVK_KIND_COUNT = 15,
};

// "BOOL" ... "VOID"; null for a kind outside the table.
const char* GetGameValueKindName(i32 kind);

// The type information a parameter is declared with: its first field is the kind.
struct GAME_TYPE_INFO
{
    i32 _kind;
};

// A script method's body: the object and its arguments; false reports a failed dispatch.
using GAME_SCRIPT_METHOD_FUNCTION = bool (*)(void* object, VALUE_ARRAY& arguments);

class GAME_PARAMETER : public NAMED_MEMBER
{
public:
    // Appended to the table (a method's parameters or results); the comment is offered to the
    // editor metadata, which stores none of it.
    GAME_PARAMETER(const char* name, const char* comment, const GAME_TYPE_INFO& type, MEMBER_TABLE* table);

    i32 GetKind() const { return _kind; }

private:
    i32 _kind;
};

class GAME_SCRIPT_METHOD : public NAMED_MEMBER
{
public:
    static constexpr u32 PARAMETER_BUCKETS = 4;
    static constexpr u32 RESULT_BUCKETS = 1;

    // Appended to the method table; the id is the ELF hash of the name.
    GAME_SCRIPT_METHOD(const STRING& name, const STRING& comment, MEMBER_TABLE* methodTable);
    // Deletes the results, then the parameters, then leaves its table.
    ~GAME_SCRIPT_METHOD() override;

    // Declaration helpers: a new parameter or result appended in declaration order.
    GAME_PARAMETER* AddParameter(const char* name, const char* comment, const GAME_TYPE_INFO& type);
    GAME_PARAMETER* AddResult(const char* name, const char* comment, const GAME_TYPE_INFO& type);

    // The parameters, then the results.
    void Visit(void* argument) override;
    // "Name", "IdHash", then "Params" and "Returns" with one unnamed child each.
    void Describe(DATA_NODE& node) const override;

    u32 GetMethodId() const { return _methodId; }
    GAME_SCRIPT_METHOD_FUNCTION GetImplementation() const { return _implementation; }
    void SetImplementation(GAME_SCRIPT_METHOD_FUNCTION implementation) { _implementation = implementation; }
    MEMBER_TABLE& GetParameters() { return _parameters; }
    const MEMBER_TABLE& GetParameters() const { return _parameters; }
    MEMBER_TABLE& GetResults() { return _results; }
    const MEMBER_TABLE& GetResults() const { return _results; }

private:
    MEMBER_TABLE _parameters{PARAMETER_BUCKETS};
    MEMBER_TABLE _results{RESULT_BUCKETS};
    u32 _methodId;
    GAME_SCRIPT_METHOD_FUNCTION _implementation = nullptr;
};

class GAME_CLASS_DESCRIPTOR : public TYPED_MEMBER
{
public:
    static constexpr u32 METHOD_BUCKETS = 1024;

    GAME_CLASS_DESCRIPTOR(const STRING& typeName, const STRING& parentTypeName);
    // The method table deletes every method.
    ~GAME_CLASS_DESCRIPTOR() override = default;

    // A new method appended after those declared before it, for the caller to give parameters.
    GAME_SCRIPT_METHOD* AddScriptMethod(const char* name, const char* comment,
                                        GAME_SCRIPT_METHOD_FUNCTION implementation);
    // The first method in declaration order with that id; null when none.
    GAME_SCRIPT_METHOD* FindScriptMethod(u32 methodId) const;
    // Calls the first method with that id; false when there is none, it has no body, or its body
    // answers false.
    bool DispatchScriptMethod(u32 methodId, void* object, VALUE_ARRAY& arguments) const;

    // The methods.
    void Visit(void* argument) override;
    // The class description, then "ScriptMethods" with one unnamed child per method.
    void Describe(DATA_NODE& node) const override;

    // Resolved by the owner of the type tables; null until then.
    GAME_CLASS_DESCRIPTOR* GetParentDescriptor() const { return _parentDescriptor; }
    void SetParentDescriptor(GAME_CLASS_DESCRIPTOR* parent) { _parentDescriptor = parent; }
    MEMBER_TABLE& GetScriptMethods() { return _scriptMethods; }
    const MEMBER_TABLE& GetScriptMethods() const { return _scriptMethods; }

private:
    GAME_CLASS_DESCRIPTOR* _parentDescriptor = nullptr;
    MEMBER_TABLE _scriptMethods{METHOD_BUCKETS};
};
} // namespace KMT

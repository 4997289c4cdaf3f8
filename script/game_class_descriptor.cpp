// Game class descriptors, their script methods and the methods' parameters and results.
#include "script/game_class_descriptor.h"

#include "kernel/io/data_node.h"

namespace KMT
{
namespace
{
// Editor metadata is offered with the store switch off: descriptors carry none of it.
constexpr bool STORE_GAME_METADATA = false;

constexpr const char* GAME_VALUE_KIND_NAMES[GVK_KIND_COUNT] = {
    "BOOL",    "INTEGER",    "UINT",  "FLOAT",      "REAL",        "STRING",           "ANGLE3D", "VECTOR2",
    "VECTOR4", "QUATERNION", "COLOR", "COLORFLOAT", "COMINSTANCE", "SCRIPTABLEOBJECT", "VOID",
};

// Moves a member from the table it is in to the end of the given one.
void JoinTable(NAMED_MEMBER* member, MEMBER_TABLE* table)
{
    if (MEMBER_TABLE* owner = member->GetOwner())
        owner->Remove(member);
    if (table == nullptr)
        return;
    member->SetOwner(table);
    table->Add(member, true);
}
} // namespace

const char* GetGameValueKindName(i32 kind)
{
    return kind >= 0 && kind < GVK_KIND_COUNT ? GAME_VALUE_KIND_NAMES[kind] : nullptr;
}

// ---------------------------------------------------------------------------------------------

GAME_PARAMETER::GAME_PARAMETER(const char* name, const char* comment, const GAME_TYPE_INFO& type,
                               MEMBER_TABLE* table)
    : NAMED_MEMBER(name), _kind(type._kind)
{
    JoinTable(this, table);
    _metadata.Set("Comment", comment, 0, STORE_GAME_METADATA);
    if (const char* kindName = GetGameValueKindName(_kind))
        _metadata.Set("Type", kindName, 0, STORE_GAME_METADATA);
    if (_kind == GVK_COMINSTANCE || _kind == GVK_SCRIPTABLEOBJECT)
        _metadata.Set("SubType", "0", 0, STORE_GAME_METADATA);
}

// ---------------------------------------------------------------------------------------------

GAME_SCRIPT_METHOD::GAME_SCRIPT_METHOD(const STRING& name, const STRING& comment, MEMBER_TABLE* methodTable)
    : NAMED_MEMBER(name.GetData()), _methodId(ElfHash(name.GetData()))
{
    JoinTable(this, methodTable);
    _metadata.Set("Comment", comment.GetData(), 0, STORE_GAME_METADATA);
}

GAME_SCRIPT_METHOD::~GAME_SCRIPT_METHOD() = default;

GAME_PARAMETER* GAME_SCRIPT_METHOD::AddParameter(const char* name, const char* comment,
                                                 const GAME_TYPE_INFO& type)
{
    return new GAME_PARAMETER(name, comment, type, &_parameters);
}

GAME_PARAMETER* GAME_SCRIPT_METHOD::AddResult(const char* name, const char* comment,
                                              const GAME_TYPE_INFO& type)
{
    return new GAME_PARAMETER(name, comment, type, &_results);
}

void GAME_SCRIPT_METHOD::Visit(void* argument)
{
    _parameters.ForEach(argument);
    _results.ForEach(argument);
}

void GAME_SCRIPT_METHOD::Describe(DATA_NODE& node) const
{
    NAMED_MEMBER::Describe(node);
    _parameters.WriteAll(node, "Params");
    _results.WriteAll(node, "Returns");
}

// ---------------------------------------------------------------------------------------------

GAME_CLASS_DESCRIPTOR::GAME_CLASS_DESCRIPTOR(const STRING& typeName, const STRING& parentTypeName)
    : TYPED_MEMBER(typeName.GetData(), parentTypeName.GetData())
{
    _metadata.Set("Category", "Main", 0, STORE_GAME_METADATA);
    _metadata.Set("Comment", "", 0, STORE_GAME_METADATA);
}

GAME_SCRIPT_METHOD* GAME_CLASS_DESCRIPTOR::AddScriptMethod(const char* name, const char* comment,
                                                           GAME_SCRIPT_METHOD_FUNCTION implementation)
{
    GAME_SCRIPT_METHOD* method =
        new GAME_SCRIPT_METHOD(STRING(name ? name : ""), STRING(comment ? comment : ""), &_scriptMethods);
    method->SetImplementation(implementation);
    return method;
}

GAME_SCRIPT_METHOD* GAME_CLASS_DESCRIPTOR::FindScriptMethod(u32 methodId) const
{
    // Declaration order, so of two methods of one name the first declared answers.
    for (u32 i = 0; i < _scriptMethods.GetCount(); ++i)
    {
        auto* method = static_cast<GAME_SCRIPT_METHOD*>(_scriptMethods.GetMember(i));
        if (method->GetMethodId() == methodId)
            return method;
    }
    return nullptr;
}

bool GAME_CLASS_DESCRIPTOR::DispatchScriptMethod(u32 methodId, void* object, VALUE_ARRAY& arguments) const
{
    const GAME_SCRIPT_METHOD* method = FindScriptMethod(methodId);
    const GAME_SCRIPT_METHOD_FUNCTION implementation = method ? method->GetImplementation() : nullptr;
    return implementation != nullptr && implementation(object, arguments);
}

void GAME_CLASS_DESCRIPTOR::Visit(void* argument)
{
    _scriptMethods.ForEach(argument);
}

void GAME_CLASS_DESCRIPTOR::Describe(DATA_NODE& node) const
{
    WriteClassDescription(*this, node);
    _scriptMethods.WriteAll(node, "ScriptMethods");
}
} // namespace KMT

// Editor parameter descriptions and the tool-data parameter readers and writers.
#include "kernel/io/parameter_description.h"
#include "core/string.h"

#include "kernel/io/enum_names.h"
#include "kernel/kernel_hooks.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace KMT
{
namespace
{
// A reference to an abstract class may name any class derived from it that is not abstract.
constexpr u32 ABSTRACT_CLASS_FLAG = 8;

u32 NameHash()
{
    static const u32 hash = ElfHash("name");
    return hash;
}

u32 ValueHash()
{
    static const u32 hash = ElfHash("value");
    return hash;
}

DATA_NODE* NewParameter(DATA_NODE& description, const char* name, const char* type)
{
    DATA_NODE* parameter = description.AddChild(name);
    parameter->AddString("type", type);
    return parameter;
}

// The "version" = 1, "type" = "PARAMETER" head of the reference parameters, with its "options".
DATA_NODE* NewReferenceParameter(DATA_NODE& description, const char* name, DATA_NODE*& options)
{
    DATA_NODE* parameter = description.AddChild(name);
    parameter->AddInt("version", 1);
    parameter->AddString("type", "PARAMETER");
    options = parameter->AddChild("options");
    return parameter;
}

// An array of the non-empty pieces of a "|"-separated text, as unnamed strings.
void AddPieces(DATA_NODE& node, const char* arrayName, const char* text)
{
    DATA_NODE* array = node.AddArray(arrayName);
    const char* p = text ? text : "";
    while (*p)
    {
        const char* start = p;
        while (*p && *p != '|')
            ++p;
        if (p > start)
        {
            DATA_NODE* item = array->AddChild(nullptr);
            item->SetString(start, static_cast<i32>(p - start));
        }
        if (*p)
            ++p;
    }
}

// The string child with the hash of "value" (or another name), or null.
DATA_NODE_REF StringChild(DATA_NODE_REF node, u32 hash)
{
    const DATA_NODE_REF child = node.GetChildByHash(hash);
    return !child.IsNull() && child.GetKind() == DNK_STRING ? child : DATA_NODE_REF();
}

DATA_NODE_REF FindValueNode(DATA_NODE_REF root, const char* name)
{
    const DATA_NODE_REF parameter = FindChildByNameAttribute(name, root);
    return parameter.IsNull() ? DATA_NODE_REF() : StringChild(parameter, ValueHash());
}

bool IsNamed(DATA_NODE_REF node, const char* name)
{
    const DATA_NODE* expanded = node.GetExpanded();
    return expanded && expanded->GetName() == STRING(name);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Descriptions

void DeclareParameterSections(DATA_NODE& parameter, const char* sections)
{
    const char* p = sections ? sections : "";
    i32 number = 0;
    while (*p)
    {
        const char* start = p;
        while (*p && *p != '|')
            ++p;
        if (p > start)
        {
            STRING name;
            name.Format("section%d", ++number);
            DATA_NODE* section = parameter.AddChild(name.GetData());
            section->SetString(start, static_cast<i32>(p - start));
        }
        if (*p)
            ++p;
    }
}

DATA_NODE* DeclareBoolParameter(DATA_NODE& description, const char* name, bool defaultValue,
                                const char* sections)
{
    DATA_NODE* parameter = NewParameter(description, name, "bool");
    parameter->AddString("default", defaultValue ? "true" : "false");
    DeclareParameterSections(*parameter, sections);
    return parameter;
}

DATA_NODE* DeclareIntParameter(DATA_NODE& description, const char* name, i32 defaultValue,
                               const char* sections, bool hasMinimum, bool hasMaximum, i32 minimum,
                               i32 maximum)
{
    DATA_NODE* parameter = NewParameter(description, name, "int");
    parameter->AddInt("default", defaultValue);
    if (hasMinimum)
        parameter->AddInt("minimum", minimum);
    if (hasMaximum)
        parameter->AddInt("maximum", maximum);
    DeclareParameterSections(*parameter, sections);
    return parameter;
}

DATA_NODE* DeclareFloatParameter(DATA_NODE& description, const char* name, float defaultValue,
                                 const char* sections, bool hasMinimum, bool hasMaximum, float minimum,
                                 float maximum)
{
    DATA_NODE* parameter = NewParameter(description, name, "float");
    parameter->AddDouble("default", defaultValue);
    if (hasMinimum)
        parameter->AddDouble("minimum", minimum);
    if (hasMaximum)
        parameter->AddDouble("maximum", maximum);
    DeclareParameterSections(*parameter, sections);
    return parameter;
}

DATA_NODE* DeclareEnumParameter(DATA_NODE& description, const char* name, const char* enumTypeName,
                                i32 defaultValue, const char* sections)
{
    DATA_NODE* parameter = NewParameter(description, name, "ENUM");
    parameter->AddString("enum", enumTypeName);
    parameter->AddInt("default", defaultValue);
    DeclareParameterSections(*parameter, sections);
    return parameter;
}

DATA_NODE* DeclareEnumValues(DATA_NODE& description, const char* arrayName, ENUM_NAMES& enumeration,
                             i32 skipAtStart, i32 skipAtEnd)
{
    DATA_NODE* items = description.FindChild(arrayName);
    if (!items)
        items = description.AddArray(arrayName);
    ARRAY<const ENUM_NAMES::NODE*> nodes;
    enumeration.CollectItems(nodes);
    std::sort(nodes.begin(), nodes.end(),
              [](const ENUM_NAMES::NODE* a, const ENUM_NAMES::NODE* b) { return a->_value < b->_value; });
    STRING text;
    for (const ENUM_NAMES::NODE* node : nodes)
    {
        node->_name.ToDisplayName(text, skipAtStart, skipAtEnd);
        items->AddNameValueItem(text.GetData(), node->_value);
    }
    return items;
}

DATA_NODE* DeclareStringParameter(DATA_NODE& description, const char* name, const char* defaultText,
                                  const char* sections)
{
    DATA_NODE* parameter = NewParameter(description, name, "QString");
    parameter->AddString("default", defaultText);
    DeclareParameterSections(*parameter, sections);
    return parameter;
}

STRING ColorToText(const PARAMETER_COLOR& colour)
{
    STRING text;
    text.Format("#%02X%02X%02X%02X", colour._alpha, colour._red, colour._green, colour._blue);
    return text;
}

PARAMETER_COLOR ColorFromText(const STRING& text)
{
    i32 start = 0;
    while (start < text.GetLength() && (text[start] == '#' || IsAsciiBlank(text[start])))
        ++start;
    const u64 value = static_cast<u64>(text.From(start).ParseHex());
    PARAMETER_COLOR colour;
    colour._alpha = static_cast<u8>(value >> 24);
    colour._red = static_cast<u8>(value >> 16);
    colour._green = static_cast<u8>(value >> 8);
    colour._blue = static_cast<u8>(value);
    return colour;
}

DATA_NODE* DeclareColorParameter(DATA_NODE& description, const char* name, const PARAMETER_COLOR& colour,
                                 const char* sections)
{
    DATA_NODE* parameter = NewParameter(description, name, "QColor");
    parameter->AddString("default", ColorToText(colour).GetData());
    DeclareParameterSections(*parameter, sections);
    return parameter;
}

DATA_NODE* DeclareVector2Parameter(DATA_NODE& description, const char* name, const float* xy,
                                   const char* sections)
{
    DATA_NODE* parameter = NewParameter(description, name, "QVector2D");
    STRING text;
    text.Format("%f, %f", static_cast<double>(xy[0]), static_cast<double>(xy[1]));
    parameter->AddString("default", text.GetData());
    DeclareParameterSections(*parameter, sections);
    return parameter;
}

DATA_NODE* DeclareVector3Parameter(DATA_NODE& description, const char* name, const float* xyz,
                                   const char* sections)
{
    DATA_NODE* parameter = NewParameter(description, name, "QVector3D");
    STRING text;
    text.Format("%f, %f, %f", static_cast<double>(xyz[0]), static_cast<double>(xyz[1]),
                static_cast<double>(xyz[2]));
    parameter->AddString("default", text.GetData());
    DeclareParameterSections(*parameter, sections);
    return parameter;
}

DATA_NODE* DeclareNodeParameter(DATA_NODE& description, const char* name, const char* componentTypes,
                                const char* sections)
{
    DATA_NODE* options = nullptr;
    DATA_NODE* parameter = NewReferenceParameter(description, name, options);
    options->AddArray("allowedNodes")->AddString(nullptr, "GAME_OBJECT");
    AddPieces(*options, "allowedComponentsTypes", componentTypes);
    DeclareParameterSections(*parameter, sections);
    return parameter;
}

DATA_NODE* DeclareChildrenParameter(DATA_NODE& description, const char* name, const char* types,
                                    const char* sections)
{
    DATA_NODE* parameter = NewParameter(description, name, "ENTITY");
    AddPieces(*parameter, "childrenTypes", types);
    DeclareParameterSections(*parameter, sections);
    return parameter;
}

DATA_NODE* DeclareVariableParameter(DATA_NODE& description, const char* name, const char* sections)
{
    DATA_NODE* options = nullptr;
    DATA_NODE* parameter = NewReferenceParameter(description, name, options);
    options->AddArray("allowedNodes")->AddString(nullptr, "VARIABLE");
    options->AddBool("editNodeVariableOnly", true);
    DeclareParameterSections(*parameter, sections);
    return parameter;
}

DATA_NODE* DeclareComParameter(DATA_NODE& description, const char* name, u32 classId, const char* sections)
{
    DATA_NODE* options = nullptr;
    DATA_NODE* parameter = NewReferenceParameter(description, name, options);
    DATA_NODE* allowed = options->AddArray("allowedComTypes");
    const KERNEL_HOOKS& classes = GetKernelHooks();
    const bool answered = classes._getClassFlags != nullptr && classes._getClassCount != nullptr &&
                          classes._getClassIdAt != nullptr && classes._isClassOrDerived != nullptr;
    if (answered && (classes._getClassFlags(classId) & ABSTRACT_CLASS_FLAG) != 0)
    {
        const u32 count = classes._getClassCount();
        for (u32 i = 0; i < count; ++i)
        {
            const u32 candidate = classes._getClassIdAt(i);
            if (classes._isClassOrDerived(candidate, classId) &&
                (classes._getClassFlags(candidate) & ABSTRACT_CLASS_FLAG) == 0)
                allowed->AddInt(nullptr, candidate);
        }
    }
    else
        allowed->AddInt(nullptr, classId);
    DeclareParameterSections(*parameter, sections);
    return parameter;
}

DATA_NODE* DeclareExpressionParameter(DATA_NODE& description, const char* name, const char* sections)
{
    DATA_NODE* options = nullptr;
    DATA_NODE* parameter = NewReferenceParameter(description, name, options);
    options->AddArray("allowedNodes")->AddString(nullptr, "EXPRESSION");
    DeclareParameterSections(*parameter, sections);
    return parameter;
}

DATA_NODE* DeclareExpressionParameterShort(DATA_NODE& description, const char* name, const char* sections)
{
    DATA_NODE* parameter = description.AddChild(name);
    parameter->AddInt("version", 1);
    parameter->AddString("type", "EXPRESSION");
    DeclareParameterSections(*parameter, sections);
    return parameter;
}

DATA_NODE* DeclareOutputParameter(DATA_NODE& description, const char* name)
{
    DATA_NODE* parameter = NewParameter(description, name, "OUTPUT");
    parameter->AddBool("hidden", true);
    return parameter;
}

void SetParameterCheckable(DATA_NODE* parameter)
{
    if (!parameter)
        return;
    DATA_NODE* flags = parameter->FindChild("flags");
    if (!flags)
        flags = parameter->AddArray("flags");
    flags->AddString(nullptr, "checkable");
}

// ---------------------------------------------------------------------------------------------
// Tool data

DATA_NODE_REF FindChildByNameAttribute(const char* text, DATA_NODE_REF root)
{
    if (root.IsNull())
        return DATA_NODE_REF();
    const char* wanted = text ? text : "";
    const i32 length = static_cast<i32>(std::strlen(wanted));
    const u32 count = root.GetChildCount();
    for (u32 i = 0; i < count; ++i)
    {
        const DATA_NODE_REF child = root.GetChildAt(i);
        const u32 grandCount = child.GetChildCount();
        for (u32 j = 0; j < grandCount; ++j)
        {
            const DATA_NODE_REF grandChild = child.GetChildAt(j);
            if (grandChild.GetNameHash() == NameHash() && grandChild.StringEquals(wanted, length))
                return child;
        }
    }
    return DATA_NODE_REF();
}

bool ReadParameterValue(DATA_NODE_REF root, STRING& out, const char* name)
{
    const DATA_NODE_REF value = FindValueNode(root, name);
    if (value.IsNull())
        return false;
    out = value.GetString();
    return true;
}

bool ReadBoolParameter(DATA_NODE_REF root, bool& out, const char* name)
{
    STRING text;
    if (!ReadParameterValue(root, text, name))
        return false;
    out = text.ToBool();
    return true;
}

bool ReadIntParameter(DATA_NODE_REF root, i32& out, const char* name)
{
    STRING text;
    if (!ReadParameterValue(root, text, name))
        return false;
    out = std::atoi(text.GetData());
    return true;
}

bool ReadFloatParameter(DATA_NODE_REF root, float& out, const char* name)
{
    STRING text;
    if (!ReadParameterValue(root, text, name))
        return false;
    out = static_cast<float>(std::atof(text.GetData()));
    return true;
}

bool ReadColorParameter(DATA_NODE_REF root, PARAMETER_COLOR& out, const char* name)
{
    STRING text;
    if (!ReadParameterValue(root, text, name))
        return false;
    out = ColorFromText(text);
    return true;
}

bool ReadFloatListParameter(DATA_NODE_REF root, float* out, const char* name)
{
    STRING text;
    if (!ReadParameterValue(root, text, name))
        return false;
    const char* p = text.GetData();
    u32 index = 0;
    while (*p && index < 4)
    {
        const char* start = p;
        while (*p && *p != ',')
            ++p;
        if (p > start)
            out[index++] =
                static_cast<float>(std::atof(STRING(start, static_cast<i32>(p - start)).GetData()));
        if (*p)
            ++p;
    }
    return true;
}

bool ReadCheckState(DATA_NODE_REF root, bool& out, const char* name)
{
    const DATA_NODE_REF parameter = FindChildByNameAttribute(name, root);
    if (parameter.IsNull())
        return false;
    static const u32 checkStateHash = ElfHash("checkstate");
    const DATA_NODE_REF state = StringChild(parameter, checkStateHash);
    out = !state.StringEquals("0", 1);
    return true;
}

bool WriteParameterValue(DATA_NODE& root, const char* text, const char* name)
{
    DATA_NODE* value = FindValueNode(&root, name).GetExpanded();
    if (!value)
        return false;
    value->SetString(text);
    return true;
}

bool WriteBoolParameter(DATA_NODE& root, bool value, const char* name)
{
    return WriteParameterValue(root, value ? "true" : "false", name);
}

bool WriteUIntParameter(DATA_NODE& root, u32 value, const char* name)
{
    STRING text;
    text.Format("%d", static_cast<i32>(value));
    return WriteParameterValue(root, text.GetData(), name);
}

bool WriteFloatParameter(DATA_NODE& root, float value, const char* name)
{
    STRING text;
    text.Format("%g", static_cast<double>(value));
    return WriteParameterValue(root, text.GetData(), name);
}

bool ReadVariableRuntimeId(DATA_NODE_REF root, RUNTIME_REFERENCE& out, const char* name)
{
    const DATA_NODE_REF parameter = FindChildByNameAttribute(name, root);
    if (!IsNamed(parameter, "PARAMETER"))
        return false;
    const DATA_NODE_REF runtimeId = DATA_NODE::Select(parameter, "VARIABLE/runtimeId");
    const DATA_NODE_REF nodeRuntimeId = DATA_NODE::Select(parameter, "VARIABLE/nodeRuntimeId");
    if (runtimeId.IsNull() || nodeRuntimeId.IsNull())
        return false;
    const i64 id = runtimeId.GetInt64();
    const i64 nodeId = nodeRuntimeId.GetInt64();
    if (id == 0 || nodeId == 0)
        return false;
    out._runtimeId = static_cast<u64>(id);
    out._reserved = 0;
    out._nodeRuntimeId = static_cast<u64>(nodeId);
    return true;
}

namespace
{
DATA_NODE_REF SelectUuidNode(DATA_NODE_REF root, const char* name, const char* leaf)
{
    STRING path;
    path.Format("PARAMETER[name=%s]/UUID_NODE/%s", name ? name : "", leaf);
    return DATA_NODE::Select(root, path.GetData());
}
} // namespace

bool ReadParameterRuntimeId(DATA_NODE_REF root, u64& out, const char* name)
{
    const DATA_NODE* node = SelectUuidNode(root, name, "runtimeId").GetExpanded();
    if (!node)
        return false;
    out = static_cast<u64>(node->GetInt64());
    return true;
}

bool ReadParameterNodeRuntimeId(DATA_NODE_REF root, RUNTIME_REFERENCE& out, const char* name)
{
    u64 runtimeId = 0;
    if (!ReadParameterRuntimeId(root, runtimeId, name))
        return false;
    const DATA_NODE* node = SelectUuidNode(root, name, "nodeRuntimeId").GetExpanded();
    if (!node)
        return false;
    out._runtimeId = runtimeId;
    out._reserved = 0;
    out._nodeRuntimeId = static_cast<u64>(node->ValueToInt64());
    return true;
}

bool ReadUuidParameter(DATA_NODE_REF node, STRING& out)
{
    DATA_NODE_REF value = DATA_NODE::Select(node, "QUuid[name=id]/value");
    if (value.IsNull() || value.GetKind() != DNK_STRING)
        value = DATA_NODE::Select(node, "QUuid[name=uuid]/value");
    if (value.IsNull() || value.GetKind() != DNK_STRING)
        return false;
    out = value.GetString();
    return true;
}
} // namespace KMT

// Editor parameter descriptions written as DATA_NODE trees, and the readers and writers of
// parameter values in the tool data the editor hands back.
#pragma once

#include "core/string.h"
#include "core/types.h"
#include "kernel/io/data_node.h"

namespace KMT
{
class ENUM_NAMES;
// A colour as the parameters hold it; its text form is "#AARRGGBB".
struct PARAMETER_COLOR
{
    u8 _red = 0;
    u8 _green = 0;
    u8 _blue = 0;
    u8 _alpha = 0;
};

// A reference to a runtime object and the node that holds it, as the tool data give them.
struct RUNTIME_REFERENCE
{
    u64 _runtimeId = 0;
    u64 _reserved = 0;
    u64 _nodeRuntimeId = 0;
};

// Description writers: each adds an element named after the parameter to the description node
// and answers it. Sections are "|"-separated editor group names.
DATA_NODE* DeclareBoolParameter(DATA_NODE& description, const char* name, bool defaultValue,
                                const char* sections);
DATA_NODE* DeclareIntParameter(DATA_NODE& description, const char* name, i32 defaultValue,
                               const char* sections, bool hasMinimum, bool hasMaximum, i32 minimum,
                               i32 maximum);
DATA_NODE* DeclareFloatParameter(DATA_NODE& description, const char* name, float defaultValue,
                                 const char* sections, bool hasMinimum, bool hasMaximum, float minimum,
                                 float maximum);
DATA_NODE* DeclareEnumParameter(DATA_NODE& description, const char* name, const char* enumTypeName,
                                i32 defaultValue, const char* sections);
// Fills the array child arrayName with one {name, value} item per value of the enumeration, in
// ascending value order, names cut by the given counts at both ends and turned into words.
DATA_NODE* DeclareEnumValues(DATA_NODE& description, const char* arrayName, ENUM_NAMES& enumeration,
                             i32 skipAtStart, i32 skipAtEnd);
DATA_NODE* DeclareStringParameter(DATA_NODE& description, const char* name, const char* defaultText,
                                  const char* sections);
DATA_NODE* DeclareColorParameter(DATA_NODE& description, const char* name, const PARAMETER_COLOR& colour,
                                 const char* sections);
DATA_NODE* DeclareVector2Parameter(DATA_NODE& description, const char* name, const float* xy,
                                   const char* sections);
DATA_NODE* DeclareVector3Parameter(DATA_NODE& description, const char* name, const float* xyz,
                                   const char* sections);
DATA_NODE* DeclareNodeParameter(DATA_NODE& description, const char* name, const char* componentTypes,
                                const char* sections);
DATA_NODE* DeclareChildrenParameter(DATA_NODE& description, const char* name, const char* types,
                                    const char* sections);
DATA_NODE* DeclareVariableParameter(DATA_NODE& description, const char* name, const char* sections);
DATA_NODE* DeclareComParameter(DATA_NODE& description, const char* name, u32 classId, const char* sections);
DATA_NODE* DeclareExpressionParameter(DATA_NODE& description, const char* name, const char* sections);
DATA_NODE* DeclareExpressionParameterShort(DATA_NODE& description, const char* name, const char* sections);
DATA_NODE* DeclareOutputParameter(DATA_NODE& description, const char* name);
// "section1", "section2", ... for the non-empty pieces of the text.
void DeclareParameterSections(DATA_NODE& parameter, const char* sections);
// Appends "checkable" to the parameter's "flags" array; a null node is left alone.
void SetParameterCheckable(DATA_NODE* parameter);

// Colour text: "#AARRGGBB" in upper-case hex; reading skips leading '#' and blanks.
STRING ColorToText(const PARAMETER_COLOR& colour);
PARAMETER_COLOR ColorFromText(const STRING& text);

// Tool-data readers and writers: false (output unchanged) when the parameter, its value or the
// path is missing; a value node that is not a string counts as missing.
DATA_NODE_REF FindChildByNameAttribute(const char* text, DATA_NODE_REF root);
bool ReadParameterValue(DATA_NODE_REF root, STRING& out, const char* name);
bool ReadBoolParameter(DATA_NODE_REF root, bool& out, const char* name);
bool ReadIntParameter(DATA_NODE_REF root, i32& out, const char* name);
bool ReadFloatParameter(DATA_NODE_REF root, float& out, const char* name);
bool ReadColorParameter(DATA_NODE_REF root, PARAMETER_COLOR& out, const char* name);
// Up to four comma-separated floats; true even when the value holds none.
bool ReadFloatListParameter(DATA_NODE_REF root, float* out, const char* name);
bool ReadCheckState(DATA_NODE_REF root, bool& out, const char* name);
bool WriteParameterValue(DATA_NODE& root, const char* text, const char* name);
bool WriteBoolParameter(DATA_NODE& root, bool value, const char* name);
bool WriteUIntParameter(DATA_NODE& root, u32 value, const char* name);
bool WriteFloatParameter(DATA_NODE& root, float value, const char* name);
bool ReadVariableRuntimeId(DATA_NODE_REF root, RUNTIME_REFERENCE& out, const char* name);
bool ReadParameterRuntimeId(DATA_NODE_REF root, u64& out, const char* name);
bool ReadParameterNodeRuntimeId(DATA_NODE_REF root, RUNTIME_REFERENCE& out, const char* name);
bool ReadUuidParameter(DATA_NODE_REF node, STRING& out);
} // namespace KMT

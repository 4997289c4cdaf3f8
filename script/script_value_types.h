// The script value types ANGLE_3D, COLOR, COLOR_FLOAT, POINT_2D, QUATERNION and VECTOR: their
// natives (construction, text forms, copy, own methods) and their script methods.
#pragma once

#include "object_model/class_ids.h"

#include "core/string.h"
#include "core/types.h"

struct lua_State;

namespace KMT
{
// Adds the methods, properties and related ids to the six registered descriptors; once.
void DeclareScriptValueTypes();

// Natives, as called through COM_CLASS_DESCRIPTOR::CallMethod (value memory first).
namespace SCRIPT_VALUE_NATIVES
{
void Construct(i32 classId, void* value);
void GetStringValue(i32 classId, const void* value, STRING& out);
// Answers the number of fields read; a null text reads as empty.
i32 SetStringValue(i32 classId, void* value, const char* text);
float VectorLength(const float vector[4]);
void VectorNormalize(float vector[4]);
void VectorRotate(float vector[4], const float angles[4]);
} // namespace SCRIPT_VALUE_NATIVES
} // namespace KMT

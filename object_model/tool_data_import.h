// Editor tool data applied to communicators: typed parameter elements set script properties
// through their setters, and object references stored in an older or a newer layout.
#pragma once

#include "core/types.h"

namespace KMT
{
class COM_HANDLE;
class DATA_NODE;
struct COM_ID;

// Installed by the game-object world, which owns the value classes that read themselves from
// tool data (GAME_OBJECT_3D_TARGET, GAME_OBJECT_VARIABLE); absent, their elements are skipped.
struct COM_TOOL_DATA_HOOKS
{
    // Imports the element into a value of that class held at field; false for other classes.
    bool (*_importValue)(i32 classId, void* field, const DATA_NODE* element) = nullptr;
};

void SetComToolDataHooks(const COM_TOOL_DATA_HOOKS& hooks);
const COM_TOOL_DATA_HOOKS& GetComToolDataHooks();

// Applies each parameter element to the instance's property of its "name"; elements naming no
// property, of unknown tags, or whose value does not fit the property's class are skipped.
// True; an empty handle imports nothing.
bool ImportToolDataParameter(COM_HANDLE& instance, DATA_NODE* parameters);
// The reference by the element's "version": absent "comType"/"comId", 0 or 1 "COM_ID/type" and
// "COM_ID/id"; false for other versions, a missing class id, or ids of 0 (out unchanged), and
// for a class id of -1 (out written).
bool ReadToolDataComId(const DATA_NODE* element, COM_ID& out);
// Writes the newer layout (and sets an existing "version" to 1). True.
bool WriteToolDataComId(DATA_NODE* element, const COM_ID& id);
// Tool-data vector text: the first pieces between commas read with atof into out, at most
// count of them; the components without a piece keep their value. The number of pieces read.
u32 ReadToolDataFloats(const char* text, float* out, u32 count);
} // namespace KMT

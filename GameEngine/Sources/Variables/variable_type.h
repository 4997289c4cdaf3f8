// The value types of variables, element parameters and graph variables.
#pragma once

#include "core/types.h"

namespace KMT
{
// A 32-bit value in declarations and stored forms, one byte inside VARIABLE_ENTRY.
enum VARIABLE_TYPE : u32
{
    VT_BOOL = 0,
    VT_INT = 1,
    VT_VECTOR_2 = 2,
    VT_CRC = 3,
    VT_FLOAT = 4,
    VT_STRING = 5,
    // The entry's value pointer is the communicator itself, with no storage in between.
    VT_COMMUNICATOR = 6,
    VT_VECTOR_4 = 7,
    VT_COM_INSTANCE = 8,
    VT_GAME_OBJECT = 9,
    VT_NONE = 10,
};
} // namespace KMT

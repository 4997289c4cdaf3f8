// Stored forms of variables for fixtures: the chunk form of one value and the chunk block of a
// store (version 4), as stored graphs carry them.
#pragma once

#include "core/types.h"

#include <string>
#include <vector>

namespace KMT
{
// One value in its chunk form: the fields its type uses are written, the others ignored.
struct STORED_CHUNK_VALUE
{
    u32 _type = 10;
    bool _bool = false;
    // VT_INT and VT_CRC.
    u32 _word = 0;
    // VT_FLOAT uses the first, VT_VECTOR_2 two, VT_VECTOR_4 three (the stored form has no w).
    float _floats[3] = {};
    std::string _text;
    // VT_COM_INSTANCE: the present byte, then name and ids when it is 1.
    u8 _present = 0;
    u32 _classId = 0;
    u32 _instanceId = 0;
    // VT_GAME_OBJECT.
    i64 _id = 0;
    i64 _contextId = 0;
};

struct STORED_LOCAL_DECLARATION
{
    u32 _type = 0;
    std::string _name;
};

struct STORED_VALUE_RECORD
{
    u32 _nameCrc = 0;
    STORED_CHUNK_VALUE _value;
};

// u32 length, then the characters.
void AppendStoredString(std::vector<u8>& out, const std::string& text);
// u32 type, then the value.
void AppendChunkValue(std::vector<u8>& out, const STORED_CHUNK_VALUE& value);
// Version, has-locals byte (1 when locals are given), the locals, the value count and values.
std::vector<u8> BuildVariableChunkBlock(const std::vector<STORED_LOCAL_DECLARATION>& locals,
                                        const std::vector<STORED_VALUE_RECORD>& values, u32 version = 4);
} // namespace KMT

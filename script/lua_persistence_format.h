// The byte format of persisted Lua value graphs shared by the writer and the reader: record tags,
// limits and the stack slots both calls lay out.
#pragma once

#include "core/types.h"

#include <cstdint>

namespace KMT
{
enum PERSIST_TAG : i32
{
    PERSIST_TAG_BOOLEAN = 1,
    PERSIST_TAG_LIGHT_USERDATA = 2,
    PERSIST_TAG_NUMBER = 3,
    PERSIST_TAG_STRING = 4,
    PERSIST_TAG_TABLE = 5,
    PERSIST_TAG_FUNCTION = 6,
    PERSIST_TAG_USERDATA = 7,
    PERSIST_TAG_THREAD = 8,
    PERSIST_TAG_PROTOTYPE = 9,
    PERSIST_TAG_UPVALUE = 10,
    PERSIST_TAG_PERMANENT = 101,
};

// Writing and reading recurse once per nested value.
constexpr i32 PERSIST_MAX_DEPTH = 200;
// A rebuilt prototype may repeat earlier ones by reference; its block stays below this size.
constexpr u32 PERSIST_MAX_PROTOTYPE_BYTES = 16u << 20;
// The smallest record: the flag and the reference.
constexpr u64 PERSIST_MIN_RECORD_SIZE = 8;
constexpr const char* PERSIST_CHUNK_NAME = "=persisted function";

// Stack slots of the two calls: the permanents, the root or data, the reference table, and while
// reading the metatables that mark prototype and upvalue boxes.
constexpr int PERSIST_PERMANENTS_SLOT = 1;
constexpr int PERSIST_REFERENCES_SLOT = 3;
constexpr int PERSIST_PROTOTYPE_MARK_SLOT = 4;
constexpr int PERSIST_UPVALUE_MARK_SLOT = 5;

inline void* PersistReferenceKey(i32 reference)
{
    return reinterpret_cast<void*>(static_cast<intptr_t>(reference));
}
} // namespace KMT

// ENUM_NAMES: the value and name table of one enumeration, built from its declaration text
// ("NAME_A = 0 , NAME_B , NAME_C = 7").
#pragma once

#include "core/array.h"
#include "core/spin_lock.h"
#include "core/string.h"
#include "core/types.h"

namespace KMT
{
class ENUM_NAMES
{
public:
    static constexpr u32 BUCKET_COUNT = 8;
    // Names carry a four-character prefix ("QST_") that GetValue's callers leave out.
    static constexpr i32 NAME_PREFIX_LENGTH = 4;

    struct NODE
    {
        NODE(i32 value, const char* name, i32 length) : _value(value), _name(name, length) {}
        virtual ~NODE() = default;

        NODE* _next = nullptr;
        NODE* _previous = nullptr;
        i32 _value;
        STRING _name;
    };

    struct BUCKET
    {
        NODE* _first = nullptr;
        NODE* _last = nullptr;
        u32 _count = 0;
    };

    ENUM_NAMES() = default;
    explicit ENUM_NAMES(const char* text) { Parse(text); }
    ENUM_NAMES(const ENUM_NAMES&) = delete;
    ENUM_NAMES& operator=(const ENUM_NAMES&) = delete;
    ~ENUM_NAMES();

    // Adds the items of a declaration text; a null text adds nothing.
    ENUM_NAMES& Parse(const char* text);
    // The most recently added name of the value; the shared empty STRING when none.
    const STRING& GetName(i32 value);
    // The value of the first name whose text after the four-character prefix equals text; -1 when none.
    i32 GetValue(const STRING& text);
    i32 GetValue(const char* text) { return GetValue(STRING(text)); }

    u32 GetCount();
    // Every {value, name} item, in no particular order.
    void CollectItems(ARRAY<const NODE*>& out);
    // Items the parser took in a lenient reading: a value that is not a number, an "=" with no
    // name before it, a second "=" in one item.
    u32 GetMalformedCount() const { return _malformed; }

private:
    void Add(i32 value, const char* name, i32 length);

    BUCKET _buckets[BUCKET_COUNT];
    SPIN_FLAG _lock;
    u32 _malformed = 0;
};

static_assert(sizeof(ENUM_NAMES::NODE) == 112, "a name node is 112 bytes");
} // namespace KMT

// ENUM_NAMES: parsing of declaration texts into eight value buckets, and both lookups.
#include "kernel/io/enum_names.h"

#include "core/mem.h"

#include <cstring>
#include <new>

namespace KMT
{
namespace
{
const STRING g_emptyName{};

bool IsNameBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n';
}

// The decimal number at text (blanks skipped, optional sign); 0 when there is none. Values beyond
// the 32-bit range saturate. ok tells whether a number was there and nothing else followed.
i32 ParseItemValue(const char* text, const char* end, bool& ok)
{
    while (text < end && (*text == ' ' || *text == '\t'))
        ++text;
    bool negative = false;
    if (text < end && (*text == '-' || *text == '+'))
    {
        negative = *text == '-';
        ++text;
    }
    const char* digits = text;
    i64 value = 0;
    while (text < end && *text >= '0' && *text <= '9')
    {
        if (value < 0x80000000ll)
            value = value * 10 + (*text - '0');
        ++text;
    }
    ok = text > digits;
    while (text < end && IsNameBlank(*text))
        ++text;
    if (text != end)
        ok = false;
    if (text == digits)
        return 0;
    if (negative)
        value = -value;
    if (value > 0x7FFFFFFFll)
        value = 0x7FFFFFFFll;
    if (value < -0x80000000ll)
        value = -0x80000000ll;
    return static_cast<i32>(value);
}
} // namespace

ENUM_NAMES::~ENUM_NAMES()
{
    for (BUCKET& bucket : _buckets)
    {
        NODE* node = bucket._first;
        while (node)
        {
            NODE* next = node->_next;
            node->~NODE();
            MEM::Free(node);
            node = next;
        }
        bucket = BUCKET();
    }
}

void ENUM_NAMES::Add(i32 value, const char* name, i32 length)
{
    NODE* node = new (MEM::Allocate(sizeof(NODE))) NODE(value, name, length);
    BUCKET& bucket = _buckets[static_cast<u32>(value) & (BUCKET_COUNT - 1)];
    node->_next = bucket._first;
    if (bucket._first)
        bucket._first->_previous = node;
    else
        bucket._last = node;
    bucket._first = node;
    ++bucket._count;
}

ENUM_NAMES& ENUM_NAMES::Parse(const char* text)
{
    if (!text)
        return *this;
    SpinAcquireFlag(_lock);
    i32 value = 0;
    const char* nameStart = nullptr;
    const char* equals = nullptr;
    bool itemMalformed = false;
    for (const char* p = text;; ++p)
    {
        const char c = *p;
        if (c == ' ' || c == '\t')
            continue;
        if (c == '=')
        {
            if (equals || !nameStart)
                itemMalformed = true;
            equals = p;
            continue;
        }
        if (c != ',' && c != 0)
        {
            // Text after the "=" is the value, never the start of a name.
            if (!nameStart && !equals)
                nameStart = p;
            continue;
        }
        // A "," or the terminator ends the item.
        if (equals)
        {
            bool ok = false;
            value = ParseItemValue(equals + 1, p, ok);
            if (!ok)
                itemMalformed = true;
        }
        if (nameStart)
        {
            const char* nameEnd = equals && equals > nameStart ? equals : p;
            while (nameEnd > nameStart && IsNameBlank(nameEnd[-1]))
                --nameEnd;
            Add(value, nameStart, static_cast<i32>(nameEnd - nameStart));
            // Wraps rather than overflows after a saturated explicit value.
            value = static_cast<i32>(static_cast<u32>(value) + 1);
        }
        if (itemMalformed)
            ++_malformed;
        nameStart = nullptr;
        equals = nullptr;
        itemMalformed = false;
        if (c == 0)
            break;
    }
    SpinReleaseFlag(_lock);
    return *this;
}

const STRING& ENUM_NAMES::GetName(i32 value)
{
    SpinAcquireFlag(_lock);
    const STRING* name = &g_emptyName;
    for (const NODE* node = _buckets[static_cast<u32>(value) & (BUCKET_COUNT - 1)]._first; node;
         node = node->_next)
    {
        if (node->_value == value)
        {
            name = &node->_name;
            break;
        }
    }
    SpinReleaseFlag(_lock);
    return *name;
}

i32 ENUM_NAMES::GetValue(const STRING& text)
{
    SpinAcquireFlag(_lock);
    i32 value = -1;
    for (u32 b = 0; b < BUCKET_COUNT && value == -1; ++b)
    {
        for (const NODE* node = _buckets[b]._first; node; node = node->_next)
        {
            const STRING& name = node->_name;
            if (name.GetLength() < NAME_PREFIX_LENGTH ||
                name.GetLength() - NAME_PREFIX_LENGTH != text.GetLength())
                continue;
            if (std::memcmp(name.GetData() + NAME_PREFIX_LENGTH, text.GetData(),
                            static_cast<size_t>(text.GetLength())) == 0)
            {
                value = node->_value;
                break;
            }
        }
    }
    SpinReleaseFlag(_lock);
    return value;
}

u32 ENUM_NAMES::GetCount()
{
    SpinAcquireFlag(_lock);
    u32 count = 0;
    for (const BUCKET& bucket : _buckets)
        count += bucket._count;
    SpinReleaseFlag(_lock);
    return count;
}

void ENUM_NAMES::CollectItems(ARRAY<const NODE*>& out)
{
    SpinAcquireFlag(_lock);
    for (const BUCKET& bucket : _buckets)
        for (const NODE* node = bucket._first; node; node = node->_next)
            out.PushBack(node);
    SpinReleaseFlag(_lock);
}
} // namespace KMT

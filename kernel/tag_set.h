// TAG_SET: a small set of named tags identified by the CRC-32 of their names, whose
// listeners hear of every tag added (flag 0, after) or removed (flag 1, before).
#pragma once

#include "core/array.h"
#include "core/listener_list.h"
#include "core/string.h"
#include "core/types.h"

namespace KMT
{
struct TAG_RECORD
{
    TAG_RECORD() = default;
    explicit TAG_RECORD(const STRING& name);

    // CRC-32 of the name's bytes.
    u32 _id = 0;
    STRING _name;
};

class TAG_SET
{
public:
    static constexpr u32 TAG_ADDED = 0;
    static constexpr u32 TAG_REMOVED = 1;

    TAG_SET() = default;
    TAG_SET(const TAG_SET&) = delete;
    TAG_SET& operator=(const TAG_SET&) = delete;

    // Names separated by ',' or '.', each trimmed of blanks, tabs and line ends.
    void AddFromText(const STRING& text);
    void AddName(const STRING& name);
    void Add(const TAG_RECORD& record);
    void AddAll(const ARRAY<TAG_RECORD>& records);
    // The last tag takes the removed one's place.
    void Remove(const TAG_RECORD& record);
    bool Contains(u32 id) const;
    bool ContainsAny(const TAG_SET& other) const;

    u32 GetCount() const { return _tags.GetCount(); }
    const TAG_RECORD& GetTag(u32 index) const { return _tags[index]; }
    LISTENER_LIST& GetListeners() { return _listeners; }

private:
    ARRAY<TAG_RECORD> _tags;
    LISTENER_LIST _listeners;
};
} // namespace KMT

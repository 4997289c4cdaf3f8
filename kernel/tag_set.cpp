// TAG_SET's additions, removals and look-ups.
#include "kernel/tag_set.h"

#include "core/hash.h"

namespace KMT
{
namespace
{
bool IsTrimmed(char c)
{
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}
} // namespace

TAG_RECORD::TAG_RECORD(const STRING& name) : _id(StringCrc32(name)), _name(name) {}

void TAG_SET::AddFromText(const STRING& text)
{
    STRING copy(text);
    copy.ReplaceAll(".", ",");
    ARRAY<STRING> pieces;
    SplitString(pieces, copy, ",");
    for (const STRING& piece : pieces)
    {
        i32 first = 0;
        i32 end = piece.GetLength();
        while (first < end && IsTrimmed(piece[first]))
            ++first;
        while (end > first && IsTrimmed(piece[end - 1]))
            --end;
        Add(TAG_RECORD(piece.Mid(first, end - first)));
    }
}

void TAG_SET::AddName(const STRING& name)
{
    Add(TAG_RECORD(name));
}

void TAG_SET::Add(const TAG_RECORD& record)
{
    if (Contains(record._id))
        return;
    TAG_RECORD& added = _tags.PushBack(record);
    _listeners.NotifyEach2(reinterpret_cast<LISTENER_ARG>(&added), TAG_ADDED);
}

void TAG_SET::AddAll(const ARRAY<TAG_RECORD>& records)
{
    for (const TAG_RECORD& record : records)
        Add(record);
}

void TAG_SET::Remove(const TAG_RECORD& record)
{
    for (u32 i = 0; i < _tags.GetCount(); ++i)
    {
        if (_tags[i]._id == record._id)
        {
            _listeners.NotifyEach2(reinterpret_cast<LISTENER_ARG>(&_tags[i]), TAG_REMOVED);
            _tags.EraseUnorderedAt(i);
            return;
        }
    }
}

bool TAG_SET::Contains(u32 id) const
{
    for (const TAG_RECORD& tag : _tags)
        if (tag._id == id)
            return true;
    return false;
}

bool TAG_SET::ContainsAny(const TAG_SET& other) const
{
    for (const TAG_RECORD& tag : other._tags)
        if (Contains(tag._id))
            return true;
    return false;
}
} // namespace KMT

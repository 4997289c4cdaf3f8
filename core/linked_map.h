// Linked maps on LIST: keys compared by value (strings by length and bytes), no hashing, entries in
// insertion order; and the string-keyed lists built on them.
#pragma once

#include "core/array.h"
#include "core/list.h"
#include "core/string.h"
#include "core/types.h"

#include <utility>

namespace KMT
{
template <typename K, typename V> struct LINKED_MAP_ENTRY
{
    K _key;
    V _value;
};

template <typename K, typename V> class LINKED_MAP : public LIST<LINKED_MAP_ENTRY<K, V>>
{
public:
    using ENTRY = LINKED_MAP_ENTRY<K, V>;
    using BASE = LIST<ENTRY>;
    using ITERATOR = typename BASE::ITERATOR;

    // {iterator; inserted}.
    struct INSERT_RESULT
    {
        ITERATOR _iterator;
        bool _inserted;
    };

    // The entry with an equal key; End when absent (at once for an empty map).
    ITERATOR Find(const K& key)
    {
        for (typename BASE::NODE* node = this->_first; node; node = node->_next)
        {
            if (ArrayElementEquals(node->_value._key, key))
                return ITERATOR{node, this, this};
        }
        return this->End();
    }

    V* FindValue(const K& key)
    {
        ITERATOR it = Find(key);
        return it.IsEnd() ? nullptr : &it->_value;
    }

    // Insert-unique: {new entry, true} at the tail when the key is absent, else {End, false}.
    INSERT_RESULT Insert(const K& key, const V& value)
    {
        if (!Find(key).IsEnd())
            return {this->End(), false};
        return {this->PushBack(ENTRY{key, value}), true};
    }

    // The entry with the key, or a new one appended; the flag tells which.
    INSERT_RESULT FindOrInsert(const K& key, const V& value)
    {
        ITERATOR it = Find(key);
        if (!it.IsEnd())
            return {it, false};
        return {this->PushBack(ENTRY{key, value}), true};
    }
};

using INT_MAP = LINKED_MAP<i32, i32>;
using STRING_INT_MAP = LINKED_MAP<STRING, i32>;
// Values are byte arrays or arrays of 16-byte records; clearing frees their owned storage only.
template <typename E> using STRING_ARRAY_MAP = LINKED_MAP<STRING, ARRAY<E>>;

class STRING_LIST : public LIST<STRING>
{
public:
    // The first key with the same length and bytes; End when absent.
    ITERATOR Find(const STRING& key) { return LIST<STRING>::Find(key); }

    // A list of copies of every key, in order.
    LIST<STRING> CollectKeys() const
    {
        LIST<STRING> keys;
        for (const STRING& key : *this)
            keys.PushBack(key);
        return keys;
    }
};
} // namespace KMT

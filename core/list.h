// LIST: the doubly linked list of MEM-allocated nodes {value; previous; next} with its iterator,
// and INTRUSIVE_LIST over objects that carry their own links.
#pragma once

#include "core/array.h"
#include "core/mem.h"
#include "core/types.h"

#include <new>
#include <utility>

namespace KMT
{
template <typename T> class LIST
{
public:
    struct NODE
    {
        T _value;
        NODE* _previous;
        NODE* _next;
    };

    // {node; list; list}: End has a null node; for a null list every field is null.
    struct ITERATOR
    {
        NODE* _node = nullptr;
        LIST* _list = nullptr;
        LIST* _owner = nullptr;

        T& operator*() const { return _node->_value; }
        T* operator->() const { return &_node->_value; }
        ITERATOR& operator++()
        {
            _node = _node->_next;
            return *this;
        }
        ITERATOR& operator--()
        {
            _node = _node ? _node->_previous : _list->_last;
            return *this;
        }
        bool operator==(const ITERATOR& other) const { return _node == other._node && _list == other._list; }
        bool IsEnd() const { return _node == nullptr; }
    };

    // Range-for over the values.
    struct VALUE_ITERATOR
    {
        NODE* _node;
        T& operator*() const { return _node->_value; }
        VALUE_ITERATOR& operator++()
        {
            _node = _node->_next;
            return *this;
        }
        bool operator!=(const VALUE_ITERATOR& other) const { return _node != other._node; }
    };

    LIST() = default;
    LIST(const LIST& other)
    {
        for (NODE* node = other._first; node; node = node->_next)
            PushBack(node->_value);
    }
    LIST& operator=(const LIST& other)
    {
        if (this != &other)
        {
            Clear();
            for (NODE* node = other._first; node; node = node->_next)
                PushBack(node->_value);
        }
        return *this;
    }
    ~LIST() { Clear(); }

    static ITERATOR Begin(LIST* list) { return list ? ITERATOR{list->_first, list, list} : ITERATOR{}; }
    static ITERATOR End(LIST* list) { return list ? ITERATOR{nullptr, list, list} : ITERATOR{}; }
    static ITERATOR Last(LIST* list) { return list ? ITERATOR{list->_last, list, list} : ITERATOR{}; }
    ITERATOR Begin() { return Begin(this); }
    ITERATOR End() { return End(this); }
    ITERATOR Last() { return Last(this); }

    VALUE_ITERATOR begin() const { return VALUE_ITERATOR{_first}; }
    VALUE_ITERATOR end() const { return VALUE_ITERATOR{nullptr}; }

    i32 GetCount() const { return _count; }
    bool IsEmpty() const { return _count == 0; }
    NODE* GetFirst() const { return _first; }
    NODE* GetLastNode() const { return _last; }

    ITERATOR PushBack(const T& value) { return LinkBefore(nullptr, NewNode(value)); }
    ITERATOR PushFront(const T& value) { return LinkBefore(_first, NewNode(value)); }

    // A new node before the iterator's node, or at the tail for End.
    ITERATOR InsertAt(const ITERATOR& where, const T& value)
    {
        return LinkBefore(where._node, NewNode(value));
    }

    // The first node holding an equal value; End when absent or empty.
    ITERATOR Find(const T& value)
    {
        for (NODE* node = _first; node; node = node->_next)
        {
            if (ArrayElementEquals(node->_value, value))
                return ITERATOR{node, this, this};
        }
        return End();
    }

    // Unlinks and deletes the iterator's node; returns the iterator of the node after it.
    ITERATOR Erase(const ITERATOR& where)
    {
        NODE* node = where._node;
        if (!node)
            return End();
        NODE* next = node->_next;
        Unlink(node);
        DeleteNode(node);
        return ITERATOR{next, this, this};
    }

    // Unlinks the first node holding the value and deletes it; false when absent.
    bool Remove(const T& value)
    {
        ITERATOR it = Find(value);
        if (it.IsEnd())
            return false;
        Erase(it);
        return true;
    }

    // Moves every node of other, in order, behind this list's tail without copying or
    // allocating; other is left empty.
    void Splice(LIST& other)
    {
        if (&other == this || other._first == nullptr)
            return;
        other._first->_previous = _last;
        if (_last)
            _last->_next = other._first;
        else
            _first = other._first;
        _last = other._last;
        _count += other._count;
        other._first = nullptr;
        other._last = nullptr;
        other._count = 0;
    }

    // Deletes every node from the head, then zeroes the list.
    void Clear()
    {
        NODE* node = _first;
        while (node)
        {
            NODE* next = node->_next;
            DeleteNode(node);
            node = next;
        }
        _first = nullptr;
        _last = nullptr;
        _count = 0;
    }
    void DeleteNodes() { Clear(); }

protected:
    template <typename U> static NODE* NewNode(U&& value)
    {
        NODE* node = static_cast<NODE*>(MEM::Allocate(sizeof(NODE)));
        new (&node->_value) T(std::forward<U>(value));
        node->_previous = nullptr;
        node->_next = nullptr;
        return node;
    }

    static void DeleteNode(NODE* node)
    {
        node->_value.~T();
        MEM::Free(node);
    }

    ITERATOR LinkBefore(NODE* before, NODE* node)
    {
        NODE* previous = before ? before->_previous : _last;
        node->_previous = previous;
        node->_next = before;
        if (previous)
            previous->_next = node;
        else
            _first = node;
        if (before)
            before->_previous = node;
        else
            _last = node;
        ++_count;
        return ITERATOR{node, this, this};
    }

    void Unlink(NODE* node)
    {
        if (node->_previous)
            node->_previous->_next = node->_next;
        else
            _first = node->_next;
        if (node->_next)
            node->_next->_previous = node->_previous;
        else
            _last = node->_previous;
        --_count;
    }

    NODE* _first = nullptr;
    NODE* _last = nullptr;
    i32 _count = 0;
};

using INT_LIST = LIST<i32>;

// The links an object carries at its start to sit in an INTRUSIVE_LIST; deleting it through
// the list uses its virtual destructor.
class INTRUSIVE_LINK
{
public:
    virtual ~INTRUSIVE_LINK() = default;

    INTRUSIVE_LINK* _previous = nullptr;
    INTRUSIVE_LINK* _next = nullptr;
};

// {head; tail; count} over INTRUSIVE_LINK objects; the list owns nothing until DeleteAll.
template <typename T> class INTRUSIVE_LIST
{
public:
    INTRUSIVE_LIST() = default;
    INTRUSIVE_LIST(const INTRUSIVE_LIST&) = delete;
    INTRUSIVE_LIST& operator=(const INTRUSIVE_LIST&) = delete;

    T* GetHead() const { return static_cast<T*>(_head); }
    T* GetTail() const { return static_cast<T*>(_tail); }
    i32 GetCount() const { return _count; }
    static T* Next(const T* element) { return static_cast<T*>(element->_next); }
    static T* Previous(const T* element) { return static_cast<T*>(element->_previous); }

    // True when the element sits in this list, for an element that sits in this list or in
    // none: only the head has no predecessor.
    bool IsLinked(const T* element) const { return element->_previous != nullptr || _head == element; }

    // Links the element at the head; returns the old head.
    T* PushFront(T* element)
    {
        INTRUSIVE_LINK* oldHead = _head;
        element->_previous = nullptr;
        element->_next = oldHead;
        if (oldHead)
            oldHead->_previous = element;
        else
            _tail = element;
        _head = element;
        ++_count;
        return static_cast<T*>(oldHead);
    }

    void PushBack(T* element)
    {
        element->_previous = _tail;
        element->_next = nullptr;
        if (_tail)
            _tail->_next = element;
        else
            _head = element;
        _tail = element;
        ++_count;
    }

    // Links the element right after anchor, or at the head when anchor is null.
    void InsertAfter(T* anchor, T* element)
    {
        INTRUSIVE_LINK* next = anchor != nullptr ? anchor->_next : _head;
        element->_previous = anchor;
        element->_next = next;
        if (next)
            next->_previous = element;
        else
            _tail = element;
        if (anchor != nullptr)
            anchor->_next = element;
        else
            _head = element;
        ++_count;
    }

    // Links the element right before before, or at the tail when before is null.
    void InsertBefore(T* before, T* element)
    {
        InsertAfter(before != nullptr ? Previous(before) : GetTail(), element);
    }

    // A walk over the list: O(count).
    bool Contains(const T* element) const
    {
        for (const INTRUSIVE_LINK* link = _head; link != nullptr; link = link->_next)
        {
            if (link == element)
                return true;
        }
        return false;
    }

    // Mends the neighbours and the ends; returns the element with its links cleared.
    T* Unlink(T* element)
    {
        INTRUSIVE_LINK* link = element;
        if (link->_previous)
            link->_previous->_next = link->_next;
        else
            _head = link->_next;
        if (link->_next)
            link->_next->_previous = link->_previous;
        else
            _tail = link->_previous;
        link->_previous = nullptr;
        link->_next = nullptr;
        --_count;
        return element;
    }

    // Unlinks the element; a walk's cursor that names it moves on to its successor first, so
    // that the walk goes on past an element removed while it runs.
    T* Unlink(T* element, T*& cursor)
    {
        if (cursor == element)
            cursor = Next(element);
        return Unlink(element);
    }

    void RemoveAndDelete(T* element) { delete Unlink(element); }

    void DeleteAll()
    {
        while (_count > 0 && _head)
            delete Unlink(static_cast<T*>(_head));
    }

    void UnlinkAll()
    {
        while (_count > 0 && _head)
            Unlink(static_cast<T*>(_head));
    }

private:
    INTRUSIVE_LINK* _head = nullptr;
    INTRUSIVE_LINK* _tail = nullptr;
    i32 _count = 0;
};
} // namespace KMT

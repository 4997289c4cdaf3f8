// LISTENER_LIST, LOCKED_LISTENER_LIST and LISTENER: membership kept on both sides.
#include "core/listener_list.h"

#include "core/mem.h"

#include <new>

namespace KMT
{
LISTENER::~LISTENER()
{
    LeaveAllLists();
    _furtherLists.Destroy();
}

void LISTENER::LeaveAllLists()
{
    if (_firstList)
    {
        _firstList->RemoveListener(this);
        // A list that no longer holds this listener would not clear the record.
        _firstList = nullptr;
    }
    // Normally each removal shrinks the array; a list that no longer holds this listener
    // would not, so drop its record here rather than loop for ever.
    while (!_furtherLists.IsEmpty())
    {
        const u32 before = _furtherLists.GetCount();
        _furtherLists.GetLastElement()->RemoveListener(this);
        if (_furtherLists.GetCount() == before)
            _furtherLists.PopBack();
    }
}

void LISTENER::CopyListsFrom(const LISTENER& other)
{
    if (other._firstList)
        other._firstList->AddListener(this);
    for (LISTENER_LIST* list : other._furtherLists)
        list->AddListener(this);
}

void LISTENER::AddOwnerList(LISTENER_LIST* list)
{
    if (!_firstList)
        _firstList = list;
    else
        _furtherLists.PushBack(list);
}

void LISTENER::RemoveOwnerList(LISTENER_LIST* list)
{
    if (_firstList == list)
        _firstList = nullptr;
    else
        _furtherLists.RemoveValue(list);
}

LISTENER_LIST::~LISTENER_LIST()
{
    LISTENER_LIST::RemoveAllListeners();
    if (_table)
    {
        _table->~LISTENER_BUCKET_TABLE();
        MEM::Free(_table);
        _table = nullptr;
    }
    _listeners.Destroy();
}

bool LISTENER_LIST::Contains(const LISTENER* listener) const
{
    if (!_table)
        return _listeners.IndexOf(0, const_cast<LISTENER*>(listener)) != _listeners.GetCount();
    for (const LISTENER_BUCKET_ENTRY& entry : _table->_buckets[LISTENER_BUCKET_TABLE::BucketOf(listener)])
    {
        if (entry._listener == listener)
            return true;
    }
    return false;
}

u32 LISTENER_LIST::GetListenerCount() const
{
    return _table ? static_cast<u32>(_table->_total) : _listeners.GetCount();
}

void LISTENER_LIST::AddToTable(LISTENER* listener)
{
    _table->_buckets[LISTENER_BUCKET_TABLE::BucketOf(listener)].PushBack(LISTENER_BUCKET_ENTRY{listener, 0});
    ++_table->_total;
}

void LISTENER_LIST::SwitchToTable(LISTENER* listener)
{
    listener->AddOwnerList(this);
    void* block = MEM::Allocate(sizeof(LISTENER_BUCKET_TABLE));
    _table = new (block) LISTENER_BUCKET_TABLE();
    for (LISTENER* existing : _listeners)
        AddToTable(existing);
    AddToTable(listener);
    // The array's storage stays allocated; the list never switches back.
    _listeners.Clear();
}

void LISTENER_LIST::AddListener(LISTENER* listener)
{
    if (Contains(listener))
        return;
    if (_table)
    {
        listener->AddOwnerList(this);
        AddToTable(listener);
        return;
    }
    // Appends may have pushed an array past the limit: the next add switches all the same.
    if (_listeners.GetCount() >= ARRAY_MODE_LIMIT)
    {
        SwitchToTable(listener);
        return;
    }
    listener->AddOwnerList(this);
    _listeners.PushBack(listener);
}

void LISTENER_LIST::AppendListener(LISTENER* listener)
{
    listener->AddOwnerList(this);
    if (_table)
        AddToTable(listener);
    else
        _listeners.PushBack(listener);
}

void LISTENER_LIST::RemoveListener(LISTENER* listener)
{
    if (!_table)
    {
        const u32 index = _listeners.IndexOf(0, listener);
        if (index == _listeners.GetCount())
            return;
        listener->RemoveOwnerList(this);
        _listeners.EraseAt(index);
        return;
    }
    ARRAY<LISTENER_BUCKET_ENTRY>& bucket = _table->_buckets[LISTENER_BUCKET_TABLE::BucketOf(listener)];
    const u32 count = bucket.GetCount();
    for (u32 i = 0; i < count; ++i)
    {
        if (bucket[i]._listener == listener)
        {
            listener->RemoveOwnerList(this);
            bucket.EraseUnorderedAt(i);
            --_table->_total;
            return;
        }
    }
}

void LISTENER_LIST::RemoveAllListeners()
{
    ForEachListener([this](LISTENER* listener) { listener->RemoveOwnerList(this); });
    if (!_table)
    {
        _listeners.Clear();
        return;
    }
    for (ARRAY<LISTENER_BUCKET_ENTRY>& bucket : _table->_buckets)
        bucket.Clear();
    _table->_total = 0;
}

void LISTENER_LIST::NotifyEach1(LISTENER_ARG argument)
{
    ForEachListener([argument](LISTENER* listener) { listener->Notify4(argument, 0, 0); });
}

void LISTENER_LIST::NotifyEach2(LISTENER_ARG argument1, LISTENER_ARG argument2)
{
    ForEachListener([=](LISTENER* listener) { listener->Notify3(argument1, argument2, 0); });
}

void LISTENER_LIST::NotifyEach2Int(void* pointer, u32 value)
{
    NotifyEach2(reinterpret_cast<LISTENER_ARG>(pointer), value);
}

void LISTENER_LIST::NotifyEach1Bool(bool value)
{
    NotifyEach1(value ? 1 : 0);
}

void LISTENER_LIST::NotifyEach0()
{
    ForEachListener([](LISTENER* listener) { listener->Notify5(0, 0, 0); });
}

void LISTENER_LIST::NotifyEachValueChange(const void* sender, float newValue, float oldValue)
{
    const LISTENER_ARG from = reinterpret_cast<LISTENER_ARG>(sender);
    const LISTENER_ARG to = ListenerArgFromFloat(newValue);
    const LISTENER_ARG was = ListenerArgFromFloat(oldValue);
    ForEachListener([=](LISTENER* listener) { listener->Notify2(from, to, was); });
}

void LISTENER_LIST::NotifyEachWithFlag(const void* sender, bool flag)
{
    const LISTENER_ARG from = reinterpret_cast<LISTENER_ARG>(sender);
    const LISTENER_ARG byte = flag ? 1 : 0;
    ForEachListener([=](LISTENER* listener) { listener->Notify3(from, byte, 0); });
}

LOCKED_LISTENER_LIST::~LOCKED_LISTENER_LIST()
{
    SPIN_LOCK_SCOPE scope(_lock);
    LISTENER_LIST::RemoveAllListeners();
}

void LOCKED_LISTENER_LIST::AddListener(LISTENER* listener)
{
    SPIN_LOCK_SCOPE scope(_lock);
    LISTENER_LIST::AddListener(listener);
}

void LOCKED_LISTENER_LIST::AppendListener(LISTENER* listener)
{
    SPIN_LOCK_SCOPE scope(_lock);
    LISTENER_LIST::AppendListener(listener);
}

void LOCKED_LISTENER_LIST::RemoveListener(LISTENER* listener)
{
    SPIN_LOCK_SCOPE scope(_lock);
    LISTENER_LIST::RemoveListener(listener);
}

void LOCKED_LISTENER_LIST::RemoveAllListeners()
{
    SPIN_LOCK_SCOPE scope(_lock);
    LISTENER_LIST::RemoveAllListeners();
}

void LOCKED_LISTENER_LIST::NotifyEach0()
{
    SPIN_LOCK_SCOPE scope(_lock);
    LISTENER_LIST::NotifyEach0();
}

void LOCKED_LISTENER_LIST::NotifyEach1(LISTENER_ARG argument)
{
    SPIN_LOCK_SCOPE scope(_lock);
    LISTENER_LIST::NotifyEach1(argument);
}

void LOCKED_LISTENER_LIST::NotifyEachValueChange(const void* sender, float newValue, float oldValue)
{
    SPIN_LOCK_SCOPE scope(_lock);
    LISTENER_LIST::NotifyEachValueChange(sender, newValue, oldValue);
}

void LOCKED_LISTENER_LIST::NotifyEachWithFlag(const void* sender, bool flag)
{
    SPIN_LOCK_SCOPE scope(_lock);
    LISTENER_LIST::NotifyEachWithFlag(sender, flag);
}
} // namespace KMT

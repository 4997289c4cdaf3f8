// Shared bodies of trivial virtual operations, and the owner-plus-function trampoline that
// callback tasks call through.
#pragma once

#include "core/types.h"

namespace KMT
{
bool ReturnFalse();
bool ReturnTrue();
void* ReturnArgument(void* argument);
// The object's sixth pointer-sized field.
void* GetSixthField(const void* object);
void ClearTwentyOneBytes(void* bytes);

// A stored function called with a stored owner and three further arguments.
using CALLBACK_FUNCTION = void* (*)(void* owner, void* argument1, void* argument2, void* argument3);

struct CALLBACK_BINDING
{
    void* _owner = nullptr;
    CALLBACK_FUNCTION _function = nullptr;

    void* Call(void* argument1, void* argument2, void* argument3) const;
    bool IsBound() const { return _owner != nullptr && _function != nullptr; }
};

// Base of objects whose virtual slot 1 measures something against a 32-bit limit.
class LIMITED_OBJECT_ABC
{
public:
    virtual ~LIMITED_OBJECT_ABC() = default;
    virtual u32 Measure(void* argument1, void* argument2, void* argument3) const = 0;

    // True when the measure does not exceed the limit.
    bool ClassLimitTest(void* argument1, void* argument2, void* argument3) const;

    u32 _limit = 0;
};

// Null when the owner has no entries (the entry list is then not read), else the object of
// its first entry. OWNER has _entryCount and _entries, each entry an _object.
template <typename OWNER> auto GetFirstEntryObject(const OWNER& owner) -> decltype(owner._entries[0]._object)
{
    if (owner._entryCount == 0)
        return nullptr;
    return owner._entries[0]._object;
}

// Null when the owner has no sub-record, else that record's object.
template <typename OWNER> auto GetSubObject(const OWNER& owner) -> decltype(owner._subRecord->_object)
{
    if (owner._subRecord == nullptr)
        return nullptr;
    return owner._subRecord->_object;
}
} // namespace KMT

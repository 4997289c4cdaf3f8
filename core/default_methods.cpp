// Shared trivial bodies and the callback trampoline.
#include "core/default_methods.h"

#include <cstdint>
#include <cstring>

namespace KMT
{
bool ReturnFalse()
{
    return false;
}
bool ReturnTrue()
{
    return true;
}
void* ReturnArgument(void* argument)
{
    return argument;
}

void* GetSixthField(const void* object)
{
    void* field;
    std::memcpy(&field, static_cast<const char*>(object) + 5 * sizeof(void*), sizeof(field));
    return field;
}

void ClearTwentyOneBytes(void* bytes)
{
    std::memset(bytes, 0, 21);
}

void* CALLBACK_BINDING::Call(void* argument1, void* argument2, void* argument3) const
{
    // An unset function has nothing to call; calling through null would crash.
    if (_function == nullptr)
        return nullptr;
    return _function(_owner, argument1, argument2, argument3);
}

bool LIMITED_OBJECT_ABC::ClassLimitTest(void* argument1, void* argument2, void* argument3) const
{
    return Measure(argument1, argument2, argument3) <= _limit;
}
} // namespace KMT

// The shuffler's fill, shuffle and dealing, its saved form and its script methods.
#include "game_objects/components/gc_shuffler.h"

#include "script/value_array.h"

#include "core/maths/lcg_random.h"

#include <cmath>
#include <cstdlib>
#include <new>
#include <utility>

namespace KMT
{
namespace
{
constexpr i32 DEFAULT_SIZE = 5;
constexpr i32 DEFAULT_MAXIMUM = 10;

// A script number truncated toward zero into 32 bits (NaN gives 0, the ends saturate).
i32 ShufflerArgument(const VALUE_ARRAY& arguments)
{
    if (arguments.GetCount() == 0 || arguments[0]._kind != BOX_FLOAT)
        return 0;
    const double value = std::trunc(static_cast<double>(arguments[0]._values[0]));
    if (!(value == value))
        return 0;
    if (value <= -2147483648.0)
        return INT32_MIN;
    if (value >= 2147483647.0)
        return INT32_MAX;
    return static_cast<i32>(value);
}

SHUFFLER_LISTENER* ShufflerOf(void* object)
{
    return object != nullptr ? static_cast<GC_SHUFFLER*>(object)->GetShuffler() : nullptr;
}

// Every method succeeds, also without instance data (then it does nothing). Results replace the
// arguments, so methods without results leave none.
bool ShufflerAdd(void* object, VALUE_ARRAY& arguments)
{
    if (SHUFFLER_LISTENER* shuffler = ShufflerOf(object))
        shuffler->Add(ShufflerArgument(arguments));
    arguments.Clear();
    return true;
}

bool ShufflerRemove(void* object, VALUE_ARRAY& arguments)
{
    if (SHUFFLER_LISTENER* shuffler = ShufflerOf(object))
        shuffler->Remove(ShufflerArgument(arguments));
    arguments.Clear();
    return true;
}

bool ShufflerClear(void* object, VALUE_ARRAY& arguments)
{
    if (SHUFFLER_LISTENER* shuffler = ShufflerOf(object))
        shuffler->Clear();
    arguments.Clear();
    return true;
}

bool ShufflerNext(void* object, VALUE_ARRAY& arguments)
{
    SHUFFLER_LISTENER* shuffler = ShufflerOf(object);
    arguments.Clear();
    if (shuffler != nullptr)
        arguments.PushFloat(static_cast<float>(shuffler->Next()));
    return true;
}

bool ShufflerShuffle(void* object, VALUE_ARRAY& arguments)
{
    if (SHUFFLER_LISTENER* shuffler = ShufflerOf(object))
        shuffler->Shuffle();
    arguments.Clear();
    return true;
}

u32 ByteReversed(u32 value)
{
    return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
}
} // namespace

GC_SHUFFLER::GC_SHUFFLER()
{
    _size._value = DEFAULT_SIZE;
    _maximum._value = DEFAULT_MAXIMUM;
}

void GC_SHUFFLER::DeclareMembers()
{
    MEMBER_DECLARATION<GC_SHUFFLER> members(GetType());
    members.Metadata("Comment", "Hold and shuffle a vector with distinct values");
    members.Metadata("Category", "Kernel");
    members.Attribute("Size", &GC_SHUFFLER::_size, "Define the size of the vector");
    members.Attribute("Minimum", &GC_SHUFFLER::_minimum, "Define the minimum value in the vector");
    members.Attribute("Maximum", &GC_SHUFFLER::_maximum, "Define the maximum value in the vector");
    GC_DESCRIPTOR* type = GetType();
    if (type == nullptr)
        return;
    const GAME_TYPE_INFO integer{GVK_INTEGER};
    type->AddScriptMethod("Add", "Push a value in the vector", ShufflerAdd)
        ->AddParameter("Value", "the value to push into the vector", integer);
    type->AddScriptMethod("Remove", "Remove the value from the vector", ShufflerRemove)
        ->AddParameter("Value", "", integer);
    type->AddScriptMethod("Clear", "Remove all values in the vector", ShufflerClear);
    type->AddScriptMethod("Next", "Retrieve the next value in the vector", ShufflerNext)
        ->AddResult("Value", "Retrieve the next value", integer);
    type->AddScriptMethod("Shuffle", "Suffle the vector", ShufflerShuffle);
}

void SHUFFLER_LISTENER::OnRegisterMain(PROPERTY_NODE restore)
{
    if (!restore.IsValid())
    {
        Fill();
        return;
    }
    ARRAY<i32> stored;
    if (restore.ReadI32Array("values", stored) && !stored.IsEmpty())
        _values.Swap(stored);
    i32 word = 0;
    if (restore.ReadI32("index", word))
        _index = static_cast<u32>(word);
    if (restore.ReadI32("seed", word))
        _seed = static_cast<u32>(word);
}

void SHUFFLER_LISTENER::Fill()
{
    _seed = 0;
    const i32 size = _owner->_size._value;
    if (size <= 0)
        return;
    const i32 minimum = _owner->_minimum._value;
    // The draws are taken modulo the 32-bit difference, as the generator takes its range.
    const i32 range = static_cast<i32>(static_cast<u32>(_owner->_maximum._value) - static_cast<u32>(minimum));
    // Only |range| distinct values (the minimum alone for 0) can come, so the fill stops there
    // instead of drawing forever.
    const i64 reachable = range == 0 ? 1 : std::abs(static_cast<i64>(range));
    const u32 target = static_cast<u32>(size < reachable ? size : reachable);
    _values.Reserve(static_cast<u32>(size));
    while (_values.GetCount() < target)
    {
        const i32 value = static_cast<i32>(static_cast<u32>(minimum) +
                                           static_cast<u32>(LCG_RANDOM::NextInt(&_seed, range)));
        if (!_values.Contains(value))
            _values.PushBack(value);
    }
}

void SHUFFLER_LISTENER::OnActivate(PROPERTY_NODE restore)
{
    // A restored shuffler continues its pass.
    if (!restore.IsValid())
        Shuffle();
}

void SHUFFLER_LISTENER::OnUnregisterMain()
{
    _values.Clear();
}

bool SHUFFLER_LISTENER::StoreInstanceState(PROPERTY_NODE node)
{
    node.AddI32Array("values", _values.GetData(), _values.GetCount());
    node.AddI32("index", static_cast<i32>(_index));
    node.AddI32("seed", static_cast<i32>(_seed));
    return true;
}

i32 SHUFFLER_LISTENER::Next()
{
    if (_values.IsEmpty())
        return -1;
    if (_index >= _values.GetCount())
        Shuffle();
    return _values[_index++];
}

void SHUFFLER_LISTENER::Clear()
{
    _index = 0;
    _values.Clear();
}

void SHUFFLER_LISTENER::Shuffle()
{
    _index = 0;
    for (u32 m = _values.GetCount(); m-- > 0;)
    {
        _seed = LCG_RANDOM::Step(_seed);
        const u32 j = m > 0 ? ByteReversed(_seed) % m : 0;
        std::swap(_values[j], _values[m]);
    }
}
} // namespace KMT

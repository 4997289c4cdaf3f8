// SERIALIZATION_METRICS: entries are allocated one by one and freed with the record.
#include "script/serialization_metrics.h"

#include <climits>
#include <cmath>

namespace KMT
{
SERIALIZATION_METRICS* SERIALIZATION_METRICS::s_instance = nullptr;

SERIALIZATION_METRICS* SERIALIZATION_METRICS::Get()
{
    if (s_instance == nullptr)
        s_instance = new SERIALIZATION_METRICS();
    return s_instance;
}

void SERIALIZATION_METRICS::Destroy()
{
    delete s_instance;
    s_instance = nullptr;
}

SERIALIZATION_METRICS::~SERIALIZATION_METRICS()
{
    ClearEntries();
    _entries.Destroy();
    _listeners.RemoveAllListeners();
}

void SERIALIZATION_METRICS::AddEntry(const STRING& name, float value)
{
    ENTRY* entry = new ENTRY();
    entry->_name = name;
    entry->_value = value;
    _entries.PushBack(entry);
}

void SERIALIZATION_METRICS::ClearEntries()
{
    for (ENTRY* entry : _entries)
        delete entry;
    _entries.Clear();
}

STRING SERIALIZATION_METRICS::Report() const
{
    STRING text("Serialization metrics: \n");
    for (const ENTRY* entry : _entries)
    {
        const float value = entry->_value;
        // "%d" only where the whole value fits an int.
        const bool whole = std::isfinite(value) && std::trunc(value) == value &&
                           value >= static_cast<float>(INT_MIN) && value < 2147483648.0f;
        if (whole)
            text.AppendFormat("\t%s: %d\n", entry->_name.GetData(), static_cast<i32>(value));
        else
            text.AppendFormat("\t%s: %g\n", entry->_name.GetData(), static_cast<double>(value));
    }
    return text;
}
} // namespace KMT

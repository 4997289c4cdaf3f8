// SERIALIZATION_METRICS: named figures a world save gathers, the game manager's save listeners,
// and the text that reports the figures.
#pragma once

#include "core/array.h"
#include "core/listener_list.h"
#include "core/string.h"
#include "core/types.h"

namespace KMT
{
class SERIALIZATION_METRICS
{
public:
    struct ENTRY
    {
        STRING _name;
        float _value = 0.0f;
    };

    // The one record, made on first use.
    static SERIALIZATION_METRICS* Get();
    static void Destroy();

    LISTENER_LIST& GetListeners() { return _listeners; }
    void AddEntry(const STRING& name, float value);
    void ClearEntries();
    u32 GetEntryCount() const { return _entries.GetCount(); }

    // "Serialization metrics: \n", then per entry a tab, the name, ": ", the value ("%d" when
    // whole, "%g" otherwise) and "\n".
    STRING Report() const;

private:
    SERIALIZATION_METRICS() = default;
    ~SERIALIZATION_METRICS();

    LISTENER_LIST _listeners;
    ARRAY<ENTRY*> _entries;
    static SERIALIZATION_METRICS* s_instance;
};
} // namespace KMT

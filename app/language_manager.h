// LANGUAGE_MANAGER: the available text and spoken languages and the current one of each kind,
// as indices of the language table; listeners hear of every change.
#pragma once

#include "core/array.h"
#include "core/listener_list.h"
#include "core/types.h"

namespace KMT
{
enum LANGUAGE_KIND : u32
{
    LK_TEXT = 0,
    LK_SPOKEN = 1,
    LK_TEXT_SECOND = 2,
    LK_COUNT = 3,
};

class LANGUAGE_MANAGER
{
public:
    // Creates the manager once and enters it as "LANGUAGE_MANAGER".
    static LANGUAGE_MANAGER* Create();
    static LANGUAGE_MANAGER* Get() { return s_instance; }
    static void Destroy();

    // The caller stores the new byte first; this only tells every listener, last added first,
    // through its second notification with (kind, previous, new).
    void SetLanguage(u32 kind, u8 previous, u8 current);

    LISTENER_LIST _listeners;
    ARRAY<u8> _available[LK_COUNT];
    u8 _current[LK_COUNT] = {7, 7, 7};

private:
    LANGUAGE_MANAGER() = default;
    static LANGUAGE_MANAGER* s_instance;
};
} // namespace KMT

// LANGUAGE_MANAGER: the available text and spoken languages and the current one of each kind,
// as indices of the alphabetical language table; listeners hear of every change. The table's
// numbering is not the archive's (kernel/io/language_codes.h): the two are never mixed.
#pragma once

#include "core/array.h"
#include "core/listener_list.h"
#include "core/types.h"

namespace KMT
{
// The 25 three-letter codes in alphabetical order; index 25 "XXX" is no language.
constexpr u32 LANGUAGE_TABLE_COUNT = 25;
constexpr u8 LANGUAGE_ENG = 7;
constexpr u8 LANGUAGE_UNKNOWN = 25;
extern const char* const LANGUAGE_TABLE[LANGUAGE_TABLE_COUNT + 1];

// The table index of a code (exact, case-sensitive comparison of the whole text, or of its
// first length bytes when length is not negative); 25 when it is none of the 25.
u8 GetLanguageTableIndex(const char* code, i32 length = -1);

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

// The alphabetical language table, LANGUAGE_MANAGER creation and change notices.
#include "kernel/language_manager.h"

#include "core/manager_registry.h"

#include <cstring>

namespace KMT
{
const char* const LANGUAGE_TABLE[LANGUAGE_TABLE_COUNT + 1] = {
    "ARA", "BRA", "CHI", "CRO", "CZE", "DAN", "DUT", "ENG", "FIN", "FRE", "GER", "GRE", "HUN",
    "ITA", "JPN", "KOR", "MEX", "NOR", "POL", "POR", "RUS", "SCH", "SPA", "SWE", "TUR", "XXX",
};

u8 GetLanguageTableIndex(const char* code, i32 length)
{
    if (code == nullptr)
        return LANGUAGE_UNKNOWN;
    if (length < 0)
        length = static_cast<i32>(std::strlen(code));
    if (length != 3)
        return LANGUAGE_UNKNOWN;
    for (u32 i = 0; i < LANGUAGE_TABLE_COUNT; ++i)
    {
        if (std::strncmp(LANGUAGE_TABLE[i], code, 3) == 0)
            return static_cast<u8>(i);
    }
    return LANGUAGE_UNKNOWN;
}

LANGUAGE_MANAGER* LANGUAGE_MANAGER::s_instance = nullptr;

LANGUAGE_MANAGER* LANGUAGE_MANAGER::Create()
{
    if (s_instance == nullptr)
    {
        s_instance = new LANGUAGE_MANAGER();
        RegisterManager("LANGUAGE_MANAGER", s_instance);
    }
    return s_instance;
}

void LANGUAGE_MANAGER::Destroy()
{
    delete s_instance;
    s_instance = nullptr;
}

void LANGUAGE_MANAGER::SetLanguage(u32 kind, u8 previous, u8 current)
{
    _listeners.ForEachListener([&](LISTENER* listener) { listener->Notify2(kind, previous, current); });
}
} // namespace KMT

// The 25 stored-data language codes, built once on first use.
#include "kernel/io/language_codes.h"

namespace KMT
{
namespace
{
struct LANGUAGE_CODES
{
    STRING _codes[LANGUAGE_CODE_COUNT];
    STRING _unknown;

    LANGUAGE_CODES() : _unknown("<!>")
    {
        static const char* const CODES[LANGUAGE_CODE_COUNT] = {
            "FRE", "ENG", "GER", "ITA", "SPA", "DUT", "POR", "SWE", "DAN", "NOR", "FIN", "RUS", "POL",
            "JPN", "KOR", "CHI", "GRE", "CZE", "HUN", "CRO", "MEX", "BRA", "TUR", "ARA", "SCH"};
        for (u32 i = 0; i < LANGUAGE_CODE_COUNT; ++i)
            _codes[i] = CODES[i];
    }
};

// Built by the first caller, thread-safely, and destroyed at exit.
const LANGUAGE_CODES& Codes()
{
    static const LANGUAGE_CODES codes;
    return codes;
}
} // namespace

const STRING& GetLanguageCode(i32 index)
{
    const LANGUAGE_CODES& codes = Codes();
    if (static_cast<u32>(index) < LANGUAGE_CODE_COUNT)
        return codes._codes[index];
    return codes._unknown;
}

i32 GetLanguageIndex(const STRING& code)
{
    const LANGUAGE_CODES& codes = Codes();
    for (u32 i = 0; i < LANGUAGE_CODE_COUNT; ++i)
    {
        if (codes._codes[i].Equals(code))
            return static_cast<i32>(i);
    }
    return -1;
}
} // namespace KMT

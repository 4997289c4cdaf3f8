// Static objects of the core library set up before main and released at exit.
#include "core/maths/library_statics.h"

namespace KMT
{
const STRING& GetSharedEmptyString()
{
    // Built on first use (at the latest by the initialiser below, before main); its destructor
    // is registered for exit at that moment, so it is released after every later static.
    static const STRING empty{};
    return empty;
}

namespace
{
[[maybe_unused]] const STRING& g_sharedEmptyStringAtStart = GetSharedEmptyString();
} // namespace
} // namespace KMT

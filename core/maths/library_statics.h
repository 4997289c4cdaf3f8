// Static objects of the core library set up before main and released at exit.
#pragma once

#include "core/string.h"

namespace KMT
{
// What name lookups answer when there is no name; many callers use it as their default text.
const STRING& GetSharedEmptyString();
} // namespace KMT

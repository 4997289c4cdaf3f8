// The Lua functions of the attribute containers' 71 script methods.
#pragma once

namespace KMT
{
// Binds them on class 38 and its descendants; runs before the states build their class tables.
void DeclareAttributeContainerScriptMethods();
} // namespace KMT

// The start-up registration of the general element types.
#pragma once

namespace KMT
{
// Registers every general element type built so far, in the catalogue's order; called once at
// start-up right after the kernel classes, before any graph is loaded. A second call does nothing.
void RegisterAllElementTypes();
// How many general types the call registers.
unsigned GetGeneralElementTypeCount();
} // namespace KMT

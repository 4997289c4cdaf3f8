// The animation layer's game-component type: GC_ANIMATION_SYSTEM.
#pragma once

namespace KMT
{
// Enters GC_ANIMATION_SYSTEM in the world's component-type table.
void RegisterAnimationSystemType();
} // namespace KMT

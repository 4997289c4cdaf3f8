// The start-up registration of the object model: the "GAME_OBJECT" script class and the 94 types
// game objects are made of.
#pragma once

namespace KMT
{
// Once, on the main thread, after the game-object group classes are registered and before any
// game object exists: builds the "GAME_OBJECT" class (held by the world) and registers the
// attribute, property, component and service types in their fixed order.
void RegisterObjectModelTypes();
} // namespace KMT

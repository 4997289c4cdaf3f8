// GAME_OBJECT_SET: the state of the objects made from a group's or a collection's templates.
// For now the three flags that saves carry; the objects and pending jobs join it with the set's
// instantiation.
#pragma once

#include "core/types.h"

namespace KMT
{
class GAME_OBJECT_SET
{
public:
    bool IsInstantiated() const { return _instantiated; }
    bool IsRegistered() const { return _registered; }
    bool IsActivated() const { return _activated; }
    void SetInstantiated(bool value) { _instantiated = value; }
    void SetRegistered(bool value) { _registered = value; }
    void SetActivated(bool value) { _activated = value; }

private:
    bool _instantiated = false;
    bool _registered = false;
    bool _activated = false;
};
} // namespace KMT

// SOUND_MANAGER_ABSTRACT and NULL_SOUND_MANAGER: the sound layer's manager. No sound engine is
// linked, so the only manager is the silent one.
#pragma once

#include "core/types.h"

namespace KMT
{
class SOUND_MANAGER_ABSTRACT;

// The one sound manager; its constructor sets it. The exit handler deletes the manager but
// leaves this pointer as it was.
extern SOUND_MANAGER_ABSTRACT* g_soundManager;

class SOUND_MANAGER_ABSTRACT
{
public:
    virtual ~SOUND_MANAGER_ABSTRACT() = default;
    // Stores the flag and hands it to the sound engine.
    void Suspend(bool suspend)
    {
        _suspended = suspend ? 1 : 0;
        SuspendEngine(suspend);
    }
    bool IsSuspended() const { return _suspended != 0; }
    // The main output's panning rule: a manager over the sound engine passes 0 and 1 on as the
    // engine's two rules and ignores other values; the silent manager ignores every value.
    virtual void SetPanningRule(i32 rule) { (void)rule; }

protected:
    // Sets the global and enters the manager as "SOUND_MANAGER_ABSTRACT".
    SOUND_MANAGER_ABSTRACT();
    virtual void SuspendEngine(bool suspend) = 0;

private:
    u8 _suspended = 0;
};

// Plays nothing.
class NULL_SOUND_MANAGER : public SOUND_MANAGER_ABSTRACT
{
protected:
    void SuspendEngine(bool) override {}
};
} // namespace KMT

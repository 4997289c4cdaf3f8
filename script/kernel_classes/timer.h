// The script class "TIMER" (class 1001): the timer interface (start, pause, resume, stop and an
// event hook) as virtual operations for derived classes; its own do nothing. Named KERNEL_TIMER
// in code: TIMER is the TIME clock's game timer.
#pragma once

#include "object_model/communicator.h"

namespace KMT
{
class KERNEL_TIMER : public COMMUNICATOR
{
public:
    static constexpr i32 CLASS_ID = 1001;

    KERNEL_TIMER(COM_INSTANCE* instance, COM_CLASS_DESCRIPTOR* cls);
    ~KERNEL_TIMER() override;

    // The declaration callback: natives 0/1/4 and the five methods bound to instances.
    static void Declare(COM_CLASS_DESCRIPTOR* descriptor);

    virtual bool Start(i32, i32) { return true; }
    virtual bool Pause() { return true; }
    virtual bool Resume() { return true; }
    virtual bool Stop() { return true; }
    virtual bool OnEvent() { return true; }
};

constexpr i32 KERNEL_TIMER_INSTANCE_SIZE = static_cast<i32>(sizeof(KERNEL_TIMER));
} // namespace KMT

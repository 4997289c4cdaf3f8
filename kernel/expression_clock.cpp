// The engine clock readers of the expression language.
#include "kernel/expression_clock.h"

#include "kernel/engine_time.h"

namespace KMT
{
double ExpressionClockTime()
{
    const TIME* time = TIME::Get();
    return time ? time->GetScaledTotal() * 0.001 : 0.0;
}

double ExpressionClockDelta()
{
    const TIME* time = TIME::Get();
    if (time == nullptr)
        return 0.0;
    // The factor is taken in single precision, then widened.
    const float factor = time->GetSpeed() * time->GetTimeScale();
    return time->GetStep() * static_cast<double>(factor) * 0.001;
}
} // namespace KMT

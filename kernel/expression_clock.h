// The engine clock as the expression language's "time" and "delta" read it.
#pragma once

namespace KMT
{
// Scaled total and step of TIME in seconds (0 without a clock); start-up installs them as the
// core library's clock hooks.
double ExpressionClockTime();
double ExpressionClockDelta();
} // namespace KMT

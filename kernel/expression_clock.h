// Connects the expression language's "time" and "delta" to the engine clock.
#pragma once

namespace KMT
{
// Installs the clock readers once TIME exists; until then the expressions read 0.
void InstallExpressionClock();
// The readers themselves: scaled total and step of TIME in seconds (0 without a clock).
double ExpressionClockTime();
double ExpressionClockDelta();
} // namespace KMT

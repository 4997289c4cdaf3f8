// The expression language reads the engine clock once its readers are the core hooks.
#include "kernel/expression_clock.h"

#include "kernel/engine_time.h"
#include "core/core_hooks.h"
#include "core/maths/expression.h"

#include <gtest/gtest.h>

namespace KMT
{
namespace
{
TEST(ExpressionClock, TimeAndDeltaFollowTheClock)
{
    const CORE_HOOKS saved = GetCoreHooks();
    CORE_HOOKS hooks;
    hooks._expressionTime = ExpressionClockTime;
    hooks._expressionDelta = ExpressionClockDelta;
    SetCoreHooks(hooks);
    EXPRESSION_EVALUATOR evaluator;
    EXPRESSION_NODE* time = evaluator.Compile("time");
    EXPRESSION_NODE* delta = evaluator.Compile("delta * 1000");
    EXPECT_EQ(time->Evaluate(), ExpressionClockTime());
    const TIME* clock = TIME::Get();
    const double expected =
        clock ? clock->GetStep() * static_cast<double>(clock->GetSpeed() * clock->GetTimeScale()) : 0.0;
    EXPECT_NEAR(delta->Evaluate(), expected, 1e-9);
    delete time;
    delete delta;
    SetCoreHooks(saved);
}
} // namespace
} // namespace KMT

// The expression language reads the engine clock once the kernel installs its readers.
#include "kernel/expression_clock.h"

#include "kernel/engine_time.h"
#include "core/maths/expression.h"

#include <gtest/gtest.h>

namespace KMT
{
namespace
{
TEST(ExpressionClock, TimeAndDeltaFollowTheClock)
{
    InstallExpressionClock();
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
    SetExpressionClock(nullptr, nullptr);
}
} // namespace
} // namespace KMT

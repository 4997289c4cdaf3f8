// Expression evaluation of parameter formulas against plain scalar C++ functions computing the
// same formulas; the ratio of the two is the cost of the tree walk.
#include "core/maths/expression.h"

#include <benchmark/benchmark.h>

#include <cmath>

using namespace KMT;

namespace
{
const char* const SIMPLE_TEXT = "0.5 + 0.5 * sin(value * 2)";
const char* const LONG_TEXT = "lerp(0.2, 0.8, clamp(value * 0.5)) + noise2(value) * 0.1 - pow(value, 2) / 8";

float g_value = 0.0f;

double SimplePlain(float value)
{
    return 0.5 + 0.5 * EXPRESSION_BUILTINS::Sin(static_cast<double>(value) * 2.0);
}

double LongPlain(float value)
{
    const double v = value;
    return EXPRESSION_BUILTINS::Lerp(0.2, 0.8, EXPRESSION_BUILTINS::Clamp(v * 0.5)) +
           EXPRESSION_BUILTINS::Noise2(v) * 0.1 - std::pow(v, 2.0) / 8.0;
}

EXPRESSION_NODE* CompileWithValue(const char* text)
{
    EXPRESSION_EVALUATOR evaluator;
    evaluator._variables.PushBack(EXPRESSION_VARIABLE_ENTRY{"value", &g_value});
    return evaluator.Compile(text);
}

void RunTree(benchmark::State& state, const char* text)
{
    EXPRESSION_NODE* node = CompileWithValue(text);
    g_value = 0.0f;
    for (auto _ : state)
    {
        g_value += 0.001f;
        benchmark::DoNotOptimize(node->Evaluate());
    }
    delete node;
}

void RunPlain(benchmark::State& state, double (*function)(float))
{
    float value = 0.0f;
    for (auto _ : state)
    {
        value += 0.001f;
        benchmark::DoNotOptimize(value);
        benchmark::DoNotOptimize(function(value));
    }
}

void BM_ExpressionSimple(benchmark::State& state)
{
    RunTree(state, SIMPLE_TEXT);
}
void BM_PlainSimple(benchmark::State& state)
{
    RunPlain(state, SimplePlain);
}
void BM_ExpressionLong(benchmark::State& state)
{
    RunTree(state, LONG_TEXT);
}
void BM_PlainLong(benchmark::State& state)
{
    RunPlain(state, LongPlain);
}
// The plain formula with the C library's double sine, as a compiler would write it by hand.
void BM_PlainSimpleLibm(benchmark::State& state)
{
    double value = 0.0;
    for (auto _ : state)
    {
        value += 0.001;
        benchmark::DoNotOptimize(value);
        benchmark::DoNotOptimize(0.5 + 0.5 * std::sin(value * 2.0));
    }
}
void BM_CompileLong(benchmark::State& state)
{
    for (auto _ : state)
    {
        EXPRESSION_NODE* node = CompileWithValue(LONG_TEXT);
        benchmark::DoNotOptimize(node);
        delete node;
    }
}
} // namespace

BENCHMARK(BM_ExpressionSimple);
BENCHMARK(BM_PlainSimple);
BENCHMARK(BM_PlainSimpleLibm);
BENCHMARK(BM_ExpressionLong);
BENCHMARK(BM_PlainLong);
BENCHMARK(BM_CompileLong);
BENCHMARK_MAIN();

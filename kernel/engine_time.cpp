// TIME, TIMER and the small text helpers.
#include "kernel/engine_time.h"

#include "core/manager_registry.h"
#include "core/mem.h"
#include "kernel/task_manager.h"
#include "platform/process/executable_path.h"
#include "platform/time/clock.h"

#include <cfloat>
#include <cstdio>

namespace KMT
{
TIME* TIME::s_instance = nullptr;

// ---------------------------------------------------------------------------------------
// TIME

TIME* TIME::Create()
{
    if (s_instance == nullptr)
        s_instance = new TIME();
    RegisterManager("TIME", s_instance);
    return s_instance;
}

void* TIME::operator new(std::size_t size)
{
    return MEM::Allocate(static_cast<u32>(size));
}
void TIME::operator delete(void* pointer)
{
    MEM::Free(pointer);
}

TIME::TIME() : _task(this, &TIME::UpdateCallback)
{
    _task._phase = FP_TIME;
    _counterFrequency = ReadCounterFrequency();
    _startCounter = ReadPerformanceCounter();
    Start();
}

TIME::~TIME()
{
    if (s_instance == this)
        s_instance = nullptr;
    if (_task._registered)
    {
        TASK_MANAGER::Get()->RemoveTask(&_task);
        _task._registered = 0;
    }
}

void* TIME::UpdateCallback(void* owner, void*, void*, void*)
{
    static_cast<TIME*>(owner)->Update();
    return nullptr;
}

void TIME::Start()
{
    if (_started)
        return;
    _started = 1;
    _nextFramesMark = static_cast<float>(GetElapsedMilliseconds() + 1000.0);
    if (!_task._registered)
    {
        TASK_MANAGER::Get()->AddTask(&_task);
        _task._registered = 1;
    }
}

double TIME::GetElapsedMilliseconds() const
{
    const i64 ticks = ReadPerformanceCounter() - _startCounter;
    return static_cast<double>(ticks) * 1000.0 / static_cast<double>(_counterFrequency);
}

double TIME::GetElapsedMillisecondsUnsigned() const
{
    const u64 ticks = static_cast<u64>(ReadPerformanceCounter()) - static_cast<u64>(_startCounter);
    return static_cast<double>(ticks) * 1000.0 / static_cast<double>(_counterFrequency);
}

void TIME::Update()
{
    if (_pendingTimeScale >= 0.0f)
    {
        _timeScale = _pendingTimeScale;
        _pendingTimeScale = -1.0f;
    }
    if (!_running)
    {
        _step = 0.0;
        _gameTimer._stepMilliseconds = 0.0f;
        _gameTimer._stepSeconds = 0.0f;
        return;
    }
    if (_frameCap && _targetStep > 0.0f)
    {
        const double remaining = _targetStep - _step;
        if (remaining > 0.0)
        {
            const i32 sleep = static_cast<i32>(remaining + 0.5);
            if (sleep != 0)
                SleepMilliseconds(static_cast<u32>(sleep));
        }
    }
    Advance();
    _gameTimer.Update(*this);

    ++_framesCounted;
    if (static_cast<float>(GetElapsedMilliseconds()) > _nextFramesMark)
    {
        _framesPerSecond = static_cast<float>(_framesCounted);
        _framesCounted = 0;
        _nextFramesMark += 1000.0f;
    }

    const float product = _speed * _timeScale;
    _inverseFactor = product >= 0.0f ? 1.0f / product : FLT_MAX;
}

double TIME::Advance()
{
    _previousStep = _step;
    const double rememberedTotal = _total;
    const double now = GetElapsedMilliseconds();
    const float factor = _speed * _timeScale;
    _rawStep = _hasPreviousCall ? now - _previousCallTime : 0.0;
    _previousCallTime = now;
    _hasPreviousCall = 1;

    const bool fixedStep = _targetStep == 0.0f || (_targetStep > 0.0f && !_frameCap);
    const double h = fixedStep ? static_cast<double>(_targetStep) : _rawStep;
    _total += h;
    _scaledTotal += h * factor;
    _extraScaledTotal += h * factor * _extraFactor;

    double step = _total - rememberedTotal;
    if (step < 0.0)
        step = 0.0;
    else if (step > MAX_STEP)
        step = MAX_STEP;
    _step = step;
    if (_step > 0.0)
    {
        _previousFactor = _rememberedFactor;
        _rememberedFactor = factor;
    }
    return _step;
}

// ---------------------------------------------------------------------------------------
// TIMER

void TIMER::Update(const TIME& time)
{
    if (_paused)
        return;
    const double now = time.GetScaledTotal() - _offset;
    double step = 0.0;
    if (_lastReading != 0.0)
    {
        step = now - _lastReading;
        if (step < 0.0)
            step = 0.0;
    }
    _stepMilliseconds = static_cast<float>(step);
    _stepSeconds = static_cast<float>(step * 0.001);
    _lastReading = now;
    if (_stepSeconds > 0.1f)
    {
        _stepSeconds = 0.1f;
        _stepMilliseconds = 100.0f;
    }
}

// ---------------------------------------------------------------------------------------
// Text helpers

void FormatSigned(STRING& out, i32 value)
{
    char buffer[16];
    std::snprintf(buffer, sizeof(buffer), "%d", value);
    out = buffer;
}

void FormatUnsigned(STRING& out, u32 value)
{
    char buffer[16];
    std::snprintf(buffer, sizeof(buffer), "%u", value);
    out = buffer;
}

void FormatFloat(STRING& out, float value)
{
    out = STRING::FromFloat(value);
}

void GetExecutablePath(STRING& out)
{
    char path[4096];
    GetExecutablePath(path, sizeof(path));
    out = path;
}
} // namespace KMT

// TIME: the engine clock, advanced once per frame in FP_TIME; TIMER, a clock of its own that
// follows the scaled time; small value-to-text helpers. The calendar is in date_time.h.
#pragma once

#include "core/string.h"
#include "core/types.h"
#include "kernel/date_time.h"
#include "kernel/task.h"

#include <cstddef>

namespace KMT
{
class TIME;

// Follows the scaled total with its own pause and offset; its step never exceeds 100 ms.
struct TIMER
{
    u8 _paused = 0;
    double _lastReading = 0.0;
    double _offset = 0.0;
    float _stepMilliseconds = 0.0f;
    float _stepSeconds = 0.0f;

    void Update(const TIME& time);
};

class TIME
{
public:
    static constexpr double MAX_STEP = 100.0;

    // Creates the clock when there is none; enters it in the named-manager registry.
    static TIME* Create();
    static TIME* Get() { return s_instance; }

    TIME();
    TIME(const TIME&) = delete;
    TIME& operator=(const TIME&) = delete;
    virtual ~TIME();

    static void* operator new(std::size_t size);
    static void operator delete(void* pointer);

    // Once: registers the frame task in FP_TIME.
    void Start();
    // The frame task's body.
    void Update();
    // Measures the frame and moves the totals; returns the clamped step.
    double Advance();

    double GetElapsedMilliseconds() const;
    // The counter difference taken as unsigned: a negative one reads as a huge value.
    double GetElapsedMillisecondsUnsigned() const;

    double GetStep() const { return _step; }
    double GetRawStep() const { return _rawStep; }
    double GetPreviousStep() const { return _previousStep; }
    double GetTotal() const { return _total; }
    double GetScaledTotal() const { return _scaledTotal; }
    double GetExtraScaledTotal() const { return _extraScaledTotal; }
    float GetFramesPerSecond() const { return _framesPerSecond; }
    float GetTimeScale() const { return _timeScale; }
    float GetSpeed() const { return _speed; }
    float GetInverseFactor() const { return _inverseFactor; }
    float GetPreviousFactor() const { return _previousFactor; }
    float GetTargetStep() const { return _targetStep; }
    bool IsRunning() const { return _running != 0; }
    TIMER& GetGameTimer() { return _gameTimer; }
    const CALLBACK_TASK& GetTask() const { return _task; }

    // Taken at the next update.
    void SetTimeScale(float scale) { _pendingTimeScale = scale; }
    // Taken at once (scripts); a scale pending for the next update is left as it is.
    void SetTimeScaleNow(float scale)
    {
        if (_timeScale != scale)
            _timeScale = scale;
    }
    void SetSpeed(float speed) { _speed = speed; }
    void SetExtraFactor(float factor) { _extraFactor = factor; }
    void SetRunning(bool running) { _running = running ? 1 : 0; }
    // 0 freezes time; above 0 it is a fixed step, or with the frame cap the frame time to sleep up to.
    void SetTargetStep(float milliseconds) { _targetStep = milliseconds; }
    void SetFrameCap(bool on) { _frameCap = on ? 1 : 0; }

private:
    friend struct TIME_TEST_ACCESS;

    static void* UpdateCallback(void* owner, void*, void*, void*);

    u8 _started = 0;
    CALLBACK_TASK _task;
    u8 _running = 1;
    u8 _frameCap = 0;
    TIMER _gameTimer;
    float _nextFramesMark = 0.0f;
    u32 _framesCounted = 0;
    float _framesPerSecond = 0.0f;
    double _total = 0.0;
    double _scaledTotal = 0.0;
    double _previousStep = 0.0;
    double _step = 0.0;
    double _rawStep = 0.0;
    float _extraFactor = 1.0f;
    double _extraScaledTotal = 0.0;
    float _previousFactor = 1.0f;
    float _timeScale = 1.0f;
    float _inverseFactor = 1.0f;
    float _speed = 1.0f;
    float _pendingTimeScale = -1.0f;
    i64 _startCounter = 0;
    i64 _counterFrequency = 1;
    float _targetStep = -1.0f;
    // Kept per clock; there is only one.
    double _previousCallTime = 0.0;
    u8 _hasPreviousCall = 0;
    float _rememberedFactor = 1.0f;

    static TIME* s_instance;
};

// Value-to-text helpers.
void FormatSigned(STRING& out, i32 value);
void FormatUnsigned(STRING& out, u32 value);
void FormatFloat(STRING& out, float value);
// The running executable's full path; empty when it is not known.
void GetExecutablePath(STRING& out);
} // namespace KMT

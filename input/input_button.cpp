// INPUT_BUTTON: thresholds, auto-repeat and the per-frame update.
#include "input/input_button.h"

#include "input/input_task.h"

#include "kernel/engine_time.h"
#include "kernel/frame_phases.h"

#include <cmath>

namespace KMT
{
INPUT_BUTTON::INPUT_BUTTON() : _changeListener(this, ValueChanged)
{
    _watcher.SetContext("Game");
    Start();
}

INPUT_BUTTON::~INPUT_BUTTON()
{
    Stop();
}

void* INPUT_BUTTON::UpdateCallback(void* owner, void*, void*, void*)
{
    const TIME* time = TIME::Get();
    float gameStep = 0.0f;
    float realStep = 0.0f;
    if (time != nullptr)
    {
        gameStep = static_cast<float>(time->GetStep() * time->GetSpeed() * time->GetTimeScale() * 0.001);
        realStep = static_cast<float>(time->GetRawStep() * 0.001);
    }
    static_cast<INPUT_BUTTON*>(owner)->Update(gameStep, realStep);
    return nullptr;
}

void INPUT_BUTTON::ValueChanged(void* owner, LISTENER_ARG, LISTENER_ARG newValue, LISTENER_ARG)
{
    static_cast<INPUT_BUTTON*>(owner)->OnValueChanged(FloatFromListenerArg(newValue));
}

void INPUT_BUTTON::Start()
{
    Stop();
    _watcher.Bind();
    _task = new CALLBACK_TASK(this, UpdateCallback);
    AddInputTask(_task, FP_PRE_INPUT);
}

void INPUT_BUTTON::Stop()
{
    if (_task == nullptr)
        return;
    RemoveInputTask(_task);
    delete _task;
    _task = nullptr;
    _watcher.GetChangeList().RemoveListener(&_changeListener);
}

bool INPUT_BUTTON::IsPressed()
{
    if (_task == nullptr)
        Start();
    return _pressed;
}

bool INPUT_BUTTON::WasPressed()
{
    if (_task == nullptr)
        Start();
    return _pressesThisFrame > 0;
}

void INPUT_BUTTON::Press()
{
    ++_pressesThisFrame;
    _pressed = true;
    _pressList.NotifyEach0();
}

void INPUT_BUTTON::Release()
{
    ++_releasesThisFrame;
    _pressed = false;
    _releaseList.NotifyEach0();
}

void INPUT_BUTTON::OnValueChanged(float value)
{
    if (value == _lastValue)
    {
        _lastValue = value;
        return;
    }
    if (_task == nullptr)
        Start();
    const float magnitude = std::fabs(value);
    if (_pressed && magnitude <= _releaseThreshold)
        Release();
    if (!_pressed && magnitude >= _pressThreshold)
    {
        Press();
        _currentRepeatDelay = _firstRepeatDelay;
        _lastValue = value;
        _heldTime = 0.0f;
        return;
    }
    _lastValue = value;
}

void INPUT_BUTTON::Update(float gameStepSeconds, float realStepSeconds)
{
    _pressesThisFrame = 0;
    _releasesThisFrame = 0;
    if (_pressed)
    {
        const float dt = _realTime ? std::fmin(MAX_REAL_STEP, realStepSeconds) : gameStepSeconds;
        _heldTime += dt;
        if (_autoRepeat && _heldTime > _currentRepeatDelay)
        {
            // One repeat at most per frame; the excess carries over.
            _pressed = false;
            _releasesThisFrame = 1;
            _releaseList.NotifyEach0();
            Press();
            _heldTime -= _currentRepeatDelay;
            _currentRepeatDelay *= REPEAT_DELAY_FACTOR;
            if (_currentRepeatDelay < _minRepeatDelay)
                _currentRepeatDelay = _minRepeatDelay;
        }
    }
    OnValueChanged(_watcher.ReadValue());
}
} // namespace KMT

// SHADER_ANIMATOR: one named float shader parameter driven over time (blends, curves) by its own
// frame task; SHADER_ANIMATOR_SET creates them by name, relays their notifications and saves them.
#pragma once

#include "core/array.h"
#include "core/listener_list.h"
#include "core/maths/curve.h"
#include "core/string.h"
#include "core/types.h"
#include "kernel/task.h"

namespace KMT
{
class PROPERTY_NODE;

// Listener slot 2 notifications of parameter values.
// The named parameter now has this value; a listener that applies it sets *taken non-zero.
void NotifyValueSet(LISTENER_LIST& list, const STRING& name, float value, u8* taken);
// Asks for the named parameter's value; a listener that knows it writes *value.
void NotifyValueQuery(LISTENER_LIST& list, const STRING& name, float* value, void* result);

// Arguments of the two notifications as a listener receives them in slot 2.
struct SHADER_VALUE_NOTIFICATION
{
    static const STRING& Name(LISTENER_ARG a1) { return *reinterpret_cast<const STRING*>(a1); }
    static float Value(LISTENER_ARG a2);
    static u8* Taken(LISTENER_ARG a3) { return reinterpret_cast<u8*>(a3); }
    static float* QueriedValue(LISTENER_ARG a2) { return reinterpret_cast<float*>(a2); }
};

struct SHADER_ANIMATOR_CURVE
{
    float _currentTime = 0.0f;
    CURVE _curve;
};

class SHADER_ANIMATOR
{
public:
    static constexpr float NO_USER_DELTA = 3.4028235e38f;

    SHADER_ANIMATOR(float value, u8 autoUpdate);
    SHADER_ANIMATOR(const SHADER_ANIMATOR&) = delete;
    SHADER_ANIMATOR& operator=(const SHADER_ANIMATOR&) = delete;
    ~SHADER_ANIMATOR();

    // Registers or removes the update task in FP_UPDATE_SHADERS_CONTROLLER.
    void SetAutoUpdate(u8 on);
    // One frame step.
    void Update();
    // Copies the curve and plays it from start, blending over blend seconds; returns Value.
    float PlayCurve(const CURVE& source, float start, float blend);
    void ReleaseCurve();
    void Save(const PROPERTY_NODE& node) const;
    // True when every entry was found.
    bool Restore(const PROPERTY_NODE& node);

    const STRING& GetName() const { return _name; }
    void SetName(const STRING& name) { _name = name; }
    LISTENER_LIST& GetValueList() { return _valueList; }
    LISTENER_LIST& GetQueryList() { return _queryList; }
    const CALLBACK_TASK& GetTask() const { return _task; }
    const SHADER_ANIMATOR_CURVE* GetCurve() const { return _curve; }

private:
    static void ForwardQuery(void* owner, LISTENER_ARG a1, LISTENER_ARG a2, LISTENER_ARG a3);
    static void ForwardValue(void* owner, LISTENER_ARG a1, LISTENER_ARG a2, LISTENER_ARG a3);
    static void* UpdateCallback(void* owner, void*, void*, void*);
    void RemoveTask();

    CALLBACK_LISTENER _queryListener;
    LISTENER_LIST _queryList;
    CALLBACK_LISTENER _valueListener;
    LISTENER_LIST _valueList;
    STRING _name;

public:
    u8 _syncPending = 1;
    u8 _autoUpdate = 0;
    u8 _syncOnlyIfChange = 1;
    u8 _excludeTimeScale = 1;
    float _value = 0.0f;
    float _userDeltaTime = NO_USER_DELTA;

private:
    CALLBACK_TASK _task;

public:
    float _valueInput = 0.0f;
    float _valueTarget = 0.0f;
    float _blendTotalDuration = 0.0f;
    float _blendRemainingTime = 0.0f;

private:
    SHADER_ANIMATOR_CURVE* _curve = nullptr;
};

class SHADER_ANIMATOR_SET
{
public:
    SHADER_ANIMATOR_SET();
    SHADER_ANIMATOR_SET(const SHADER_ANIMATOR_SET&) = delete;
    SHADER_ANIMATOR_SET& operator=(const SHADER_ANIMATOR_SET&) = delete;
    ~SHADER_ANIMATOR_SET();

    SHADER_ANIMATOR* Find(const STRING& name) const;
    SHADER_ANIMATOR* FindOrCreate(const STRING& name);
    void Clear();
    void Save(const PROPERTY_NODE& node) const;
    bool Restore(const PROPERTY_NODE& node);

    // The outside objects join these lists themselves.
    LISTENER_LIST& GetValueList() { return _valueList; }
    LISTENER_LIST& GetQueryList() { return _queryList; }
    u32 GetCount() const { return _animators.GetCount(); }
    SHADER_ANIMATOR* GetAnimator(u32 index) const { return _animators[index]; }

private:
    static void ForwardQuery(void* owner, LISTENER_ARG a1, LISTENER_ARG a2, LISTENER_ARG a3);
    static void ForwardValue(void* owner, LISTENER_ARG a1, LISTENER_ARG a2, LISTENER_ARG a3);

    CALLBACK_LISTENER _queryListener;
    LISTENER_LIST _queryList;
    CALLBACK_LISTENER _valueListener;
    LISTENER_LIST _valueList;
    ARRAY<SHADER_ANIMATOR*> _animators;
};
} // namespace KMT

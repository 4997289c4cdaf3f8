// Shader animators: per-frame blending and curve playback of shader parameters, the set that
// creates and relays them, and their "ShaderAnimators" saved form.
#include "kernel/shader_animators.h"

#include "kernel/engine_time.h"
#include "kernel/frame_phases.h"
#include "kernel/io/property_tree.h"
#include "kernel/task_manager.h"
#include "core/maths/curve_keys.h"
#include "core/mem.h"

#include <bit>
#include <cstring>
#include <new>

namespace KMT
{
namespace
{
void AddBool(const PROPERTY_NODE& node, const char* name, u8 value)
{
    u8* record = node.GetTree()->AddChild(PK_BOOL, name, 12, node.GetRecord());
    // The whole payload word, so no stale block bytes go into a save.
    if (record != nullptr)
        PROPERTY_TREE::StoreU32(record + 8, value != 0 ? 1u : 0u);
}

// Bool and float entries are read without a kind check: every record has its 4-byte payload.
bool ReadBool(const PROPERTY_NODE& node, const char* name, u8& out)
{
    const u8* record = node.GetTree()->FindChild(name, node.GetRecord());
    if (record == nullptr)
        return false;
    out = record[8] != 0 ? 1 : 0;
    return true;
}

bool ReadFloat(const PROPERTY_NODE& node, const char* name, float& out)
{
    const u8* record = node.GetTree()->FindChild(name, node.GetRecord());
    if (record == nullptr)
        return false;
    std::memcpy(&out, record + 8, 4);
    return true;
}

// A string entry; one of another kind counts as missing, since its payload is no length.
bool ReadString(const PROPERTY_NODE& node, const char* name, STRING& out)
{
    const u8* record = node.GetTree()->FindChild(name, node.GetRecord());
    if (record == nullptr || PROPERTY_TREE::GetKind(record) != PK_STRING)
        return false;
    const u32 length = PROPERTY_TREE::LoadU32(record + 8);
    if (length >= PROPERTY_TREE::BLOCK_SIZE)
        return false;
    out.Assign(reinterpret_cast<const char*>(record + 12), static_cast<i32>(length));
    return true;
}

void ForwardToList(LISTENER_LIST& list, LISTENER_ARG a1, LISTENER_ARG a2, LISTENER_ARG a3)
{
    list.ForEachListener([&](LISTENER* listener) { listener->Notify2(a1, a2, a3); });
}
} // namespace

void NotifyValueSet(LISTENER_LIST& list, const STRING& name, float value, u8* taken)
{
    ForwardToList(list, reinterpret_cast<LISTENER_ARG>(&name), std::bit_cast<u32>(value),
                  reinterpret_cast<LISTENER_ARG>(taken));
}

void NotifyValueQuery(LISTENER_LIST& list, const STRING& name, float* value, void* result)
{
    ForwardToList(list, reinterpret_cast<LISTENER_ARG>(&name), reinterpret_cast<LISTENER_ARG>(value),
                  reinterpret_cast<LISTENER_ARG>(result));
}

float SHADER_VALUE_NOTIFICATION::Value(LISTENER_ARG a2)
{
    return std::bit_cast<float>(static_cast<u32>(a2));
}

// ---------------------------------------------------------------------------------------------
// SHADER_ANIMATOR

SHADER_ANIMATOR::SHADER_ANIMATOR(float value, u8 autoUpdate)
    : _queryListener(this, ForwardQuery), _valueListener(this, ForwardValue), _value(value),
      _valueInput(value), _valueTarget(value)
{
    _task._phase = FP_UPDATE_SHADERS_CONTROLLER;
    SetAutoUpdate(autoUpdate);
}

SHADER_ANIMATOR::~SHADER_ANIMATOR()
{
    if (_autoUpdate)
    {
        RemoveTask();
        _autoUpdate = 0;
    }
    ReleaseCurve();
}

void SHADER_ANIMATOR::ForwardQuery(void* owner, LISTENER_ARG a1, LISTENER_ARG a2, LISTENER_ARG a3)
{
    ForwardToList(static_cast<SHADER_ANIMATOR*>(owner)->_queryList, a1, a2, a3);
}

void SHADER_ANIMATOR::ForwardValue(void* owner, LISTENER_ARG a1, LISTENER_ARG a2, LISTENER_ARG a3)
{
    ForwardToList(static_cast<SHADER_ANIMATOR*>(owner)->_valueList, a1, a2, a3);
}

void* SHADER_ANIMATOR::UpdateCallback(void* owner, void*, void*, void*)
{
    static_cast<SHADER_ANIMATOR*>(owner)->Update();
    return nullptr;
}

void SHADER_ANIMATOR::RemoveTask()
{
    if (_task._registered)
    {
        TASK_MANAGER::Get()->RemoveTask(&_task);
        _task._registered = 0;
    }
}

void SHADER_ANIMATOR::SetAutoUpdate(u8 on)
{
    on = on != 0 ? 1 : 0;
    if (on == _autoUpdate)
        return;
    if (_autoUpdate)
        RemoveTask();
    _autoUpdate = on;
    if (on)
    {
        _task._callback._owner = this;
        _task._callback._function = UpdateCallback;
        if (!_task._registered)
        {
            TASK_MANAGER::Get()->AddTask(&_task);
            _task._registered = 1;
        }
    }
}

void SHADER_ANIMATOR::Update()
{
    float dt = 0.0f;
    if (_userDeltaTime != NO_USER_DELTA)
    {
        dt = _userDeltaTime;
        _userDeltaTime = NO_USER_DELTA;
    }
    else if (const TIME* time = TIME::Get())
    {
        if (_excludeTimeScale)
            dt = static_cast<float>(time->GetStep()) * 0.001f;
        else
            dt = static_cast<float>(static_cast<double>(time->GetSpeed() * time->GetTimeScale()) *
                                    time->GetStep()) *
                 0.001f;
    }
    const float previous = _value;
    if (_curve)
    {
        _curve->_currentTime += dt;
        _valueTarget = _curve->_curve.Evaluate(_curve->_currentTime, 0.0f);
    }
    if (_blendRemainingTime > 0.0f)
    {
        const float remaining = _blendRemainingTime - dt;
        _blendRemainingTime = remaining > 0.0f ? remaining : 0.0f;
        _value =
            (1.0f - _blendRemainingTime / _blendTotalDuration) * (_valueTarget - _valueInput) + _valueInput;
    }
    else
    {
        _value = _valueTarget;
    }
    // A NaN never equals itself, so it counts as changed.
    const bool changed = !(_value == previous);
    if (_syncOnlyIfChange && !changed && !_syncPending)
        return;
    u8 taken = 0;
    NotifyValueSet(_valueList, _name, _value, &taken);
    _syncPending = taken == 0 ? 1 : 0;
}

float SHADER_ANIMATOR::PlayCurve(const CURVE& source, float start, float blend)
{
    if (_curve == nullptr)
        _curve = new SHADER_ANIMATOR_CURVE();
    if (&_curve->_curve != &source)
    {
        _curve->_curve._name = source._name;
        _curve->_curve._startTime = source._startTime;
        _curve->_curve._endTime = source._endTime;
        _curve->_curve._keys.Clear();
        Append24(_curve->_curve._keys, source._keys);
    }
    _curve->_currentTime = start;
    _valueInput = _value;
    _blendTotalDuration = blend;
    _blendRemainingTime = blend;
    return _value;
}

void SHADER_ANIMATOR::ReleaseCurve()
{
    delete _curve;
    _curve = nullptr;
}

void SHADER_ANIMATOR::Save(const PROPERTY_NODE& node) const
{
    AddBool(node, "AutoUpdate", _autoUpdate);
    AddBool(node, "SyncOnlyIfChange", _syncOnlyIfChange);
    AddBool(node, "ExcludeTimeScale", _excludeTimeScale);
    node.AddFloat("Value", _value);
    node.AddFloat("UserDeltaTime", _userDeltaTime);
    node.AddFloat("ValueInput", _valueInput);
    node.AddFloat("ValueTarget", _valueTarget);
    node.AddFloat("BlendTotalDuration", _blendTotalDuration);
    node.AddFloat("BlendRemainingTime", _blendRemainingTime);
    if (_curve)
    {
        const PROPERTY_NODE curveNode = node.AddObject("Curve");
        node.AddFloat("CurrentTime", _curve->_currentTime);
        if (curveNode.IsValid())
            _curve->_curve.SaveState(curveNode);
    }
}

bool SHADER_ANIMATOR::Restore(const PROPERTY_NODE& node)
{
    _syncPending = 1;
    if (!node.IsValid())
        return false;
    bool ok = true;
    u8 autoUpdate = _autoUpdate;
    if (ReadBool(node, "AutoUpdate", autoUpdate))
        SetAutoUpdate(autoUpdate);
    else
        ok = false;
    ok &= ReadBool(node, "SyncOnlyIfChange", _syncOnlyIfChange);
    ok &= ReadBool(node, "ExcludeTimeScale", _excludeTimeScale);
    ok &= ReadFloat(node, "Value", _value);
    ok &= ReadFloat(node, "UserDeltaTime", _userDeltaTime);
    ok &= ReadFloat(node, "ValueInput", _valueInput);
    ok &= ReadFloat(node, "ValueTarget", _valueTarget);
    ok &= ReadFloat(node, "BlendTotalDuration", _blendTotalDuration);
    ok &= ReadFloat(node, "BlendRemainingTime", _blendRemainingTime);
    const PROPERTY_NODE curveNode = node.FindObject("Curve");
    if (!curveNode.IsValid())
        return ok;
    ReleaseCurve();
    _curve = new SHADER_ANIMATOR_CURVE();
    ok &= ReadFloat(node, "CurrentTime", _curve->_currentTime);
    if (ok)
        _curve->_curve.LoadState(curveNode);
    return ok;
}

// ---------------------------------------------------------------------------------------------
// SHADER_ANIMATOR_SET

SHADER_ANIMATOR_SET::SHADER_ANIMATOR_SET()
    : _queryListener(this, ForwardQuery), _valueListener(this, ForwardValue)
{
}

SHADER_ANIMATOR_SET::~SHADER_ANIMATOR_SET()
{
    Clear();
    _animators.Destroy();
}

void SHADER_ANIMATOR_SET::ForwardQuery(void* owner, LISTENER_ARG a1, LISTENER_ARG a2, LISTENER_ARG a3)
{
    ForwardToList(static_cast<SHADER_ANIMATOR_SET*>(owner)->_queryList, a1, a2, a3);
}

void SHADER_ANIMATOR_SET::ForwardValue(void* owner, LISTENER_ARG a1, LISTENER_ARG a2, LISTENER_ARG a3)
{
    ForwardToList(static_cast<SHADER_ANIMATOR_SET*>(owner)->_valueList, a1, a2, a3);
}

SHADER_ANIMATOR* SHADER_ANIMATOR_SET::Find(const STRING& name) const
{
    const i32 length = name.GetLength();
    for (SHADER_ANIMATOR* animator : _animators)
    {
        const STRING& own = animator->GetName();
        if (own.GetLength() == length &&
            std::memcmp(own.GetData(), name.GetData(), static_cast<size_t>(length)) == 0)
            return animator;
    }
    return nullptr;
}

SHADER_ANIMATOR* SHADER_ANIMATOR_SET::FindOrCreate(const STRING& name)
{
    if (SHADER_ANIMATOR* found = Find(name))
        return found;
    float value = 0.0f;
    u32 result = 0;
    NotifyValueQuery(_queryList, name, &value, &result);
    // The task is registered last, once the animator is wired: from then on the frame thread
    // may run its update.
    SHADER_ANIMATOR* animator = new SHADER_ANIMATOR(value, 0);
    _animators.PushBack(animator);
    animator->SetName(name);
    animator->GetQueryList().AddListener(&_queryListener);
    animator->GetValueList().AddListener(&_valueListener);
    animator->SetAutoUpdate(1);
    return animator;
}

void SHADER_ANIMATOR_SET::Clear()
{
    for (SHADER_ANIMATOR* animator : _animators)
        delete animator;
    _animators.Clear();
}

void SHADER_ANIMATOR_SET::Save(const PROPERTY_NODE& node) const
{
    const PROPERTY_NODE array = node.AddArray("ShaderAnimators");
    if (!array.IsValid())
        return;
    for (const SHADER_ANIMATOR* animator : _animators)
    {
        const PROPERTY_NODE element = array.AddArrayObject();
        if (!element.IsValid())
            return;
        element.GetTree()->SetString("Name", animator->GetName().GetData(), element.GetRecord());
        animator->Save(element);
    }
}

bool SHADER_ANIMATOR_SET::Restore(const PROPERTY_NODE& node)
{
    Clear();
    const PROPERTY_NODE array = node.Find("ShaderAnimators");
    if (!array.IsValid())
        return false;
    bool ok = true;
    for (PROPERTY_NODE element = array.FirstChild(); element.IsValid(); element = element.NextSibling())
    {
        STRING name;
        ok &= ReadString(element, "Name", name);
        if (!ok)
            break;
        ok &= FindOrCreate(name)->Restore(element);
    }
    return ok;
}
} // namespace KMT

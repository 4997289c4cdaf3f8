// The component both life-cycle benchmarks step: each hook counts, and instance data comes and
// goes as the steps ask.
#pragma once

#include "game_objects/game_component.h"

namespace KMT
{
// Four priorities out of order, so that the buckets sort them.
constexpr i32 BENCH_PRIORITIES[] = {1, 13, 7, 25};

class BENCH_INSTANCE : public GAME_COMPONENT_INSTANCE
{
};

class BENCH_COMPONENT : public GAME_COMPONENT_ABC
{
public:
    BENCH_COMPONENT(GC_DESCRIPTOR* type, i32 priority) : _type(type), _priority(priority) {}
    ~BENCH_COMPONENT() override { delete GetInstanceData(); }
    GC_DESCRIPTOR* GetDescriptor() const override { return _type; }
    i32 GetStepPriority() const override { return _priority; }
    void RegisterThread(PROPERTY_NODE) override { ++_calls; }
    void RegisterMain(PROPERTY_NODE) override { ++_calls; }
    void Activate(PROPERTY_NODE) override { ++_calls; }
    void Deactivate() override { ++_calls; }
    void UnregisterMain() override { ++_calls; }
    void UnregisterThread() override { ++_calls; }
    void Instantiate() override { SetInstanceData(new BENCH_INSTANCE()); }
    void Release() override
    {
        delete GetInstanceData();
        SetInstanceData(nullptr);
    }
    u32 _calls = 0;

private:
    GC_DESCRIPTOR* _type;
    i32 _priority;
};
} // namespace KMT

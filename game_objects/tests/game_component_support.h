// The fixture of the life-cycle tests: a base and a part component type in a fresh world, a
// component that logs every call it gets, and helpers that walk objects up and down.
#pragma once

#include "game_objects/game_component.h"
#include "game_objects/game_component_steps.h"
#include "game_objects/tests/world_fixture.h"

#include <initializer_list>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace KMT::TESTING
{
class CALL_LOG
{
public:
    void Add(std::string line)
    {
        std::lock_guard<std::mutex> guard(_mutex);
        _lines.push_back(std::move(line));
    }
    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> guard(_mutex);
        return std::exchange(_lines, {});
    }
    // The lines of step calls, without target changes.
    std::vector<std::string> TakeSteps()
    {
        std::vector<std::string> out;
        for (std::string& line : Take())
            if (line.find(".Target ") == std::string::npos)
                out.push_back(std::move(line));
        return out;
    }
    // The lines that contain the text, taken out of the log with the others.
    std::vector<std::string> Filter(const char* text)
    {
        std::vector<std::string> out;
        for (std::string& line : Take())
            if (line.find(text) != std::string::npos)
                out.push_back(std::move(line));
        return out;
    }

private:
    std::mutex _mutex;
    std::vector<std::string> _lines;
};

class LOGGED_INSTANCE : public GAME_COMPONENT_INSTANCE
{
public:
    LOGGED_INSTANCE(CALL_LOG* log, std::string name) : _log(log), _name(std::move(name)) {}
    void OnRegisterThread(PROPERTY_NODE) override { Log("OnRegisterThread"); }
    void OnRegisterMain(PROPERTY_NODE) override { Log("OnRegisterMain"); }
    void OnActivate(PROPERTY_NODE) override { Log("OnActivate"); }
    void OnDeactivate() override { Log("OnDeactivate"); }
    void OnUnregisterMain() override { Log("OnUnregisterMain"); }
    void OnUnregisterThread() override { Log("OnUnregisterThread"); }

private:
    void Log(const char* what)
    {
        if (_log != nullptr)
            _log->Add(_name + ".data." + what);
    }
    CALL_LOG* _log;
    std::string _name;
};

class TEST_COMPONENT : public GAME_COMPONENT_ABC
{
public:
    TEST_COMPONENT(GC_DESCRIPTOR* type, std::string name, i32 priority, CALL_LOG* log)
        : _type(type), _name(std::move(name)), _priority(priority), _log(log)
    {
    }
    ~TEST_COMPONENT() override { delete GetInstanceData(); }

    GC_DESCRIPTOR* GetDescriptor() const override { return _type; }
    void OnRegisterEntry(GAME_OBJECT*) override { Log("OnRegisterEntry"); }
    void OnUnregisterEntry(GAME_OBJECT*) override { Log("OnUnregisterEntry"); }
    void RegisterThread(PROPERTY_NODE) override { Log("RegisterThread"); }
    void RegisterMain(PROPERTY_NODE) override { Log("RegisterMain"); }
    void Activate(PROPERTY_NODE) override { Log("Activate"); }
    void Deactivate() override { Log("Deactivate"); }
    void UnregisterMain() override { Log("UnregisterMain"); }
    void UnregisterThread() override { Log("UnregisterThread"); }
    void OnTargetStateChange(i32 from, i32 to) override
    {
        Log(("Target " + std::to_string(from) + "->" + std::to_string(to)).c_str());
    }
    i32 GetStepPriority() const override { return _priority; }
    void Instantiate() override
    {
        Log("Instantiate");
        SetInstanceData(new LOGGED_INSTANCE(_log, _name));
    }
    void Release() override
    {
        Log("Release");
        delete GetInstanceData();
        SetInstanceData(nullptr);
    }

    GCP_SCRIPT_EVENT _onPing;
    GCA_COM_INSTANCE_VALUE _dependency;

private:
    void Log(const char* what)
    {
        if (_log != nullptr)
            _log->Add(_name + "." + what);
    }
    GC_DESCRIPTOR* _type;
    std::string _name;
    i32 _priority;
    CALL_LOG* _log;
};

struct COMPONENT_RECIPE
{
    const char* _name;
    i32 _priority;
};

class COMPONENT_TEST : public WORLD_TEST
{
protected:
    void SetUp() override
    {
        WORLD_TEST::SetUp();
        _eventType = new GCP_DESCRIPTOR("GCP_SCRIPT_EVENT", "", nullptr);
        GCP_SCRIPT_EVENT::GetTypeSlot() = _eventType;
        auto* comType = new GCA_DESCRIPTOR("GCA_COM_INSTANCE", "", nullptr);
        _baseType = new GC_DESCRIPTOR("GC_TEST_BASE", "", nullptr);
        _partType = new GC_DESCRIPTOR("GC_TEST_PART", "GC_TEST_BASE", nullptr);
        TEST_COMPONENT sample(nullptr, "", 0, nullptr);
        const auto offset = [&sample](const void* member)
        { return static_cast<u32>(static_cast<const u8*>(member) - reinterpret_cast<const u8*>(&sample)); };
        _partType->AddEvent("OnPing", "", _eventType, offset(&sample._onPing));
        new GAME_ATTRIBUTE(comType, "Dependency", offset(&sample._dependency),
                           &_baseType->GetTables().GetAttributes());
    }
    void TearDown() override
    {
        for (std::unique_ptr<GAME_OBJECT>& object : _objects)
            object->DeleteComponents();
        WORLD_TEST::TearDown();
        GCP_SCRIPT_EVENT::GetTypeSlot() = nullptr;
    }

    GAME_OBJECT* MakeObject(i64 id, std::initializer_list<COMPONENT_RECIPE> components,
                            CALL_LOG* log = nullptr)
    {
        GAME_OBJECT* object = Make(id, 0);
        for (const COMPONENT_RECIPE& recipe : components)
            object->AddComponent(
                new TEST_COMPONENT(_partType, recipe._name, recipe._priority, log ? log : &_log));
        return object;
    }
    static GAME_COMPONENT_ABC* Component(GAME_OBJECT* object, u32 index)
    {
        return object->GetComponents()[index];
    }

    // Each object step over every object, then the queue.
    template <typename STEP> static void RunStep(const std::vector<GAME_OBJECT*>& objects, STEP step)
    {
        COMPONENT_STEP_QUEUE queue;
        for (GAME_OBJECT* object : objects)
            step(*object, queue);
        queue.Run();
    }
    static void BringUp(const std::vector<GAME_OBJECT*>& objects)
    {
        RunStep(objects, [](GAME_OBJECT& o, COMPONENT_STEP_QUEUE& q) { o.Instantiate(q); });
        RunStep(objects, [](GAME_OBJECT& o, COMPONENT_STEP_QUEUE& q) { o.RegisterThread(q); });
        RunStep(objects, [](GAME_OBJECT& o, COMPONENT_STEP_QUEUE& q) { o.RegisterMain(q); });
        RunStep(objects, [](GAME_OBJECT& o, COMPONENT_STEP_QUEUE& q) { o.Activate(q); });
    }
    static void TakeDown(const std::vector<GAME_OBJECT*>& objects)
    {
        RunStep(objects, [](GAME_OBJECT& o, COMPONENT_STEP_QUEUE& q) { o.Deactivate(q); });
        RunStep(objects, [](GAME_OBJECT& o, COMPONENT_STEP_QUEUE& q) { o.UnregisterMain(q); });
        RunStep(objects, [](GAME_OBJECT& o, COMPONENT_STEP_QUEUE& q) { o.UnregisterThread(q); });
        RunStep(objects, [](GAME_OBJECT& o, COMPONENT_STEP_QUEUE& q) { o.Release(q); });
    }

    CALL_LOG _log;
    GCP_DESCRIPTOR* _eventType = nullptr;
    GC_DESCRIPTOR* _baseType = nullptr;
    GC_DESCRIPTOR* _partType = nullptr;
};
} // namespace KMT::TESTING

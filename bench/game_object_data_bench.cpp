// Objects made from template data: CREATE_OBJECTS with its REGISTER_ENTRIES run at once (mode 0)
// on a 10,000-object template, against parsing the same JSON with RapidJSON into plain structs and
// allocating as many objects; and the same batch moved into a context at 1,000 and 10,000 objects,
// whose ratio shows the reference rewriting stays linear.
#include "game_objects/game_engine.h"
#include "game_objects/game_factory_object_jobs.h"
#include "game_objects/game_object.h"
#include "game_objects/game_object_template.h"
#include "game_objects/types/object_model_types.h"
#include "game_objects/types/type_registration.h"

#include "kernel/io/data_node.h"

#include <benchmark/benchmark.h>

#include <rapidjson/document.h>

#include <memory>
#include <string>
#include <vector>

using namespace KMT;

namespace
{
class GC_DATA_BENCH : public GC_TYPE<GC_DATA_BENCH>
{
public:
    static constexpr const char* TYPE_NAME = "GC_DATA_BENCH";
    static void DeclareMembers()
    {
        MEMBER_DECLARATION<GC_DATA_BENCH> members(GetType());
        members.Attribute("Count", &GC_DATA_BENCH::_count);
        members.Attribute("Target", &GC_DATA_BENCH::_target);
    }
    GCA_INT32_VALUE _count;
    GCA_GAME_OBJECT_VALUE _target;
};

// A tree of ten children per object; each component counts and points at the next object.
std::string TemplateJson(i64 count)
{
    const std::string type = std::to_string(ElfHash("GC_DATA_BENCH"));
    const std::string countHash = std::to_string(ElfHash("Count"));
    const std::string targetHash = std::to_string(ElfHash("Target"));
    std::string text = R"({"Objects": [)";
    for (i64 id = 1; id <= count; ++id)
    {
        if (id > 1)
            text += ",";
        const i64 parent = id > 1 ? (id - 2) / 10 + 1 : 0;
        text += R"({"Guid": )" + std::to_string(id) + R"(, "ParentGuid": )" + std::to_string(parent) +
                R"(, "Label": "Object )" + std::to_string(id) + R"(", "Components": [{"IdHash": )" + type +
                R"(, "Guid": )" + std::to_string(id * 10) + R"(, "Attributes": [{"IdHash": )" + countHash +
                R"(, "Value": )" + std::to_string(id) + R"(}, {"IdHash": )" + targetHash +
                R"(, "ObjectId": )" + std::to_string(id % count + 1) + "}]}]}";
    }
    return text + "]}";
}

struct DATA_BENCH_WORLD
{
    DATA_BENCH_WORLD()
    {
        GAME_ENGINE::Destroy();
        _world = GAME_ENGINE::Create();
        RegisterObjectModelTypes();
        GC_DATA_BENCH::RegisterType();
        _world->StartServices();
    }
    ~DATA_BENCH_WORLD() { GAME_ENGINE::Destroy(); }

    void Create(GAME_OBJECT_GROUP_TEMPLATE& record, const char* contextName)
    {
        GAME_FACTORY& factory = _world->GetFactory();
        auto* job = static_cast<CREATE_OBJECTS_JOB*>(factory.CreateJob(GFJ_CREATE_OBJECTS));
        job->AddTemplate(&record);
        job->SetContextName(contextName);
        factory.Submit(job, GFM_RUN_HERE);
    }
    void Clear()
    {
        _world->DestroyAllObjects();
        _world->GetDelayedDeleteRing().DeleteAll();
    }

    GAME_ENGINE* _world = nullptr;
};

void RunCreate(benchmark::State& state, const char* contextName)
{
    const i64 count = state.range(0);
    DATA_BENCH_WORLD world;
    GAME_OBJECT_GROUP_TEMPLATE record;
    if (!record.SetDescriptionText(TemplateJson(count).c_str()))
    {
        state.SkipWithError("template");
        return;
    }
    for (auto _ : state)
    {
        world.Create(record, contextName);
        state.PauseTiming();
        world.Clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_CreateObjects(benchmark::State& state)
{
    RunCreate(state, "");
}
BENCHMARK(BM_CreateObjects)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_CreateObjectsInContext(benchmark::State& state)
{
    RunCreate(state, "Level");
}
BENCHMARK(BM_CreateObjectsInContext)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The peer: the same text parsed by RapidJSON into plain records, then as many objects allocated.
struct PLAIN_ATTRIBUTE
{
    u32 _idHash = 0;
    i64 _value = 0;
};
struct PLAIN_COMPONENT
{
    u32 _idHash = 0;
    i64 _guid = 0;
    std::vector<PLAIN_ATTRIBUTE> _attributes;
};
struct PLAIN_OBJECT
{
    i64 _guid = 0;
    i64 _parent = 0;
    std::string _label;
    std::vector<PLAIN_COMPONENT> _components;
};
struct PLAIN_INSTANCE
{
    i64 _id = 0;
    i64 _parent = 0;
    std::string _label;
    std::vector<std::unique_ptr<PLAIN_COMPONENT>> _components;
};

void BM_RapidJsonPlainObjects(benchmark::State& state)
{
    const i64 count = state.range(0);
    const std::string json = TemplateJson(count);
    for (auto _ : state)
    {
        rapidjson::Document document;
        document.Parse(json.data(), json.size());
        std::vector<PLAIN_OBJECT> records;
        const auto& objects = document["Objects"];
        records.reserve(objects.Size());
        for (const auto& object : objects.GetArray())
        {
            PLAIN_OBJECT& record = records.emplace_back();
            record._guid = object["Guid"].GetInt64();
            record._parent = object["ParentGuid"].GetInt64();
            record._label = object["Label"].GetString();
            for (const auto& component : object["Components"].GetArray())
            {
                PLAIN_COMPONENT& plain = record._components.emplace_back();
                plain._idHash = component["IdHash"].GetUint();
                plain._guid = component["Guid"].GetInt64();
                for (const auto& attribute : component["Attributes"].GetArray())
                {
                    PLAIN_ATTRIBUTE& value = plain._attributes.emplace_back();
                    value._idHash = attribute["IdHash"].GetUint();
                    const auto found = attribute.FindMember("Value");
                    value._value = found != attribute.MemberEnd() ? found->value.GetInt64()
                                                                  : attribute["ObjectId"].GetInt64();
                }
            }
        }
        std::vector<std::unique_ptr<PLAIN_INSTANCE>> instances;
        instances.reserve(records.size());
        for (const PLAIN_OBJECT& record : records)
        {
            auto instance = std::make_unique<PLAIN_INSTANCE>();
            instance->_id = record._guid;
            instance->_parent = record._parent;
            instance->_label = record._label;
            for (const PLAIN_COMPONENT& component : record._components)
                instance->_components.push_back(std::make_unique<PLAIN_COMPONENT>(component));
            instances.push_back(std::move(instance));
        }
        benchmark::DoNotOptimize(instances.data());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_RapidJsonPlainObjects)->Arg(10000)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();

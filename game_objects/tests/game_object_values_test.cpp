// Game-object references and the value classes 64 and 66: binding, resolving, tool-data import,
// stored forms and their natives.
#include "game_objects/game_object_values.h"

#include "game_objects/game_engine.h"
#include "game_objects/game_object.h"

#include "object_model/class_registry.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/kernel_class_bank.h"
#include "object_model/kernel_hook_entries.h"

#include "kernel/io/data_node.h"
#include "kernel/io/memory_stream.h"
#include "core/chunk_stream.h"
#include "core/hash.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace KMT
{
namespace
{
// A game object that leaves the world when it goes, whatever the test did.
class WORLD_OBJECT
{
public:
    WORLD_OBJECT(i64 id, i64 contextId) { _object.SetIdentity(id, contextId); }
    ~WORLD_OBJECT()
    {
        if (_registered)
            Unregister();
    }
    void Register()
    {
        GAME_ENGINE::Get()->RegisterEntry(&_object);
        _registered = true;
    }
    void Unregister()
    {
        GAME_ENGINE::Get()->UnregisterEntry(&_object);
        _registered = false;
    }
    GAME_OBJECT* Get() { return &_object; }

private:
    GAME_OBJECT _object;
    bool _registered = false;
};

class GameObjectValuesTest : public ::testing::Test
{
protected:
    void SetUp() override { _world = GAME_ENGINE::Create(); }
    // The world's factory threads go with it.
    void TearDown() override { GAME_ENGINE::Destroy(); }
    static void Register(WORLD_OBJECT& object) { object.Register(); }
    static void Unregister(WORLD_OBJECT& object) { object.Unregister(); }

    GAME_ENGINE* _world = nullptr;
};

// A tool-data element holding a child element of that tag with "name" and "value".
DATA_NODE* AddNamedValue(DATA_NODE& node, const char* tag, const char* name, const char* value)
{
    DATA_NODE* element = node.AddChild(tag);
    element->AddString("name", name);
    if (value != nullptr)
        element->AddString("value", value);
    return element;
}

std::vector<u8> Bytes(MEMORY_STREAM& stream)
{
    const u8* data = stream.GetBlock();
    return std::vector<u8>(data, data + stream.GetSize());
}

TEST_F(GameObjectValuesTest, ReferenceFollowsItsEntry)
{
    WORLD_OBJECT object(41, 3);
    GAME_OBJECT_REF reference(41, 3);
    EXPECT_EQ(reference.GetObject(), nullptr);
    Register(object);
    EXPECT_EQ(reference.GetObject(), object.Get());
    GAME_OBJECT_REF copy(reference);
    EXPECT_EQ(copy.GetObject(), object.Get());
    Unregister(object);
    // Unbound, identity kept: registering again is found on the next use.
    EXPECT_EQ(reference.GetEntry(), nullptr);
    EXPECT_EQ(copy.GetEntry(), nullptr);
    EXPECT_EQ(reference.GetId(), 41);
    Register(object);
    EXPECT_EQ(reference.GetObject(), object.Get());
    // Another context is another object.
    GAME_OBJECT_REF other(41, 4);
    EXPECT_EQ(other.GetObject(), nullptr);
}

TEST_F(GameObjectValuesTest, TargetOffsetsFromToolDataTable)
{
    const struct
    {
        const char* _text;
        float _expected[4];
    } cases[] = {
        {"1,2", {1, 2, 9, 9}},
        {"1,2,3", {1, 2, 3, 9}},
        {"1,2,3,4,5", {1, 2, 3, 4}},
    };
    for (const auto& c : cases)
    {
        DATA_NODE node("GAME_OBJECT_3D_TARGET");
        AddNamedValue(node, "QVector3D", "Local Offset", c._text);
        GAME_OBJECT_3D_TARGET target;
        for (float& value : target._localOffset)
            value = 9;
        target.ImportToolData(&node);
        for (u32 i = 0; i < 4; ++i)
            EXPECT_EQ(target._localOffset[i], c._expected[i]) << c._text << " " << i;
        EXPECT_EQ(target._globalOffset[0], 0.0f);
    }
}

TEST_F(GameObjectValuesTest, TargetImportAndResolveKeepTheFirstContext)
{
    DATA_NODE node("GAME_OBJECT_3D_TARGET");
    DATA_NODE* entity = AddNamedValue(node, "PARAMETER", "Entity", nullptr);
    entity->AddChild("UUID_NODE")->AddInt("runtimeId", 77);
    AddNamedValue(node, "QString", "Bone", "Head");
    GAME_OBJECT_3D_TARGET target;
    target.ImportToolData(&node);
    EXPECT_EQ(target._runtimeId, 77u);
    EXPECT_EQ(target._boneName, STRING("Head"));
    EXPECT_EQ(target._boneId, 0u);
    EXPECT_FALSE(target.Resolve(7));
    EXPECT_EQ(target._boneId, StringCrc32(STRING("Head")));
    WORLD_OBJECT object(77, 7);
    Register(object);
    EXPECT_TRUE(target.Resolve(9));
    EXPECT_EQ(target._reference.GetContextId(), 7);
    Unregister(object);
    EXPECT_FALSE(target.Resolve(9));
}

TEST_F(GameObjectValuesTest, TargetWithoutBoneKeepsBoneIdZero)
{
    GAME_OBJECT_3D_TARGET target;
    target._runtimeId = 5;
    target.Resolve(1);
    EXPECT_EQ(target._boneId, 0u);
    GAME_OBJECT_3D_TARGET empty;
    EXPECT_FALSE(empty.Resolve(1));
    EXPECT_EQ(empty._reference.GetId(), 0);
}

TEST_F(GameObjectValuesTest, TargetStoredFormRoundTrip)
{
    GAME_OBJECT_3D_TARGET source;
    source._runtimeId = 0x1122334455667788ull;
    source._boneName = "Spine";
    for (u32 i = 0; i < 4; ++i)
    {
        source._localOffset[i] = static_cast<float>(i) + 0.5f;
        source._globalOffset[i] = -static_cast<float>(i);
    }
    MEMORY_STREAM stream;
    source.Write(stream);
    const std::vector<u8> bytes = Bytes(stream);
    ASSERT_EQ(bytes.size(), 1u + 8 + 4 + 5 + 32);
    EXPECT_EQ(bytes[0], 0);

    GAME_OBJECT_3D_TARGET read;
    read._boneId = 99;
    CHUNK_STREAM in(bytes.data(), static_cast<u32>(bytes.size()));
    ASSERT_TRUE(read.Read(in));
    EXPECT_EQ(read._runtimeId, source._runtimeId);
    EXPECT_EQ(read._boneName, STRING("Spine"));
    EXPECT_EQ(read._localOffset[3], 3.5f);
    EXPECT_EQ(read._globalOffset[2], -2.0f);
    EXPECT_EQ(read._boneId, 99u);
    EXPECT_EQ(read._reference.GetId(), 0);
}

TEST_F(GameObjectValuesTest, TargetBadStoredFormsTable)
{
    GAME_OBJECT_3D_TARGET source;
    source._runtimeId = 12;
    source._boneName = "Arm";
    MEMORY_STREAM stream;
    source.Write(stream);
    const std::vector<u8> whole = Bytes(stream);
    std::vector<u8> marked = whole;
    marked[0] = 1;
    std::vector<u8> hugeName = whole;
    hugeName[9] = hugeName[10] = hugeName[11] = hugeName[12] = 0x7F;
    const struct
    {
        const char* _what;
        std::vector<u8> _bytes;
        bool _result;
    } cases[] = {
        {"marker other than 0", marked, true},
        {"empty", {}, false},
        {"cut in the id", std::vector<u8>(whole.begin(), whole.begin() + 5), false},
        {"cut in the offsets", std::vector<u8>(whole.begin(), whole.end() - 3), false},
        {"name longer than the record", hugeName, false},
    };
    for (const auto& c : cases)
    {
        GAME_OBJECT_3D_TARGET target;
        target._runtimeId = 3;
        CHUNK_STREAM in(c._bytes.data(), static_cast<u32>(c._bytes.size()));
        EXPECT_EQ(target.Read(in), c._result) << c._what;
        EXPECT_EQ(target._runtimeId, 3u) << c._what; // left as it was
        EXPECT_TRUE(target._boneName.IsEmpty()) << c._what;
    }
}

TEST_F(GameObjectValuesTest, VariableImportNeedsBothIds)
{
    DATA_NODE half("PARAMETER");
    half.AddChild("VARIABLE")->AddInt("runtimeId", 10);
    GAME_OBJECT_VARIABLE variable;
    variable.ImportToolData(&half);
    EXPECT_EQ(variable._id, 0);
    EXPECT_FALSE(variable.SetContext(4));

    DATA_NODE whole("PARAMETER");
    DATA_NODE* v = whole.AddChild("VARIABLE");
    v->AddInt("runtimeId", 10);
    v->AddInt("nodeRuntimeId", 20);
    variable.ImportToolData(&whole);
    EXPECT_EQ(variable._id, 10);
    EXPECT_EQ(variable.GetNodeRuntimeId(), 20u);
    EXPECT_TRUE(variable.SetContext(4));
    EXPECT_EQ(variable._contextId, 4);
    WORLD_OBJECT object(10, 4);
    Register(object);
    EXPECT_TRUE(variable.Resolve());
    Unregister(object);
    EXPECT_FALSE(variable.Resolve());
}

TEST_F(GameObjectValuesTest, VariableStoredForm)
{
    const u8 stored[] = {0, 5, 0, 0, 0, 0, 0, 0, 0, 6, 0, 0, 0, 0, 0, 0, 0};
    GAME_OBJECT_VARIABLE variable;
    variable._contextId = 9;
    CHUNK_STREAM in(stored, sizeof(stored));
    ASSERT_TRUE(variable.Read(in));
    EXPECT_EQ(variable._id, 5);
    EXPECT_EQ(variable._contextId, 0);
    EXPECT_EQ(variable.GetNodeRuntimeId(), 6u);
    GAME_OBJECT_VARIABLE cut;
    CHUNK_STREAM shortIn(stored, 9);
    EXPECT_FALSE(cut.Read(shortIn));
    EXPECT_EQ(cut._id, 0);
}

// References resolving on several threads while the world registers and unregisters their
// objects (run under ThreadSanitizer too).
TEST_F(GameObjectValuesTest, ReferencesResolveWhileObjectsComeAndGo)
{
    constexpr i32 OBJECTS = 8;
    constexpr u32 THREADS = 3;
    constexpr u32 ROUNDS = 2000;
    std::vector<std::unique_ptr<GAME_OBJECT>> objects;
    for (i32 i = 0; i < OBJECTS; ++i)
    {
        objects.push_back(std::make_unique<GAME_OBJECT>());
        objects.back()->SetIdentity(1000 + i, 1);
    }
    std::atomic<bool> stop{false};
    std::atomic<u32> wrong{0};
    std::vector<std::thread> threads;
    for (u32 t = 0; t < THREADS; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                GAME_OBJECT_REF reference;
                for (u32 round = 0; !stop.load(); ++round)
                {
                    const i32 index = static_cast<i32>((round + t) % OBJECTS);
                    reference.SetIdentity(1000 + index, 1);
                    GAME_OBJECT* object = reference.GetObject();
                    if (object != nullptr && object != objects[static_cast<size_t>(index)].get())
                        wrong.fetch_add(1);
                }
            });
    }
    for (u32 round = 0; round < ROUNDS; ++round)
    {
        GAME_OBJECT& object = *objects[round % OBJECTS];
        _world->RegisterEntry(&object);
        _world->UnregisterEntry(&object);
    }
    stop = true;
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0u);
}

TEST(NamedHandleList, FindByNameOrTheSharedEmptyHandle)
{
    NAMED_HANDLE_LIST list;
    const COM_HANDLE* none = NAMED_HANDLE_LIST::Find(list, STRING("x"));
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(none->IsEmpty());
    NAMED_HANDLE_ENTRY a{STRING("Cam"), COM_HANDLE()};
    NAMED_HANDLE_ENTRY b{STRING("CamB"), COM_HANDLE()};
    list._entries.PushBack(&b);
    list._entries.PushBack(&a);
    EXPECT_EQ(NAMED_HANDLE_LIST::Find(list, STRING("Cam")), &a._handle);
    EXPECT_EQ(NAMED_HANDLE_LIST::Find(list, STRING("cam")), none);
}

TEST(GameObjectValueClasses, BankSizesAndNatives)
{
    SetKernelHooks(GetObjectModelKernelHooks());
    KERNEL_CLASS_MODULE::Create();
    InstallGameObjectValueClasses();
    const struct
    {
        i32 _id;
        i32 _size;
    } cases[] = {{CLASS_GAME_OBJECT_3D_TARGET, 256}, {CLASS_GAME_OBJECT_VARIABLE, 160}};
    for (const auto& c : cases)
    {
        COM_CLASS_DESCRIPTOR* d = MODULE_ABC::Get()->GetClassDescriptor(c._id);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->GetInstanceSize(), c._size);
        alignas(16) u8 memory[256];
        std::memset(memory, 0xCD, sizeof(memory));
        ASSERT_NE(d->GetMethodNative(METHOD_CONSTRUCTOR), nullptr);
        d->GetMethodNative(METHOD_CONSTRUCTOR)(memory, nullptr, nullptr);
        d->GetMethodNative(METHOD_DESTRUCTOR)(memory, nullptr, nullptr);
    }
    alignas(16) u8 memory[256];
    MODULE_ABC::Get()
        ->GetClassDescriptor(CLASS_GAME_OBJECT_VARIABLE)
        ->GetMethodNative(METHOD_CONSTRUCTOR)(memory, nullptr, nullptr);
    const GAME_OBJECT_VARIABLE* variable = reinterpret_cast<const GAME_OBJECT_VARIABLE*>(memory);
    EXPECT_EQ(variable->_id, 0);
    EXPECT_EQ(variable->GetNodeRuntimeId(), 0u);
    EXPECT_EQ(variable->_reference.GetId(), 0);
    variable->~GAME_OBJECT_VARIABLE();
}
} // namespace
} // namespace KMT

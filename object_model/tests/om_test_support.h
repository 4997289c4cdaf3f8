// Shared set-up of the instance-side tests: archives written into a temporary folder and a test
// class with data and save chunks (the services, the destroyer scope and the folders are the
// testing target's).
#pragma once

#include "object_model/class_registry.h"
#include "object_model/com_class_descriptor.h"
#include "object_model/com_database.h"
#include "object_model/com_destroyer.h"
#include "object_model/com_handle.h"
#include "object_model/com_instance.h"
#include "object_model/com_service.h"
#include "object_model/communicator.h"
#include "object_model/instance_loading.h"
#include "object_model/kernel_class_bank.h"

#include "core/byte_buffer.h"
#include "core/chunk_stream.h"
#include "core/stream.h"
#include "testing/object_model_scope.h"
#include "testing/temp_folder.h"
#include "tools/archive_writer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace KMT::TESTING
{
// An archive written into a folder and registered with the object service for one test.
class ARCHIVE_SCOPE
{
public:
    ARCHIVE_SCOPE(const ARCHIVE_WRITER& writer, const std::string& folder, const std::string& name,
                  i32 mode = COM_DATABASE::MODE_ADDITIONAL, i32 sequence = 0)
    {
        EnsureObjectModel();
        std::filesystem::create_directories(folder);
        std::string error;
        EXPECT_TRUE(writer.Write(folder, name, &error)) << error;
        COM_SERVICE* service = COM_SERVICE::Get();
        const u32 before = service->GetArchiveList().GetCount();
        EXPECT_TRUE(DATABASE_SERVICE::Get()->RegisterArchive(STRING(folder.c_str()), STRING(name.c_str()),
                                                             mode, sequence));
        for (COM_DATABASE* database : service->GetArchiveList())
        {
            if (database->GetName().Equals(STRING(name.c_str())))
                _database = database;
        }
        EXPECT_EQ(service->GetArchiveList().GetCount(), before + 1);
    }
    ~ARCHIVE_SCOPE()
    {
        if (_database == nullptr)
            return;
        COM_SERVICE::Get()->RemoveDatabase(_database, true);
        delete _database;
    }
    COM_DATABASE* Get() const { return _database; }
    // The test removed and freed the database itself.
    void Forget() { _database = nullptr; }

private:
    COM_DATABASE* _database = nullptr;
};

// The test class: a COMMUNICATOR with one value, stored in chunk "TESTDATA" version 1 (and read
// from version 2 with a second value) and saved in "TSAVE" version 0.
struct TEST_OBJECT : COMMUNICATOR
{
    static constexpr i32 CLASS_ID = 66901;
    static constexpr i32 BARE_CLASS_ID = 66902;
    TEST_OBJECT(COM_INSTANCE* instance, COM_CLASS_DESCRIPTOR* cls) : COMMUNICATOR(instance, cls) {}
    u32 _value = 0;
    u32 _second = 0;
    u32 _saved = 0;
    bool _saveShort = false;
};

inline std::atomic<u32> g_testReads{0};
inline std::atomic<u32> g_onDestroyCalls{0};

inline bool ReadTestV1(CHUNK_STREAM& stream, COMMUNICATOR* object)
{
    g_testReads.fetch_add(1);
    if (!stream.Fits(4))
        return false;
    stream.ReadU32(static_cast<TEST_OBJECT*>(object)->_value);
    return true;
}

inline bool ReadTestV2(CHUNK_STREAM& stream, COMMUNICATOR* object)
{
    g_testReads.fetch_add(1);
    if (!stream.Fits(8))
        return false;
    stream.ReadU32(static_cast<TEST_OBJECT*>(object)->_value)
        .ReadU32(static_cast<TEST_OBJECT*>(object)->_second);
    return true;
}

inline void WriteTestV1(STREAM& stream, COMMUNICATOR* object, const COM_CHUNK_HANDLER*)
{
    stream.WriteU32(static_cast<TEST_OBJECT*>(object)->_value);
}

inline bool ReadTestSave(STREAM& stream, COMMUNICATOR* object)
{
    TEST_OBJECT* test = static_cast<TEST_OBJECT*>(object);
    u32 value = 0;
    if (test->_saveShort)
    {
        u8 byte = 0;
        stream.ReadU8(byte);
        stream.ReadU8(byte);
        stream.ReadU8(byte);
        test->_saved = byte;
        return true;
    }
    stream.ReadU32(value);
    test->_saved = value;
    return true;
}

inline void WriteTestSave(BYTE_BUFFER& buffer, COMMUNICATOR* object)
{
    buffer.AppendU32(static_cast<TEST_OBJECT*>(object)->_saved);
}

inline i64 ConstructTest(void* memory, void*, void* record)
{
    COM_INSTANCE* instance = static_cast<COM_INSTANCE*>(record);
    new (memory) TEST_OBJECT(instance, GetInstantiableClassDescriptor(instance->GetClassId()));
    return 0;
}

inline i64 DestroyTest(void* object, void*, void*)
{
    static_cast<TEST_OBJECT*>(object)->~TEST_OBJECT();
    return 0;
}

inline void DeclareTest(COM_CLASS_DESCRIPTOR* d)
{
    d->SetMethodNative(0, ConstructTest);
    d->SetMethodNative(1, DestroyTest);
    d->AddChunkReader("TESTDATA", 1, ReadTestV1);
    d->AddChunkReader("TESTDATA", 2, ReadTestV2);
    d->AddChunkWriter("TESTDATA", 1, WriteTestV1);
    d->AddSaveChunkReader("TSAVE", 0, ReadTestSave);
    COM_CHUNK_HANDLER* saveWriter = new COM_CHUNK_HANDLER("TSAVE", 0);
    saveWriter->_saveWriter = WriteTestSave;
    d->AddSaveChunkWriter(saveWriter);
}

inline void DeclareBare(COM_CLASS_DESCRIPTOR* d)
{
    d->SetMethodNative(0, ConstructTest);
    d->SetMethodNative(1, DestroyTest);
}

// Registers the two test classes once (kept for the process, as classes are).
inline void EnsureTestClasses()
{
    EnsureObjectModel();
    MODULE_ABC* registry = MODULE_ABC::Get();
    if (GetInstantiableClassDescriptor(TEST_OBJECT::CLASS_ID) != nullptr)
        return;
    COM_CLASS_DESCRIPTOR* base = registry->GetClassDescriptor(COMMUNICATOR::CLASS_ID);
    COM_CLASS_DESCRIPTOR* test =
        COM_CLASS_DESCRIPTOR::ConstructDerived("OM_TEST_OBJECT", TEST_OBJECT::CLASS_ID, nullptr,
                                               sizeof(TEST_OBJECT), DeclareTest, nullptr, base, 2, 64);
    registry->RegisterClass(test);
    test->InheritFromParent();
    COM_CLASS_DESCRIPTOR* bare =
        COM_CLASS_DESCRIPTOR::ConstructDerived("OM_BARE_OBJECT", TEST_OBJECT::BARE_CLASS_ID, nullptr,
                                               sizeof(TEST_OBJECT), DeclareBare, nullptr, base, 2, 64);
    registry->RegisterClass(bare);
    bare->InheritFromParent();
}

inline u32 InstanceCount(i32 classId)
{
    COM_CLASS_DESCRIPTOR* descriptor = GetInstantiableClassDescriptor(classId);
    return descriptor != nullptr ? descriptor->GetInstanceCount() : 0;
}

inline std::vector<u8> LittleWords(std::initializer_list<u32> words)
{
    std::vector<u8> out;
    for (u32 word : words)
    {
        for (u32 i = 0; i < 4; ++i)
            out.push_back(static_cast<u8>(word >> (8 * i)));
    }
    return out;
}
} // namespace KMT::TESTING

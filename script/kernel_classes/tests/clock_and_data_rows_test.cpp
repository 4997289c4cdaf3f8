// The timer, clock, sound-data and dictionary classes registered from their bank rows on a
// registry of the test's own: form, parent, level, flags, methods, property and chunks.
#include "script/kernel_classes/tests/clock_and_data_rows.h"

#include "object_model/com_declarations.h"

#include "core/chunk_stream.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace KMT
{
namespace
{
struct ROW_CASE
{
    i32 _id;
    const char* _name;
    i32 _parentId; // 0: none
    i16 _level;
    bool _singleton;
    u32 _classFlags;
    u32 _buckets;
    std::vector<const char*> _methods;
};

TEST(ClockAndDataRowsTest, EachRowMakesTheClassTheBankListsOnATestRegistry)
{
    TESTING::EnsureObjectModel();
    MODULE_ABC* process = MODULE_ABC::Get();
    MODULE_ABC registry;
    // Bank 0 lends the process's parents; bank 1 gets the rows.
    COM_CLASS_DESCRIPTOR* bank0[KERNEL_CLASS_COUNT] = {};
    COM_CLASS_MODULE kernel(0, &registry);
    kernel.AttachBank(bank0, KERNEL_CLASS_COUNT);
    registry.RegisterClass(process->GetClassDescriptor(CLASS_COMMUNICATOR));
    registry.RegisterClass(process->GetClassDescriptor(CLASS_STREAMABLE));
    COM_CLASS_DESCRIPTOR* bank1[TESTING::KERNEL_BANK_SLOTS] = {};
    COM_CLASS_MODULE bank(TESTING::KERNEL_BANK_BASE, &registry);
    bank.AttachBank(bank1, TESTING::KERNEL_BANK_SLOTS);
    RegisterClassRows(&registry, TESTING::CLOCK_AND_DATA_ROWS);
    bank.FinaliseClasses();
    std::vector<std::unique_ptr<COM_CLASS_DESCRIPTOR>> owned;
    for (const COM_CLASS_ROW& row : TESTING::CLOCK_AND_DATA_ROWS)
        owned.emplace_back(registry.GetClassDescriptor(row._id));

    const ROW_CASE cases[] = {
        {1001, "TIMER", CLASS_COMMUNICATOR, 2, false, 1, 64, {"Start", "Pause", "Resume", "Stop", "OnEvent"}},
        {1010, "SOUND_DATA", CLASS_STREAMABLE, 2, false, 1 | 16, 32, {}},
        {1029,
         "DICTIONARY",
         CLASS_COMMUNICATOR,
         4,
         false,
         1,
         64,
         {"Clear", "Output", "FlushToFile", "SetBoolForKey", "GetBoolForKey", "SetIntForKey", "GetIntForKey",
          "SetFloatForKey", "GetFloatForKey", "SetStringForKey", "GetStringForKey", "SetStringUTF8ForKey",
          "GetStringUTF8ForKey"}},
        {1034,
         "FX_CLOCK",
         CLASS_COMMUNICATOR,
         4,
         false,
         1,
         64,
         {"GetElapsedTime", "SetElapsedTime", "Reset"}},
        {1035, "FX_CLOCK_MANAGER", 0, 3, true, 1, 0, {"GetGameClock"}},
    };
    for (const ROW_CASE& c : cases)
    {
        SCOPED_TRACE(c._name);
        COM_CLASS_DESCRIPTOR* d = registry.GetClassDescriptor(c._id);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(registry.GetClassDescriptorByName(c._name), d);
        EXPECT_STREQ(d->GetName(), c._name);
        EXPECT_EQ(d->GetParent() != nullptr ? d->GetParent()->GetClassId() : 0, c._parentId);
        EXPECT_EQ(d->GetAccessLevel(), c._level);
        EXPECT_EQ(d->IsSingletonClass(), c._singleton);
        EXPECT_EQ(d->HasInstances(), !c._singleton);
        EXPECT_EQ(d->GetClassFlags(), c._classFlags);
        EXPECT_EQ(d->GetBucketCount(), c._buckets);
        EXPECT_TRUE(d->IsFinalised());
        EXPECT_NE(d->GetMethodNative(METHOD_CONSTRUCTOR), nullptr);
        EXPECT_NE(d->GetMethodNative(METHOD_DESTRUCTOR), nullptr);
        for (const char* method : c._methods)
        {
            const i32 index = d->FindMethod(method);
            EXPECT_GE(index, 0) << method;
            EXPECT_NE(d->GetMethodScriptFunction(index), nullptr) << method;
        }
    }
    // The chunks: "HEADER" 5 read, nothing written; "DICT" 0 both ways; no clock chunk.
    const COM_CLASS_DESCRIPTOR* sound = registry.GetClassDescriptor(1010);
    EXPECT_NE(sound->FindChunkReader(MakeChunkTag("HEADER"), 5), nullptr);
    EXPECT_EQ(sound->FindChunkReader(MakeChunkTag("HEADER"), 4), nullptr);
    const COM_CLASS_DESCRIPTOR* dictionary = registry.GetClassDescriptor(1029);
    EXPECT_NE(dictionary->FindChunkReader(MakeChunkTag("DICT"), 0), nullptr);
    const COM_CLASS_DESCRIPTOR* communicator = process->GetClassDescriptor(CLASS_COMMUNICATOR);
    EXPECT_EQ(registry.GetClassDescriptor(1034)->GetChunkReaders().GetCount(),
              communicator->GetChunkReaders().GetCount());
    EXPECT_EQ(registry.GetClassDescriptor(1001)->GetChunkReaders().GetCount(),
              communicator->GetChunkReaders().GetCount());
    // ElapsedTime: a float property read and written through the clock's two methods.
    const COM_CLASS_DESCRIPTOR* clock = registry.GetClassDescriptor(1034);
    const COM_PROPERTY* elapsed = clock->FindProperty("ElapsedTime");
    ASSERT_NE(elapsed, nullptr);
    EXPECT_EQ(elapsed->_type, process->GetClassDescriptor(CLASS_FLOAT));
    EXPECT_EQ(elapsed->_getterIndex, clock->FindMethod("GetElapsedTime"));
    EXPECT_EQ(elapsed->_setterIndex, clock->FindMethod("SetElapsedTime"));
}
} // namespace
} // namespace KMT

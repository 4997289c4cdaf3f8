// Tests of the shared trivial bodies and the callback trampoline.
#include "core/default_methods.h"

#include <gtest/gtest.h>

#include <cstring>

namespace KMT
{
namespace
{
void* RecordCall(void* owner, void* a, void* b, void* c)
{
    void** out = static_cast<void**>(owner);
    out[0] = a;
    out[1] = b;
    out[2] = c;
    return owner;
}

TEST(DefaultMethodsTest, TrivialBodies)
{
    EXPECT_FALSE(ReturnFalse());
    EXPECT_TRUE(ReturnTrue());
    int x = 0;
    EXPECT_EQ(ReturnArgument(&x), &x);

    void* fields[8] = {};
    fields[5] = &x;
    EXPECT_EQ(GetSixthField(fields), &x);

    unsigned char bytes[24];
    std::memset(bytes, 0xAB, sizeof(bytes));
    ClearTwentyOneBytes(bytes);
    for (int i = 0; i < 21; ++i)
        EXPECT_EQ(bytes[i], 0) << i;
    EXPECT_EQ(bytes[21], 0xAB);
}

TEST(DefaultMethodsTest, CallbackIsBoundNeedsOwnerAndFunction)
{
    int owner = 0;
    struct CASE
    {
        void* owner;
        CALLBACK_FUNCTION function;
        bool bound;
    };
    const CASE cases[] = {
        {&owner, &RecordCall, true},
        {&owner, nullptr, false},
        {nullptr, &RecordCall, false},
        {nullptr, nullptr, false},
    };
    for (const CASE& c : cases)
    {
        CALLBACK_BINDING binding{c.owner, c.function};
        EXPECT_EQ(binding.IsBound(), c.bound);
    }
}

TEST(DefaultMethodsTest, CallbackPassesOwnerAndArguments)
{
    void* seen[3] = {};
    int a = 0, b = 0, c = 0;
    CALLBACK_BINDING binding{seen, &RecordCall};
    EXPECT_EQ(binding.Call(&a, &b, &c), static_cast<void*>(seen));
    EXPECT_EQ(seen[0], &a);
    EXPECT_EQ(seen[1], &b);
    EXPECT_EQ(seen[2], &c);
    // Nothing to call: answered without calling through null.
    CALLBACK_BINDING unbound{seen, nullptr};
    EXPECT_EQ(unbound.Call(&a, &b, &c), nullptr);
}

class MEASURED : public LIMITED_OBJECT_ABC
{
public:
    u32 Measure(void* a, void*, void*) const override { return *static_cast<u32*>(a); }
};

TEST(DefaultMethodsTest, ClassLimitTestAllowsUpToTheLimit)
{
    MEASURED object;
    object._limit = 10;
    const u32 values[] = {0, 9, 10, 11};
    const bool expected[] = {true, true, true, false};
    for (int i = 0; i < 4; ++i)
    {
        u32 v = values[i];
        EXPECT_EQ(object.ClassLimitTest(&v, nullptr, nullptr), expected[i]) << v;
    }
}

struct ENTRY
{
    int* _object;
};
struct ENTRY_OWNER
{
    u32 _entryCount;
    ENTRY* _entries;
};
struct SUB_RECORD
{
    int* _object;
};
struct SUB_OWNER
{
    SUB_RECORD* _subRecord;
};

TEST(DefaultMethodsTest, FirstEntryAndSubObject)
{
    int x = 0;
    ENTRY entries[1] = {{&x}};
    // No entries: the (null) entry list must not be read.
    EXPECT_EQ(GetFirstEntryObject(ENTRY_OWNER{0, nullptr}), nullptr);
    EXPECT_EQ(GetFirstEntryObject(ENTRY_OWNER{1, entries}), &x);

    SUB_RECORD record{&x};
    EXPECT_EQ(GetSubObject(SUB_OWNER{nullptr}), nullptr);
    EXPECT_EQ(GetSubObject(SUB_OWNER{&record}), &x);
}
} // namespace
} // namespace KMT

// Attribute data records: the binary and keyed forms of every kind, truncated and corrupt
// records, comparisons, the factory, and embedded images of test instances.
#include "object_model/com_attribute_data.h"

#include "om_keyed_store.h"
#include "om_test_support.h"

#include "kernel/io/memory_stream.h"

#include "core/chunk_stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace KMT;
using namespace KMT::TESTING;

namespace
{
using BYTES = std::vector<u8>;

COM_ATTRIBUTE_DATA_FACTORY& Factory()
{
    EnsureTestClasses();
    return *AttributeDataFactoryOf(nullptr);
}

COM_CLASS_DESCRIPTOR* Class(i32 id)
{
    return MODULE_ABC::Get()->GetClassDescriptor(id);
}

// A record of that kind and type; the caller destroys it.
COM_ATTRIBUTE_DATA* Make(u32 kind, i32 classId, COM_DATABASE* database = nullptr)
{
    COM_ATTRIBUTE_DATA* record = Factory().Create(kind, database);
    if (record != nullptr && classId != 0)
        record->SetType(Class(classId));
    return record;
}

struct RECORD
{
    COM_ATTRIBUTE_DATA* _record;
    explicit RECORD(COM_ATTRIBUTE_DATA* record) : _record(record) {}
    ~RECORD() { COM_ATTRIBUTE_DATA::Destroy(_record); }
    COM_ATTRIBUTE_DATA* operator->() const { return _record; }
    COM_ATTRIBUTE_DATA& operator*() const { return *_record; }
};

BYTES Written(COM_ATTRIBUTE_DATA& record, bool* result = nullptr)
{
    MEMORY_STREAM stream;
    const bool ok = record.WriteBinary(stream);
    if (result)
        *result = ok;
    return BYTES(stream.GetBlock(), stream.GetBlock() + stream.GetSize());
}

bool ReadBack(COM_ATTRIBUTE_DATA& record, const BYTES& bytes)
{
    CHUNK_STREAM stream(bytes.data(), static_cast<u32>(bytes.size()));
    return record.ReadBinary(stream);
}

BYTES Concat(BYTES a, const BYTES& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

BYTES Chars(const char* text)
{
    return BYTES(text, text + std::strlen(text));
}

float FloatOf(const COM_ATTRIBUTE_DATA& record)
{
    float value = 0;
    record.GetValue(&value);
    return value;
}

COM_HANDLE NewTestInstance(u32 value)
{
    COM_HANDLE handle(GetInstantiableClassDescriptor(TEST_OBJECT::CLASS_ID)->NewInstance(nullptr, true));
    static_cast<TEST_OBJECT*>(handle->GetObject())->_value = value;
    return handle;
}
} // namespace

TEST(ComAttributeData, FactoryKinds)
{
    const struct
    {
        u32 _kind;
        bool _made;
    } cases[] = {{0, true}, {1, true}, {2, true}, {3, false}, {4, true}, {5, false}, {0xFFFFFFFFu, false}};
    for (const auto& c : cases)
    {
        RECORD record(Factory().Create(c._kind, nullptr));
        EXPECT_EQ(record._record != nullptr, c._made) << c._kind;
        if (record._record)
        {
            EXPECT_EQ(record->GetKind(), c._kind);
            EXPECT_FALSE(record->IsSet());
        }
    }
    COM_ATTRIBUTE_DATA* slot = Make(ADK_VALUE, CLASS_INT);
    Factory().EnsureInstanceRecord(slot, Class(TEST_OBJECT::CLASS_ID), true, nullptr);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->GetKind(), ADK_INSTANCE_ID);
    COM_ATTRIBUTE_DATA* kept = slot;
    Factory().EnsureInstanceRecord(slot, Class(TEST_OBJECT::CLASS_ID), true, nullptr);
    EXPECT_EQ(slot, kept);
    Factory().EnsureInstanceRecord(slot, Class(TEST_OBJECT::CLASS_ID), false, nullptr);
    EXPECT_EQ(slot->GetKind(), ADK_EMBEDDED_INSTANCE);
    COM_ATTRIBUTE_DATA::Destroy(slot);
}

TEST(ComAttributeData, ValueBinaryForms)
{
    RECORD f(Make(ADK_VALUE, CLASS_FLOAT));
    const float half = 1.5f;
    f->SetValue(&half);
    u32 bits;
    std::memcpy(&bits, &half, 4);
    EXPECT_EQ(Written(*f), LittleWords({1, CLASS_FLOAT, 4, bits}));

    RECORD s(Make(ADK_VALUE, CLASS_STRING));
    EXPECT_EQ(Written(*s), LittleWords({1, CLASS_STRING, 0}));
    const STRING text("ab");
    s->SetValue(&text);
    EXPECT_EQ(Written(*s), Concat(LittleWords({1, CLASS_STRING, 2}), Chars("ab")));

    // Texts read as stored, and with one pair of enclosing quotes removed.
    const struct
    {
        const char* _stored;
        const char* _value;
    } texts[] = {{"", ""},     {"ab", "ab"}, {"\"ab\"", "ab"},
                 {"\"\"", ""}, {"\"", "\""}, {"\"\"x\"\"", "\"x\""}};
    for (const auto& c : texts)
    {
        RECORD r(Factory().Create(ADK_VALUE, nullptr));
        const BYTES bytes = Concat(LittleWords({1, CLASS_STRING, static_cast<u32>(std::strlen(c._stored))}),
                                   Chars(c._stored));
        ASSERT_TRUE(ReadBack(*r, bytes)) << c._stored;
        STRING out;
        r->GetValue(&out);
        EXPECT_STREQ(out.GetData(), c._value) << c._stored;
    }

    // Values of every plain class round-trip; the empty string too.
    for (const i32 id : {CLASS_BOOL, CLASS_CHAR, CLASS_INT, CLASS_SHORT, CLASS_COLOR, CLASS_ANGLE_3D,
                         CLASS_VECTOR, CLASS_QUATERNION, CLASS_POINT_2D, CLASS_COLOR_FLOAT})
    {
        RECORD a(Make(ADK_VALUE, id));
        u8 value[16];
        for (u32 i = 0; i < 16; ++i)
            value[i] = static_cast<u8>(i + 1);
        a->SetValue(value);
        RECORD b(Factory().Create(ADK_VALUE, nullptr));
        ASSERT_TRUE(ReadBack(*b, Written(*a))) << id;
        EXPECT_EQ(b->GetType(), Class(id));
        EXPECT_TRUE(a->Equals(*b)) << id;
    }
}

TEST(ComAttributeData, PointerHoldingValuesAreNeverStored)
{
    for (const i32 id : {CLASS_KPF_COM_CLASS, CLASS_SCRIPTABLE_OBJECT, CLASS_GAME_OBJECT_3D_TARGET,
                         CLASS_GAME_OBJECT_VARIABLE})
    {
        RECORD r(Make(ADK_VALUE, id));
        EXPECT_EQ(Written(*r), LittleWords({1, static_cast<u32>(id), 0})) << id;
        // Stored bytes (forged addresses) are skipped: the value stays as constructed and the
        // stream stays aligned on what follows.
        const BYTES stored = LittleWords({1, static_cast<u32>(id), 8, 0x12345678, 0x9ABCDEF0, 77});
        CHUNK_STREAM stream(stored.data(), static_cast<u32>(stored.size()));
        ASSERT_TRUE(r->ReadBinary(stream)) << id;
        const u8* storage =
            static_cast<const u8*>(static_cast<COM_ATTRIBUTE_VALUE_DATA*>(r._record)->GetStorage());
        for (u32 i = 0; i < 8; ++i)
            EXPECT_EQ(storage[i], 0) << id;
        u32 next = 0;
        stream.ReadU32(next);
        EXPECT_EQ(next, 77u);
    }
}

TEST(ComAttributeData, ValueComparisons)
{
    struct CASE
    {
        i32 _classId;
        float _a[4];
        float _b[4];
        bool _equal;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const CASE cases[] = {
        {CLASS_ANGLE_3D, {0, 0, 0, 0}, {0.000009f, 0, 0, 0}, true},
        {CLASS_ANGLE_3D, {0, 0, 0, 0}, {0.00001f, 0, 0, 0}, false},
        {CLASS_VECTOR, {1, 2, 3, 4}, {1, 2, 3, 5}, true},
        {CLASS_VECTOR, {1, 2, 3, 4}, {1, 2, 4, 4}, false},
        {CLASS_QUATERNION, {1, 2, 3, 4}, {1, 2, 3, 5}, false},
        {CLASS_COLOR_FLOAT, {1, 2, 3, 4}, {1, 2, 3, 4}, true},
        {CLASS_POINT_2D, {1, 2, 9, 9}, {1, 2, 0, 0}, true},
        {CLASS_FLOAT, {nan, 0, 0, 0}, {nan, 0, 0, 0}, false},
        {CLASS_FLOAT, {2, 0, 0, 0}, {2, 0, 0, 0}, true},
    };
    for (const CASE& c : cases)
    {
        RECORD a(Make(ADK_VALUE, c._classId));
        RECORD b(Make(ADK_VALUE, c._classId));
        a->SetValue(c._a);
        b->SetValue(c._b);
        EXPECT_EQ(a->Equals(*b), c._equal) << c._classId << " " << c._b[0];
        EXPECT_EQ(a->EqualsValue(c._b), c._equal) << c._classId;
    }
    RECORD s(Make(ADK_VALUE, CLASS_SCRIPTABLE_OBJECT));
    RECORD t(Make(ADK_VALUE, CLASS_SCRIPTABLE_OBJECT));
    EXPECT_FALSE(s->Equals(*t));
    EXPECT_TRUE(s->Equals(*s));
    RECORD unset(Factory().Create(ADK_VALUE, nullptr));
    EXPECT_TRUE(unset->EqualsValue(nullptr));
    EXPECT_FALSE(s->EqualsValue(nullptr));
    RECORD i(Make(ADK_VALUE, CLASS_INT));
    EXPECT_FALSE(i->Equals(*s));
}

TEST(ComAttributeData, IdRecords)
{
    EnsureTestClasses();
    RECORD r(Make(ADK_INSTANCE_ID, TEST_OBJECT::CLASS_ID));
    COM_HANDLE instance = NewTestInstance(3);
    r->SetValue(&instance);
    EXPECT_EQ(static_cast<COM_ATTRIBUTE_ID_DATA*>(r._record)->GetInstanceId(), instance->GetInstanceId());
    EXPECT_TRUE(r->EqualsValue(&instance));
    COM_HANDLE out;
    r->GetValue(&out);
    EXPECT_EQ(out, instance);
    const BYTES bytes = Written(*r);
    EXPECT_EQ(bytes, LittleWords({2, TEST_OBJECT::CLASS_ID, static_cast<u32>(instance->GetInstanceId())}));
    RECORD back(Factory().Create(ADK_INSTANCE_ID, nullptr));
    ASSERT_TRUE(ReadBack(*back, bytes));
    EXPECT_TRUE(back->Equals(*r));

    // Version 1 names the instance: an empty name or one no archive-backed instance bears is 0.
    for (const char* name : {"", "nobody"})
    {
        RECORD v1(Factory().Create(ADK_INSTANCE_ID, nullptr));
        const BYTES stored =
            Concat(LittleWords({1, TEST_OBJECT::CLASS_ID, static_cast<u32>(std::strlen(name))}), Chars(name));
        ASSERT_TRUE(ReadBack(*v1, stored)) << name;
        EXPECT_EQ(static_cast<COM_ATTRIBUTE_ID_DATA*>(v1._record)->GetInstanceId(), 0) << name;
        COM_HANDLE none;
        v1->GetValue(&none);
        EXPECT_TRUE(none.IsEmpty());
    }
    COM_HANDLE empty;
    r->SetValue(&empty);
    EXPECT_EQ(static_cast<COM_ATTRIBUTE_ID_DATA*>(r._record)->GetInstanceId(), 0);
    EXPECT_TRUE(r->IsSet());
}

TEST(ComAttributeData, HandleRecordForms)
{
    EnsureTestClasses();
    RECORD empty(Make(ADK_HANDLE, TEST_OBJECT::CLASS_ID));
    EXPECT_EQ(Written(*empty), LittleWords({1, TEST_OBJECT::CLASS_ID, 0xFFFFFFFFu}));
    RECORD back(Factory().Create(ADK_HANDLE, nullptr));
    ASSERT_TRUE(ReadBack(*back, Written(*empty)));
    COM_HANDLE out = NewTestInstance(1);
    back->GetValue(&out);
    EXPECT_TRUE(out.IsEmpty());
    EXPECT_TRUE(back->Equals(*empty));
    EXPECT_TRUE(back->EqualsValue(nullptr));

    // A run-time instance (memory database) is embedded, and comes back as a rebuilt copy.
    COM_HANDLE instance = NewTestInstance(42);
    RECORD h(Make(ADK_HANDLE, TEST_OBJECT::CLASS_ID));
    h->SetValue(&instance);
    ASSERT_NE(static_cast<COM_ATTRIBUTE_HANDLE_DATA*>(h._record)->GetInner(), nullptr);
    EXPECT_EQ(static_cast<COM_ATTRIBUTE_HANDLE_DATA*>(h._record)->GetInner()->GetKind(),
              ADK_EMBEDDED_INSTANCE);
    EXPECT_TRUE(h->EqualsValue(&instance));
    EXPECT_FALSE(h->EqualsValue(nullptr));
    RECORD copy(Factory().Create(ADK_HANDLE, nullptr));
    ASSERT_TRUE(ReadBack(*copy, Written(*h)));
    COM_HANDLE rebuilt;
    copy->GetValue(&rebuilt);
    ASSERT_FALSE(rebuilt.IsEmpty());
    EXPECT_NE(rebuilt, instance);
    EXPECT_EQ(static_cast<TEST_OBJECT*>(rebuilt->GetObject())->_value, 42u);
    EXPECT_FALSE(h->Equals(*copy)); // both hold instances, and they differ

    RECORD cloned(h->Clone());
    EXPECT_TRUE(cloned->EqualsValue(&instance));
    const COM_HANDLE none;
    h->SetValue(&none);
    EXPECT_EQ(static_cast<COM_ATTRIBUTE_HANDLE_DATA*>(h._record)->GetInner(), nullptr);
}

TEST(ComAttributeData, EmbeddedImagesNamesAndComparison)
{
    EnsureTestClasses();
    COM_HANDLE instance = NewTestInstance(9);
    RECORD a(Make(ADK_EMBEDDED_INSTANCE, TEST_OBJECT::CLASS_ID));
    RECORD b(Make(ADK_EMBEDDED_INSTANCE, TEST_OBJECT::CLASS_ID));
    a->SetValue(&instance);
    b->SetValue(&instance);
    EXPECT_TRUE(a->Equals(*b));
    RECORD e1(Make(ADK_EMBEDDED_INSTANCE, TEST_OBJECT::CLASS_ID));
    RECORD e2(Make(ADK_EMBEDDED_INSTANCE, TEST_OBJECT::CLASS_ID));
    EXPECT_FALSE(e1->Equals(*e2));
    EXPECT_EQ(Written(*e1), LittleWords({1, TEST_OBJECT::CLASS_ID, 0}));

    // Image: 12, the name part, class id, then the instance's chunks.
    const BYTES bytes = Written(*a);
    RECORD c(Factory().Create(ADK_EMBEDDED_INSTANCE, nullptr));
    ASSERT_TRUE(ReadBack(*c, bytes));
    COM_HANDLE rebuilt;
    c->GetValue(&rebuilt);
    ASSERT_FALSE(rebuilt.IsEmpty());
    EXPECT_FALSE(rebuilt->HasName());
    EXPECT_EQ(static_cast<TEST_OBJECT*>(rebuilt->GetObject())->_value, 9u);
    EXPECT_TRUE(c->EqualsValue(&rebuilt));

    // Another name text names the rebuilt instance.
    BYTES named = bytes;
    std::memcpy(named.data() + 16, "Named_DynCIx", 12);
    RECORD d(Factory().Create(ADK_EMBEDDED_INSTANCE, nullptr));
    ASSERT_TRUE(ReadBack(*d, named));
    COM_HANDLE other;
    d->GetValue(&other);
    ASSERT_FALSE(other.IsEmpty());
    EXPECT_STREQ(other->GetName().GetData(), "Named_DynCIx");

    // Images of the same size differing in one byte are not equal (no instance held).
    BYTES changed = bytes;
    changed.back() ^= 1;
    RECORD x(Make(ADK_EMBEDDED_INSTANCE, TEST_OBJECT::CLASS_ID));
    RECORD y(Make(ADK_EMBEDDED_INSTANCE, TEST_OBJECT::CLASS_ID));
    CHUNK_STREAM sx(bytes.data() + 8, static_cast<u32>(bytes.size() - 8));
    CHUNK_STREAM sy(changed.data() + 8, static_cast<u32>(changed.size() - 8));
    ASSERT_TRUE(x->ReadBinaryBody(sx));
    ASSERT_TRUE(y->ReadBinaryBody(sy));
    EXPECT_FALSE(x->Equals(*y));
    RECORD z(Make(ADK_EMBEDDED_INSTANCE, TEST_OBJECT::CLASS_ID));
    CHUNK_STREAM sz(bytes.data() + 8, static_cast<u32>(bytes.size() - 8));
    ASSERT_TRUE(z->ReadBinaryBody(sz));
    EXPECT_TRUE(x->Equals(*z));
}

// Every proper prefix of a valid form fails cleanly; corrupt words fail without allocating what
// they claim.
TEST(ComAttributeData, TruncatedAndCorruptRecords)
{
    EnsureTestClasses();
    RECORD f(Make(ADK_VALUE, CLASS_FLOAT));
    RECORD s(Make(ADK_VALUE, CLASS_STRING));
    const STRING text("hello");
    s->SetValue(&text);
    RECORD id(Make(ADK_INSTANCE_ID, TEST_OBJECT::CLASS_ID));
    COM_HANDLE instance = NewTestInstance(5);
    id->SetValue(&instance);
    RECORD em(Make(ADK_EMBEDDED_INSTANCE, TEST_OBJECT::CLASS_ID));
    em->SetValue(&instance);
    RECORD h(Make(ADK_HANDLE, TEST_OBJECT::CLASS_ID));
    h->SetValue(&instance);
    struct FORM
    {
        u32 _kind;
        BYTES _bytes;
    };
    const FORM forms[] = {{ADK_VALUE, Written(*f)},
                          {ADK_VALUE, Written(*s)},
                          {ADK_INSTANCE_ID, Written(*id)},
                          {ADK_EMBEDDED_INSTANCE, Written(*em)},
                          {ADK_HANDLE, Written(*h)}};
    for (const FORM& form : forms)
    {
        RECORD whole(Factory().Create(form._kind, nullptr));
        EXPECT_TRUE(ReadBack(*whole, form._bytes)) << form._kind;
        for (size_t cut = 0; cut < form._bytes.size(); ++cut)
        {
            RECORD r(Factory().Create(form._kind, nullptr));
            const BYTES part(form._bytes.begin(), form._bytes.begin() + static_cast<long>(cut));
            EXPECT_FALSE(ReadBack(*r, part)) << form._kind << " cut at " << cut;
        }
    }
    const u32 huge = 0xFFFFFFF0u;
    const struct
    {
        u32 _kind;
        BYTES _bytes;
    } corrupt[] = {
        {ADK_VALUE, LittleWords({2, CLASS_FLOAT, 4, 0})},                 // version
        {ADK_VALUE, LittleWords({1, 99999, 4, 0})},                       // no such class
        {ADK_VALUE, LittleWords({1, CLASS_FLOAT, huge, 0})},              // size past the end
        {ADK_VALUE, LittleWords({1, CLASS_STRING, huge, 0})},             // text past the end
        {ADK_INSTANCE_ID, LittleWords({3, TEST_OBJECT::CLASS_ID, 1})},    // version
        {ADK_INSTANCE_ID, LittleWords({1, TEST_OBJECT::CLASS_ID, huge})}, // name past the end
        {ADK_EMBEDDED_INSTANCE, LittleWords({1, TEST_OBJECT::CLASS_ID, huge})},
        {ADK_EMBEDDED_INSTANCE, LittleWords({1, TEST_OBJECT::CLASS_ID, 8, huge, 0})},  // name in image
        {ADK_EMBEDDED_INSTANCE, LittleWords({1, TEST_OBJECT::CLASS_ID, 8, 0, 99999})}, // image class
        {ADK_HANDLE, LittleWords({1, TEST_OBJECT::CLASS_ID, 4, 1, TEST_OBJECT::CLASS_ID, 0xFFFFFFFFu})},
        {ADK_HANDLE, LittleWords({1, TEST_OBJECT::CLASS_ID, 3})},
        {ADK_HANDLE, LittleWords({1, TEST_OBJECT::CLASS_ID, 7})},
        {ADK_HANDLE, LittleWords({2, TEST_OBJECT::CLASS_ID, 0xFFFFFFFFu})},
    };
    for (const auto& c : corrupt)
    {
        RECORD r(Factory().Create(c._kind, nullptr));
        EXPECT_FALSE(ReadBack(*r, c._bytes)) << c._kind << " " << c._bytes.size();
    }
    // A chunk stream without data.
    RECORD r(Factory().Create(ADK_VALUE, nullptr));
    CHUNK_STREAM nothing(nullptr, 0);
    EXPECT_FALSE(r->ReadBinary(nothing));
}

TEST(ComAttributeData, KeyedForms)
{
    EnsureTestClasses();
    MAP_KEYED_STORE store;
    RECORD f(Make(ADK_VALUE, CLASS_FLOAT));
    const float two = 2.0f;
    f->SetValue(&two);
    ASSERT_TRUE(f->WriteKeyed(store, "P", "_3"));
    EXPECT_EQ(store.Int("P|CAD_VERSION_3"), 1);
    EXPECT_EQ(store.Int("P|CAD_TYPE_3"), CLASS_FLOAT);
    EXPECT_EQ(store.Text("P|CAD_DATA_3"), "2");
    RECORD g(Factory().Create(ADK_VALUE, nullptr));
    ASSERT_TRUE(g->ReadKeyed(store, "P", "_3"));
    EXPECT_EQ(FloatOf(*g), 2.0f);

    RECORD s(Make(ADK_VALUE, CLASS_STRING));
    const STRING text("a b");
    s->SetValue(&text);
    ASSERT_TRUE(s->WriteKeyed(store, "P", "_4"));
    EXPECT_EQ(store.Text("P|CAD_DATA_4"), "a b");
    store.Put("P", "Q", std::string("\"quoted\""));
    ASSERT_TRUE(s->ReadKeyedText(store, "P", "Q"));
    STRING back;
    s->GetValue(&back);
    EXPECT_STREQ(back.GetData(), "quoted");

    // Guards: a store that does not open, or is read-only, refuses.
    store._readOnly = true;
    EXPECT_FALSE(f->WriteKeyed(store, "P", "_5"));
    store._readOnly = false;
    store._opens = false;
    EXPECT_FALSE(g->ReadKeyed(store, "P", "_3"));
    store._opens = true;
    store._refuseWrites = true;
    EXPECT_FALSE(f->WriteKeyed(store, "P", "_6"));
    store._refuseWrites = false;

    // A handle record with an inner id record and an empty suffix.
    MAP_KEYED_STORE keys;
    COM_HANDLE instance = NewTestInstance(1);
    RECORD h(Make(ADK_HANDLE, TEST_OBJECT::CLASS_ID));
    COM_ATTRIBUTE_DATA* slot = nullptr;
    Factory().EnsureInstanceRecord(slot, Class(TEST_OBJECT::CLASS_ID), true, nullptr);
    slot->SetValue(&instance);
    ASSERT_TRUE(slot->WriteKeyed(keys, "", "CAD_DATA"));
    COM_ATTRIBUTE_DATA::Destroy(slot);
    const std::vector<std::string> innerKeys = {"|CAD_VERSIONCAD_DATA", "|CAD_TYPECAD_DATA",
                                                "|CAD_DATACAD_DATA"};
    EXPECT_EQ(keys._order, innerKeys);

    MAP_KEYED_STORE none;
    ASSERT_TRUE(h->WriteKeyed(none, "", ""));
    EXPECT_EQ(none.Int("|ATT_DATA_TYPE"), -1);
    RECORD hb(Factory().Create(ADK_HANDLE, nullptr));
    ASSERT_TRUE(hb->ReadKeyed(none, "", ""));
    EXPECT_EQ(static_cast<COM_ATTRIBUTE_HANDLE_DATA*>(hb._record)->GetInner(), nullptr);
    EXPECT_FALSE(hb->ReadKeyedText(none, "", "x"));

    // An embedded record without instance writes "", an odd-length text fails and stays empty.
    MAP_KEYED_STORE images;
    RECORD em(Make(ADK_EMBEDDED_INSTANCE, TEST_OBJECT::CLASS_ID));
    ASSERT_TRUE(em->WriteKeyed(images, "", ""));
    EXPECT_EQ(images.Text("|CAD_DATA"), "");
    RECORD emb(Factory().Create(ADK_EMBEDDED_INSTANCE, nullptr));
    ASSERT_TRUE(emb->ReadKeyed(images, "", ""));
    EXPECT_EQ(static_cast<COM_ATTRIBUTE_EMBEDDED_DATA*>(emb._record)->GetImageSize(), 0u);
    images.Put("", "CAD_DATA", std::string("ABC"));
    EXPECT_FALSE(emb->ReadKeyed(images, "", ""));
    EXPECT_EQ(static_cast<COM_ATTRIBUTE_EMBEDDED_DATA*>(emb._record)->GetImageSize(), 0u);

    // An embedded instance through its hexadecimal image.
    RECORD full(Make(ADK_EMBEDDED_INSTANCE, TEST_OBJECT::CLASS_ID));
    COM_HANDLE seven = NewTestInstance(7);
    full->SetValue(&seven);
    MAP_KEYED_STORE hex;
    ASSERT_TRUE(full->WriteKeyed(hex, "", ""));
    EXPECT_EQ(hex.Text("|CAD_DATA").substr(0, 8), "0C000000");
    RECORD fb(Factory().Create(ADK_EMBEDDED_INSTANCE, nullptr));
    ASSERT_TRUE(fb->ReadKeyed(hex, "", ""));
    COM_HANDLE rebuilt;
    fb->GetValue(&rebuilt);
    ASSERT_FALSE(rebuilt.IsEmpty());
    EXPECT_EQ(static_cast<TEST_OBJECT*>(rebuilt->GetObject())->_value, 7u);
}

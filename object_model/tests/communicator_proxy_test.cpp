// Proxies: mirrored properties of proxy classes, the target, forwarding, pushing and pulling, and
// the proxy's "CP_ATTR" chunk read back with its restored values pushed to the target.
#include "object_model/communicator_proxy.h"

#include "object_model/class_declaration.h"
#include "object_model/com_attribute_data.h"
#include "object_model/com_declarations.h"
#include "om_keyed_store.h"
#include "om_test_support.h"

#include "kernel/io/memory_stream.h"

#include "core/chunk_stream.h"

#include <gtest/gtest.h>

using namespace KMT;
using namespace KMT::TESTING;

namespace
{
struct TARGET_OBJECT : COMMUNICATOR
{
    static constexpr i32 CLASS_ID = 66972;
    static constexpr i32 ABSTRACT_CLASS_ID = 66973;
    TARGET_OBJECT(COM_INSTANCE* instance, COM_CLASS_DESCRIPTOR* cls) : COMMUNICATOR(instance, cls) {}
    i32 _a = 1;
    float _b = 2.0f;
};

struct COUNTING_PROXY : COMMUNICATOR_PROXY
{
    static constexpr i32 CLASS_ID = 66974;
    static constexpr i32 OWN_CLASS_ID = 66975;
    static constexpr i32 ABSTRACT_TARGET_CLASS_ID = 66976;
    COUNTING_PROXY(COM_INSTANCE* instance, COM_CLASS_DESCRIPTOR* cls) : COMMUNICATOR_PROXY(instance, cls) {}
    void OnAttributeChanged(COM_PROPERTY*) override { ++_changes; }
    i32 _changes = 0;
};

template <i32 ID> void DeclareTarget(COM_CLASS_DESCRIPTOR* d)
{
    DeclareObjectNatives<TARGET_OBJECT, ID>(d);
    TARGET_OBJECT probe(nullptr, nullptr);
    const auto offset = [&](const void* field)
    { return static_cast<i32>(static_cast<const u8*>(field) - reinterpret_cast<const u8*>(&probe)); };
    MODULE_ABC* registry = MODULE_ABC::Get();
    d->AddProperty("A", 0, 0, nullptr, registry->GetClassDescriptor(CLASS_INT), -1, -1)->_offset =
        offset(&probe._a);
    d->AddProperty("B", 0, 0, nullptr, registry->GetClassDescriptor(CLASS_FLOAT), -1, -1)->_offset =
        offset(&probe._b);
}

template <i32 ID> void DeclareProxy(COM_CLASS_DESCRIPTOR* d)
{
    DeclareObjectNatives<COUNTING_PROXY, ID>(d);
}

void DeclareOwnProxy(COM_CLASS_DESCRIPTOR* d)
{
    DeclareObjectNatives<COUNTING_PROXY, COUNTING_PROXY::OWN_CLASS_ID>(d);
    // The proxy's script state word stands for a property of the proxy class's own.
    d->AddProperty("Own", 0, 0, nullptr, MODULE_ABC::Get()->GetClassDescriptor(CLASS_INT), -1, -1)->_offset =
        56;
}

COM_PROXY_CLASS_DESCRIPTOR* ProxyClass(i32 id, i32 targetId, COM_DECLARATION_CALLBACK declare,
                                       const char* name)
{
    MODULE_ABC* registry = MODULE_ABC::Get();
    if (COM_CLASS_DESCRIPTOR* known = GetInstantiableClassDescriptor(id))
        return static_cast<COM_PROXY_CLASS_DESCRIPTOR*>(known);
    COM_PROXY_CLASS_DESCRIPTOR* cls = COM_CLASS_DESCRIPTOR::Construct<COM_PROXY_CLASS_DESCRIPTOR>(
        name, id, sizeof(COUNTING_PROXY), declare, registry->GetClassDescriptor(CLASS_COMMUNICATOR_PROXY), 2,
        64);
    cls->SetTargetClassId(static_cast<u32>(targetId));
    registry->RegisterClass(cls);
    cls->InheritFromParent();
    return cls;
}

void EnsureProxyClasses()
{
    EnsureTestClasses();
    MODULE_ABC* registry = MODULE_ABC::Get();
    if (GetInstantiableClassDescriptor(TARGET_OBJECT::CLASS_ID) == nullptr)
    {
        for (const i32 id : {TARGET_OBJECT::CLASS_ID, TARGET_OBJECT::ABSTRACT_CLASS_ID})
        {
            COM_CLASS_DESCRIPTOR* target = COM_CLASS_DESCRIPTOR::ConstructDerived(
                id == TARGET_OBJECT::CLASS_ID ? "OM_PROXY_TARGET" : "OM_ABSTRACT_TARGET", id, nullptr,
                sizeof(TARGET_OBJECT),
                id == TARGET_OBJECT::CLASS_ID ? DeclareTarget<TARGET_OBJECT::CLASS_ID>
                                              : DeclareTarget<TARGET_OBJECT::ABSTRACT_CLASS_ID>,
                nullptr, registry->GetClassDescriptor(CLASS_COMMUNICATOR), 2, 64);
            registry->RegisterClass(target);
            target->InheritFromParent();
        }
        COM_CLASS_DESCRIPTOR* abstractTarget =
            GetInstantiableClassDescriptor(TARGET_OBJECT::ABSTRACT_CLASS_ID);
        abstractTarget->SetClassFlags(abstractTarget->GetClassFlags() | COM_CLASS_DESCRIPTOR::CLASS_ABSTRACT);
    }
    ProxyClass(COUNTING_PROXY::CLASS_ID, TARGET_OBJECT::CLASS_ID, DeclareProxy<COUNTING_PROXY::CLASS_ID>,
               "OM_PROXY");
    ProxyClass(COUNTING_PROXY::OWN_CLASS_ID, TARGET_OBJECT::CLASS_ID, DeclareOwnProxy, "OM_OWN_PROXY");
    ProxyClass(COUNTING_PROXY::ABSTRACT_TARGET_CLASS_ID, TARGET_OBJECT::ABSTRACT_CLASS_ID,
               DeclareProxy<COUNTING_PROXY::ABSTRACT_TARGET_CLASS_ID>, "OM_ABSTRACT_PROXY");
}

struct PROXY
{
    COM_HANDLE _handle;
    COUNTING_PROXY* _object;
    explicit PROXY(i32 classId = COUNTING_PROXY::CLASS_ID)
    {
        EnsureProxyClasses();
        _handle = COM_HANDLE(GetInstantiableClassDescriptor(classId)->NewInstance(nullptr, true));
        _object = static_cast<COUNTING_PROXY*>(_handle.GetObject());
    }
    COUNTING_PROXY* operator->() const { return _object; }
    const COM_PROPERTY* Property(u32 i) const { return _object->GetClass()->GetProperties()[i]; }
    TARGET_OBJECT* Target() const
    {
        return _object->GetTarget().IsEmpty() ? nullptr
                                              : static_cast<TARGET_OBJECT*>(_object->GetTarget().GetObject());
    }
};
} // namespace

TEST(CommunicatorProxy, MirroredPropertiesComeFirst)
{
    EnsureProxyClasses();
    COM_PROXY_CLASS_DESCRIPTOR* own = static_cast<COM_PROXY_CLASS_DESCRIPTOR*>(
        GetInstantiableClassDescriptor(COUNTING_PROXY::OWN_CLASS_ID));
    own->RefreshMirroredProperties();
    const ARRAY<COM_PROPERTY*>& properties = own->GetProperties();
    ASSERT_EQ(properties.GetCount(), 3u);
    const char* names[] = {"A", "B", "Own"};
    for (u32 i = 0; i < 3; ++i)
    {
        EXPECT_STREQ(properties[i]->GetName(), names[i]);
        EXPECT_EQ(properties[i]->_index, i);
        EXPECT_EQ(properties[i]->IsProxyProperty(), i < 2);
    }
    own->DropMirroredProperties();
    EXPECT_EQ(own->GetProperties().GetCount(), 1u);
    own->RefreshMirroredProperties();
    EXPECT_EQ(own->GetProperties().GetCount(), 3u);
}

TEST(CommunicatorProxy, ForwardingPushAndPull)
{
    PROXY proxy;
    TARGET_OBJECT* target = proxy.Target();
    ASSERT_NE(target, nullptr);
    // Pulled at construction: the records follow the target.
    i32 a = 0;
    ASSERT_TRUE(GetPropertyValue(proxy._object, proxy.Property(0), &a));
    EXPECT_EQ(a, 1);
    target->_a = 4;
    ASSERT_TRUE(GetPropertyValue(proxy._object, proxy.Property(0), &a));
    EXPECT_EQ(a, 4);
    const i32 five = 5;
    const i32 before = proxy->_changes;
    ASSERT_TRUE(SetPropertyValue(proxy._object, proxy.Property(0), &five));
    EXPECT_EQ(target->_a, 5);
    EXPECT_EQ(proxy->_changes, before + 1);

    // Without forwarding the record changes and the target does not.
    proxy->SetMode(0);
    const i32 six = 6;
    ASSERT_TRUE(SetPropertyValue(proxy._object, proxy.Property(0), &six));
    EXPECT_EQ(target->_a, 5);
    ASSERT_TRUE(GetPropertyValue(proxy._object, proxy.Property(0), &a));
    EXPECT_EQ(a, 6);
    proxy->PushToTarget();
    EXPECT_EQ(target->_a, 6);

    // Pulling equal values calls no change hook; a different value calls it once.
    const i32 changes = proxy->_changes;
    proxy->PullFromTarget();
    EXPECT_EQ(proxy->_changes, changes);
    target->_b = 9.0f;
    proxy->PullFromTarget();
    EXPECT_EQ(proxy->_changes, changes + 1);

    // The current target again changes nothing.
    const COM_HANDLE same = proxy->GetTarget();
    proxy->SetTarget(same);
    EXPECT_EQ(proxy->_changes, changes + 1);
    // A new target is pulled.
    COM_HANDLE other(GetInstantiableClassDescriptor(TARGET_OBJECT::CLASS_ID)->NewInstance(nullptr, true));
    static_cast<TARGET_OBJECT*>(other.GetObject())->_a = 42;
    proxy->SetTarget(other);
    ASSERT_TRUE(GetPropertyValue(proxy._object, proxy.Property(0), &a));
    EXPECT_EQ(a, 42);
}

TEST(CommunicatorProxy, AbstractTargetClassLeavesNoTarget)
{
    PROXY proxy(COUNTING_PROXY::ABSTRACT_TARGET_CLASS_ID);
    EXPECT_TRUE(proxy->GetTarget().IsEmpty());
    const float value = 3.5f;
    ASSERT_TRUE(SetPropertyValue(proxy._object, proxy.Property(1), &value));
    float back = 0;
    ASSERT_TRUE(GetPropertyValue(proxy._object, proxy.Property(1), &back));
    EXPECT_EQ(back, 3.5f);
}

TEST(CommunicatorProxy, AttributeChunkRestoresAndPushes)
{
    for (const i32 classId : {COUNTING_PROXY::CLASS_ID, COUNTING_PROXY::OWN_CLASS_ID})
    {
        PROXY source(classId);
        source->GetInstance()->SetName("Proxy");
        const i32 seven = 7;
        ASSERT_TRUE(SetPropertyValue(source._object, source.Property(0), &seven));
        MEMORY_STREAM stream;
        COMMUNICATOR_PROXY::WriteProxyAttributeChunk(stream, source._object, nullptr);
        // The temporary export name is given back.
        EXPECT_STREQ(source->GetInstance()->GetName().GetData(), "Proxy");

        PROXY copy(classId);
        CHUNK_STREAM in(stream.GetBlock(), stream.GetSize());
        ASSERT_TRUE(COMMUNICATOR::ReadAttributeChunk3(in, copy._object));
        EXPECT_EQ(in.GetPosition(), stream.GetSize());
        EXPECT_NE(copy->GetMode() & COMMUNICATOR_PROXY::MODE_RESTORED, 0u);
        EXPECT_EQ(copy.Target()->_a, 7); // forwarded as it was set
        copy.Target()->_a = 0;
        copy->PushToTarget();
        EXPECT_EQ(copy.Target()->_a, 7);
        EXPECT_EQ(copy->GetMode() & COMMUNICATOR_PROXY::MODE_RESTORED, 0u);
    }
}

TEST(CommunicatorProxy, KeyedAttributesFromOwnRecords)
{
    PROXY proxy;
    proxy->SetMode(0);
    const i32 eight = 8;
    ASSERT_TRUE(SetPropertyValue(proxy._object, proxy.Property(0), &eight));
    TESTING::MAP_KEYED_STORE store;
    ASSERT_TRUE(proxy->WriteKeyedAttributes(store, ""));
    EXPECT_EQ(store.Int("|COM_NBR_ATTRIBS"), 2);
    EXPECT_EQ(store.Text("|COM_ATT_NAME_0"), "A");
    EXPECT_EQ(store.Text("|CAD_DATA_0"), "8");
}

TEST(CommunicatorProxy, GenericAccessorsReachTheProxyValue)
{
    PROXY proxy;
    const i32 three = 3;
    ASSERT_TRUE(proxy.Property(0)->SetNative(proxy._handle, &three));
    EXPECT_EQ(proxy.Target()->_a, 3);
    i32 back = 0;
    ASSERT_TRUE(proxy.Property(0)->GetNative(proxy._handle, &back));
    EXPECT_EQ(back, 3);
}

// The saved state of communicators: declared properties into a property tree and back, the save
// chunk "COM" 0 with its byte layout, truncated payloads, references through the save context.
#include "object_model/communicator.h"

#include "object_model/class_declaration.h"
#include "object_model/com_declarations.h"
#include "object_model/com_save_context.h"
#include "object_model/com_script_hooks.h"
#include "om_keyed_store.h"
#include "om_test_support.h"

#include "kernel/io/memory_stream.h"
#include "kernel/io/property_tree.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace KMT;
using namespace KMT::TESTING;

namespace
{
struct STATE_OBJECT : COMMUNICATOR
{
    static constexpr i32 CLASS_ID = 66970;
    static constexpr i32 COLOR_FLOAT_CLASS_ID = 66971;
    STATE_OBJECT(COM_INSTANCE* instance, COM_CLASS_DESCRIPTOR* cls) : COMMUNICATOR(instance, cls) {}

    u8 _bool = 0;
    char _char = 0;
    i16 _short = 0;
    i32 _int = 0;
    float _float = 0;
    u32 _color = 0;
    STRING _text;
    float _point[2] = {};
    float _angle[3] = {};
    alignas(16) float _quaternion[4] = {};
    alignas(16) float _vector[4] = {};
    void* _scriptable = nullptr;
    COM_HANDLE _reference;
    i32 _notSaved = 0;
    alignas(16) float _colorFloat[4] = {};
};

template <typename M> i32 OffsetOf(M STATE_OBJECT::*member)
{
    const STATE_OBJECT probe(nullptr, nullptr);
    return static_cast<i32>(reinterpret_cast<const u8*>(&(probe.*member)) -
                            reinterpret_cast<const u8*>(&probe));
}

template <typename M>
void Add(COM_CLASS_DESCRIPTOR* d, const char* name, i32 typeId, M STATE_OBJECT::*member, i32 storageKind = 0)
{
    COM_PROPERTY* property =
        d->AddProperty(name, storageKind, 0, nullptr, MODULE_ABC::Get()->GetClassDescriptor(typeId), -1, -1);
    property->_offset = OffsetOf(member);
}

void DeclareState(COM_CLASS_DESCRIPTOR* d)
{
    DeclareObjectNatives<STATE_OBJECT, STATE_OBJECT::CLASS_ID>(d);
    Add(d, "Bool", CLASS_BOOL, &STATE_OBJECT::_bool);
    Add(d, "Char", CLASS_CHAR, &STATE_OBJECT::_char, 1);
    Add(d, "Short", CLASS_SHORT, &STATE_OBJECT::_short, 3);
    Add(d, "Int", CLASS_INT, &STATE_OBJECT::_int, 6);
    Add(d, "Skipped", CLASS_INT, &STATE_OBJECT::_notSaved, 4);
    Add(d, "Float", CLASS_FLOAT, &STATE_OBJECT::_float);
    Add(d, "Color", CLASS_COLOR, &STATE_OBJECT::_color);
    Add(d, "Text", CLASS_STRING, &STATE_OBJECT::_text);
    Add(d, "Point", CLASS_POINT_2D, &STATE_OBJECT::_point);
    Add(d, "Angle", CLASS_ANGLE_3D, &STATE_OBJECT::_angle);
    Add(d, "Quaternion", CLASS_QUATERNION, &STATE_OBJECT::_quaternion);
    Add(d, "Vector", CLASS_VECTOR, &STATE_OBJECT::_vector);
    Add(d, "Scriptable", CLASS_SCRIPTABLE_OBJECT, &STATE_OBJECT::_scriptable);
    Add(d, "Reference", TEST_OBJECT::CLASS_ID, &STATE_OBJECT::_reference);
}

void DeclareColorFloat(COM_CLASS_DESCRIPTOR* d)
{
    DeclareObjectNatives<STATE_OBJECT, STATE_OBJECT::COLOR_FLOAT_CLASS_ID>(d);
    Add(d, "Int", CLASS_INT, &STATE_OBJECT::_int);
    Add(d, "ColorFloat", CLASS_COLOR_FLOAT, &STATE_OBJECT::_colorFloat);
    Add(d, "After", CLASS_INT, &STATE_OBJECT::_notSaved);
}

COM_CLASS_DESCRIPTOR* StateClass(i32 id)
{
    EnsureTestClasses();
    MODULE_ABC* registry = MODULE_ABC::Get();
    if (COM_CLASS_DESCRIPTOR* known = GetInstantiableClassDescriptor(id))
        return known;
    COM_CLASS_DESCRIPTOR* cls = COM_CLASS_DESCRIPTOR::ConstructDerived(
        id == STATE_OBJECT::CLASS_ID ? "OM_STATE_OBJECT" : "OM_COLOR_FLOAT_OBJECT", id, nullptr,
        sizeof(STATE_OBJECT), id == STATE_OBJECT::CLASS_ID ? DeclareState : DeclareColorFloat, nullptr,
        registry->GetClassDescriptor(CLASS_COMMUNICATOR), 2, 64);
    registry->RegisterClass(cls);
    cls->InheritFromParent();
    return cls;
}

struct STATE_INSTANCE
{
    COM_HANDLE _handle;
    STATE_OBJECT* _object;
    explicit STATE_INSTANCE(i32 classId = STATE_OBJECT::CLASS_ID)
        : _handle(StateClass(classId)->NewInstance(nullptr, true)),
          _object(static_cast<STATE_OBJECT*>(_handle->GetObject()))
    {
    }
    STATE_OBJECT* operator->() const { return _object; }
};

int g_scriptables[2];

bool FakeIdentity(const void* object, u64& id, u64& contextId)
{
    for (u32 i = 0; i < 2; ++i)
        if (object == &g_scriptables[i])
        {
            id = 10 + i;
            contextId = 20 + i;
            return true;
        }
    return false;
}

void* FakeFind(u64 id, u64 contextId)
{
    return id == 10 && contextId == 20 ? &g_scriptables[0] : nullptr;
}

class HOOKS_SCOPE
{
public:
    HOOKS_SCOPE() : _saved(GetComScriptHooks())
    {
        COM_SCRIPT_HOOKS hooks = _saved;
        hooks._scriptableObjectIdentity = FakeIdentity;
        hooks._findScriptableObject = FakeFind;
        SetComScriptHooks(hooks);
    }
    ~HOOKS_SCOPE() { SetComScriptHooks(_saved); }

private:
    COM_SCRIPT_HOOKS _saved;
};

void Fill(STATE_OBJECT& o, const COM_HANDLE& reference)
{
    o._bool = 1;
    o._char = 'x';
    o._short = -7;
    o._int = 123456;
    o._notSaved = 99;
    o._float = 2.5f;
    o._color = 0xFF102030u;
    o._text = "saved text";
    o._point[0] = 1;
    o._point[1] = 2;
    o._angle[2] = 3;
    const float q[4] = {0.5f, -0.5f, 0.25f, 1.0f};
    std::memcpy(o._quaternion, q, sizeof(q));
    o._vector[3] = 8;
    o._scriptable = &g_scriptables[0];
    o._reference = reference;
}

void ExpectSame(const STATE_OBJECT& a, const STATE_OBJECT& b)
{
    EXPECT_EQ(a._bool, b._bool);
    EXPECT_EQ(a._char, b._char);
    EXPECT_EQ(a._short, b._short);
    EXPECT_EQ(a._int, b._int);
    EXPECT_EQ(a._float, b._float);
    EXPECT_EQ(a._color, b._color);
    EXPECT_TRUE(a._text.Equals(b._text));
    EXPECT_EQ(std::memcmp(a._point, b._point, sizeof(a._point)), 0);
    EXPECT_EQ(std::memcmp(a._angle, b._angle, sizeof(a._angle)), 0);
    EXPECT_EQ(std::memcmp(a._quaternion, b._quaternion, sizeof(a._quaternion)), 0);
    EXPECT_EQ(std::memcmp(a._vector, b._vector, sizeof(a._vector)), 0);
    EXPECT_EQ(a._scriptable, b._scriptable);
}

// A save context whose table maps the saved reference to another instance.
struct MAPPING_SCOPE
{
    COM_SAVE_CONTEXT _context;
    MAPPING_SCOPE(const COM_HANDLE& saved, const COM_HANDLE& now)
    {
        COM_SAVE_CONTEXT::SetCurrent(&_context);
        COM_SAVE_CONTEXT::TYPE_GROUP& group =
            _context.GetRestoredTable().PushBack(COM_SAVE_CONTEXT::TYPE_GROUP());
        group._classId = static_cast<u32>(saved->GetClassId());
        group._entries.PushBack(COM_SAVE_CONTEXT::ENTRY{saved->GetInstanceId(), now, nullptr});
    }
    ~MAPPING_SCOPE()
    {
        _context.GetRestoredTable().Clear();
        COM_SAVE_CONTEXT::SetCurrent(nullptr);
    }
};
} // namespace

TEST(CommunicatorSavedState, TreeRoundTrip)
{
    HOOKS_SCOPE hooks;
    STATE_INSTANCE source;
    COM_HANDLE reference(GetInstantiableClassDescriptor(TEST_OBJECT::CLASS_ID)->NewInstance(nullptr, true));
    COM_HANDLE mapped(GetInstantiableClassDescriptor(TEST_OBJECT::CLASS_ID)->NewInstance(nullptr, true));
    Fill(*source._object, reference);
    PROPERTY_TREE tree(PROPERTY_TREE::FLAG_KEEP_NAMES);
    const PROPERTY_NODE node = tree.AddTopObject("Content");
    {
        COM_SAVE_CONTEXT context;
        COM_SAVE_CONTEXT::SetCurrent(&context);
        context.BeginSave();
        ASSERT_TRUE(source->SaveState(node));
        EXPECT_EQ(context.GetReferencedCount(), 1u);
        context.EndSave();
        COM_SAVE_CONTEXT::SetCurrent(nullptr);
    }
    const PROPERTY_NODE attributes = node.FindObject("attributes");
    ASSERT_TRUE(attributes.IsValid());
    EXPECT_EQ(attributes.ChildCount(), 13u); // storage kind 4 left out
    EXPECT_FALSE(attributes.Find("Skipped").IsValid());
    i32 color = 0;
    EXPECT_TRUE(attributes.ReadI32("Color", color));
    EXPECT_EQ(static_cast<u32>(color), 0xFF102030u);

    STATE_INSTANCE copy;
    MAPPING_SCOPE mapping(reference, mapped);
    ASSERT_TRUE(copy->LoadState(node));
    ExpectSame(*source._object, *copy._object);
    EXPECT_EQ(copy->_reference, mapped);
    EXPECT_EQ(copy->_notSaved, 0);

    // A scriptable object that no longer exists is skipped: the property keeps its value.
    STATE_INSTANCE other;
    Fill(*other._object, reference);
    other->_scriptable = &g_scriptables[1];
    PROPERTY_TREE second(PROPERTY_TREE::FLAG_KEEP_NAMES);
    const PROPERTY_NODE secondNode = second.AddTopObject("Content");
    ASSERT_TRUE(other->SaveState(secondNode));
    int* kept = &g_scriptables[0];
    copy->_scriptable = kept;
    ASSERT_TRUE(copy->LoadState(secondNode));
    EXPECT_EQ(copy->_scriptable, kept);
}

TEST(CommunicatorSavedState, TreeEdges)
{
    EnsureTestClasses();
    // No properties: no "attributes", true.
    COM_HANDLE bare(GetInstantiableClassDescriptor(TEST_OBJECT::CLASS_ID)->NewInstance(nullptr, true));
    PROPERTY_TREE tree(PROPERTY_TREE::FLAG_KEEP_NAMES);
    const PROPERTY_NODE node = tree.AddTopObject("Content");
    EXPECT_TRUE(bare->GetObject()->SaveState(node));
    EXPECT_EQ(node.ChildCount(), 0u);
    BYTE_BUFFER empty(16);
    COMMUNICATOR::WriteSaveChunk(empty, bare->GetObject());
    EXPECT_EQ(empty.GetLength(), 0u);

    // A COLOR_FLOAT property fails the save after the properties before it.
    STATE_INSTANCE colors(STATE_OBJECT::COLOR_FLOAT_CLASS_ID);
    const PROPERTY_NODE failed = tree.AddTopObject("Failed");
    EXPECT_FALSE(colors->SaveState(failed));
    EXPECT_EQ(failed.FindObject("attributes").ChildCount(), 1u);

    // No "attributes": true, nothing changes.
    STATE_INSTANCE target;
    target->_int = 5;
    EXPECT_TRUE(target->LoadState(tree.AddTopObject("Nothing")));
    EXPECT_EQ(target->_int, 5);
}

TEST(CommunicatorSavedState, SaveChunkLayoutAndRoundTrip)
{
    HOOKS_SCOPE hooks;
    STATE_INSTANCE colors(STATE_OBJECT::COLOR_FLOAT_CLASS_ID);
    colors->_int = 0x11223344;
    const float cf[4] = {1, 2, 3, 4};
    std::memcpy(colors->_colorFloat, cf, sizeof(cf));
    colors->_notSaved = 7;
    BYTE_BUFFER buffer(64);
    COMMUNICATOR::WriteSaveChunk(buffer, colors._object);
    // int, 16 bytes of COLOR_FLOAT, int: no names, no count.
    ASSERT_EQ(buffer.GetLength(), 24u);
    std::vector<u8> expected = LittleWords({0x11223344});
    const u8* floats = reinterpret_cast<const u8*>(cf);
    expected.insert(expected.end(), floats, floats + 16);
    const std::vector<u8> last = LittleWords({7});
    expected.insert(expected.end(), last.begin(), last.end());
    EXPECT_EQ(std::vector<u8>(buffer.GetData(), buffer.GetData() + 24), expected);

    STATE_INSTANCE source;
    COM_HANDLE reference(GetInstantiableClassDescriptor(TEST_OBJECT::CLASS_ID)->NewInstance(nullptr, true));
    COM_HANDLE mapped(GetInstantiableClassDescriptor(TEST_OBJECT::CLASS_ID)->NewInstance(nullptr, true));
    Fill(*source._object, reference);
    BYTE_BUFFER saved(256);
    COMMUNICATOR::WriteSaveChunk(saved, source._object);
    const std::vector<u8> bytes(saved.GetData(), saved.GetData() + saved.GetLength());

    STATE_INSTANCE copy;
    {
        MAPPING_SCOPE mapping(reference, mapped);
        MEMORY_STREAM in(const_cast<u8*>(bytes.data()), static_cast<u32>(bytes.size()));
        ASSERT_TRUE(COMMUNICATOR::ReadSaveChunk(in, copy._object));
        EXPECT_EQ(in.GetPosition(), bytes.size());
    }
    ExpectSame(*source._object, *copy._object);
    EXPECT_EQ(copy->_reference, mapped);
    EXPECT_FALSE(copy->GetInstance()->HasFlags(COMMUNICATOR::INSTANCE_RESTORING_ATTRIBUTES));

    // Every truncation fails without reading past the end.
    for (size_t cut = 0; cut < bytes.size(); ++cut)
    {
        STATE_INSTANCE part;
        MEMORY_STREAM in(const_cast<u8*>(bytes.data()), static_cast<u32>(cut));
        EXPECT_FALSE(COMMUNICATOR::ReadSaveChunk(in, part._object)) << cut;
        EXPECT_LE(in.GetPosition(), cut);
        EXPECT_FALSE(part->GetInstance()->HasFlags(COMMUNICATOR::INSTANCE_RESTORING_ATTRIBUTES));
    }
    // A text length past the bytes left.
    std::vector<u8> corrupt = bytes;
    const u32 textAt = 1 + 1 + 2 + 4 + 4 + 4;
    corrupt[textAt + 3] = 0x7F;
    STATE_INSTANCE bad;
    MEMORY_STREAM in(corrupt.data(), static_cast<u32>(corrupt.size()));
    EXPECT_FALSE(COMMUNICATOR::ReadSaveChunk(in, bad._object));
}

TEST(CommunicatorSavedState, ComSaveChunkIsRegisteredOnTheBaseClass)
{
    EnsureTestClasses();
    const COM_CLASS_DESCRIPTOR* base = MODULE_ABC::Get()->GetClassDescriptor(CLASS_COMMUNICATOR);
    EXPECT_NE(base->FindSaveChunkReader(MakeChunkTag("COM"), 0), nullptr);
    ASSERT_FALSE(base->GetSaveChunkWriters().IsEmpty());
    EXPECT_EQ(base->GetSaveChunkWriters()[0]->GetTag(), MakeChunkTag("COM"));
    // Derived classes write it first, before their own.
    const COM_CLASS_DESCRIPTOR* test = GetInstantiableClassDescriptor(TEST_OBJECT::CLASS_ID);
    ASSERT_GE(test->GetSaveChunkWriters().GetCount(), 2u);
    EXPECT_EQ(test->GetSaveChunkWriters()[0]->GetTag(), MakeChunkTag("COM"));
}

// ---------------------------------------------------------------------------------------------
// Attribute chunks.

namespace
{
std::vector<u8> ChunkOf(COMMUNICATOR* object)
{
    MEMORY_STREAM stream;
    COMMUNICATOR::WriteAttributeChunk(stream, object, nullptr);
    return std::vector<u8>(stream.GetBlock(), stream.GetBlock() + stream.GetSize());
}

std::vector<u8> Text(const char* text)
{
    std::vector<u8> out = LittleWords({static_cast<u32>(std::strlen(text))});
    out.insert(out.end(), text, text + std::strlen(text));
    return out;
}

std::vector<u8> Join(std::initializer_list<std::vector<u8>> parts)
{
    std::vector<u8> out;
    for (const std::vector<u8>& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

bool ReadWith(bool (*reader)(CHUNK_STREAM&, COMMUNICATOR*), const std::vector<u8>& bytes,
              COMMUNICATOR* object, u32* position = nullptr)
{
    CHUNK_STREAM stream(bytes.data(), static_cast<u32>(bytes.size()));
    const bool ok = reader(stream, object);
    if (position)
        *position = stream.GetPosition();
    return ok;
}
} // namespace

TEST(CommunicatorAttributeChunks, Format3RoundTripAndSkippedEntries)
{
    STATE_INSTANCE source;
    COM_HANDLE reference(GetInstantiableClassDescriptor(TEST_OBJECT::CLASS_ID)->NewInstance(nullptr, true));
    static_cast<TEST_OBJECT*>(reference->GetObject())->_value = 31;
    Fill(*source._object, reference);
    source->_scriptable = nullptr;
    const std::vector<u8> bytes = ChunkOf(source._object);
    u32 count = 0;
    std::memcpy(&count, bytes.data(), 4);
    EXPECT_EQ(count, 13u);

    STATE_INSTANCE copy;
    u32 position = 0;
    ASSERT_TRUE(ReadWith(COMMUNICATOR::ReadAttributeChunk3, bytes, copy._object, &position));
    EXPECT_EQ(position, bytes.size());
    ExpectSame(*source._object, *copy._object);
    // A run-time reference travels embedded: a rebuilt copy of the instance.
    ASSERT_FALSE(copy->_reference.IsEmpty());
    EXPECT_NE(copy->_reference, reference);
    EXPECT_EQ(static_cast<TEST_OBJECT*>(copy->_reference->GetObject())->_value, 31u);
    EXPECT_FALSE(copy->GetInstance()->HasFlags(COMMUNICATOR::INSTANCE_RESTORING_ATTRIBUTES));

    // An entry naming a removed property is read and dropped; the next one still applies.
    const std::vector<u8> entries =
        Join({LittleWords({2}), Text("Gone"), LittleWords({0, 1, CLASS_INT, 4, 5}), Text("Int"),
              LittleWords({0, 1, CLASS_INT, 4, 77})});
    STATE_INSTANCE target;
    ASSERT_TRUE(ReadWith(COMMUNICATOR::ReadAttributeChunk3, entries, target._object));
    EXPECT_EQ(target->_int, 77);

    // Count 0: four bytes, nothing changes.
    const std::vector<u8> none = LittleWords({0});
    ASSERT_TRUE(ReadWith(COMMUNICATOR::ReadAttributeChunk3, none, target._object, &position));
    EXPECT_EQ(position, 4u);
    EXPECT_EQ(target->_int, 77);

    // Truncated and corrupt payloads never read past the end; a count the bytes cannot hold fails.
    for (size_t cut = 0; cut < bytes.size(); ++cut)
    {
        STATE_INSTANCE part;
        const std::vector<u8> prefix(bytes.begin(), bytes.begin() + static_cast<long>(cut));
        ReadWith(COMMUNICATOR::ReadAttributeChunk3, prefix, part._object, &position);
        EXPECT_LE(position, cut);
    }
    EXPECT_FALSE(
        ReadWith(COMMUNICATOR::ReadAttributeChunk3, LittleWords({0x10000000, 0, 0}), target._object));
}

TEST(CommunicatorAttributeChunks, Formats1And2)
{
    STATE_INSTANCE target;
    COM_HANDLE reference(GetInstantiableClassDescriptor(TEST_OBJECT::CLASS_ID)->NewInstance(nullptr, true));
    target->_reference = reference;
    // Format 2: an int body, a reference with none flag 1, then a type no class has (ends the chunk).
    std::vector<u8> v2 = Join({LittleWords({3, CLASS_INT}),
                               Text("Int"),
                               LittleWords({4, 66}),
                               LittleWords({TEST_OBJECT::CLASS_ID}),
                               Text("Reference"),
                               {1},
                               LittleWords({99999}),
                               Text("Int"),
                               LittleWords({4, 5})});
    ASSERT_TRUE(ReadWith(COMMUNICATOR::ReadAttributeChunk2, v2, target._object));
    EXPECT_EQ(target->_int, 66);
    EXPECT_TRUE(target->_reference.IsEmpty());

    // Format 1: a text, then a reference by id whose name no instance bears.
    target->_reference = reference;
    std::vector<u8> v1 = Join({LittleWords({2, CLASS_STRING}),
                               Text("Text"),
                               Text("one"),
                               LittleWords({TEST_OBJECT::CLASS_ID}),
                               Text("Reference"),
                               {0, 0},
                               LittleWords({TEST_OBJECT::CLASS_ID}),
                               Text("nobody")});
    ASSERT_TRUE(ReadWith(COMMUNICATOR::ReadAttributeChunk1, v1, target._object));
    EXPECT_STREQ(target->_text.GetData(), "one");
    EXPECT_TRUE(target->_reference.IsEmpty());

    // Truncations fail or stop inside the bytes; a body past the end fails.
    using READER = bool (*)(CHUNK_STREAM&, COMMUNICATOR*);
    const std::pair<READER, const std::vector<u8>*> readers[] = {{COMMUNICATOR::ReadAttributeChunk1, &v1},
                                                                 {COMMUNICATOR::ReadAttributeChunk2, &v2}};
    for (const auto& [reader, all] : readers)
    {
        const std::vector<u8>& bytes = *all;
        for (size_t cut = 4; cut < bytes.size() - 8; ++cut)
        {
            STATE_INSTANCE part;
            u32 position = 0;
            const std::vector<u8> prefix(bytes.begin(), bytes.begin() + static_cast<long>(cut));
            ReadWith(reader, prefix, part._object, &position);
            EXPECT_LE(position, cut);
        }
    }
    const std::vector<u8> bad =
        Join({LittleWords({1, CLASS_INT}), Text("Int"), LittleWords({0x7FFFFFFF, 1})});
    EXPECT_FALSE(ReadWith(COMMUNICATOR::ReadAttributeChunk2, bad, target._object));
    EXPECT_FALSE(ReadWith(COMMUNICATOR::ReadAttributeChunk1, bad, target._object));
}

TEST(CommunicatorAttributeChunks, KeyedRoundTrip)
{
    STATE_INSTANCE source;
    COM_HANDLE reference(GetInstantiableClassDescriptor(TEST_OBJECT::CLASS_ID)->NewInstance(nullptr, true));
    Fill(*source._object, reference);
    source->_scriptable = nullptr;
    MAP_KEYED_STORE store;
    ASSERT_TRUE(source->WriteKeyedAttributes(store, "P"));
    EXPECT_EQ(store.Int("P|COM_VERSION"), 1);
    EXPECT_EQ(store.Int("P|COM_NBR_ATTRIBS"), 13);
    EXPECT_EQ(store.Text("P|COM_ATT_NAME_3"), "Int");
    EXPECT_EQ(store.Int("P|COM_ATT_DATA_TYPE_3"), 0);
    EXPECT_EQ(store.Text("P|CAD_DATA_3"), "123456");
    STATE_INSTANCE copy;
    ASSERT_TRUE(copy->ReadKeyedAttributes(store, "P", -1));
    EXPECT_EQ(copy->_int, 123456);
    EXPECT_EQ(copy->_short, -7);
    EXPECT_FALSE(copy->ReadKeyedAttributes(store, "P", 2));

    // Format 0: typed entries with value texts.
    MAP_KEYED_STORE old;
    old.Put("", "COM_NBR_ATTRIBS", 2);
    old.Put("", "COM_ATT_TYPE_0", CLASS_INT);
    old.Put("", "COM_ATT_NAME_0", std::string("Int"));
    old.Put("", "COM_ATT_DATA_0", std::string("42"));
    old.Put("", "COM_ATT_TYPE_1", TEST_OBJECT::CLASS_ID);
    old.Put("", "COM_ATT_NAME_1", std::string("Reference"));
    old.Put("", "COM_ATT_EXIST_1", 0);
    copy->_reference = reference;
    ASSERT_TRUE(copy->ReadKeyedAttributes(old, "", 0));
    EXPECT_EQ(copy->_int, 42);
    EXPECT_TRUE(copy->_reference.IsEmpty());
}

TEST(CommunicatorAttributeChunks, AttributeValuesOfRunTimeClasses)
{
    EnsureTestClasses();
    STATE_INSTANCE object;
    COM_CLASS_DESCRIPTOR* cls = object->GetClass();
    // A class made at run time keeps records for its flag-8 properties only.
    COM_PROPERTY* held = cls->GetProperties()[3];
    const u32 formFlags = cls->GetFormFlags();
    cls->SetFormFlags(formFlags | COM_CLASS_DESCRIPTOR::FORM_DYNAMIC);
    held->_flags |= COM_PROPERTY::FLAG_DYNAMIC_ATTRIBUTE;
    held->_dynamicAttributeIndex = 0;
    object->BuildAttributeValues(cls);
    ASSERT_NE(object->GetAttributeRecord(held), nullptr);
    EXPECT_EQ(object->GetAttributeRecord(cls->GetProperties()[0]), nullptr);
    const i32 value = 808;
    ASSERT_TRUE(SetPropertyValue(object._object, held, &value));
    EXPECT_EQ(object->_int, 0); // the record holds it, not the member
    i32 back = 0;
    ASSERT_TRUE(GetPropertyValue(object._object, held, &back));
    EXPECT_EQ(back, 808);
    object->FreeAttributeValues(cls);
    EXPECT_EQ(object->GetAttributeRecord(held), nullptr);
    held->_flags &= ~COM_PROPERTY::FLAG_DYNAMIC_ATTRIBUTE;
    held->_dynamicAttributeIndex = 0xFFFF;
    cls->SetFormFlags(formFlags);
}

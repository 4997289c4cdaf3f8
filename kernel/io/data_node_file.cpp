// DATA_NODE text forms: JSON through RapidJSON, XML through RapidXML, and the whole-file
// readers and writer.
#include "kernel/io/data_node.h"

#include "core/mem.h"
#include "kernel/io/file.h"
#include "kernel/io/file_stream.h"

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidxml/rapidxml.hpp>

#include <cmath>
#include <cstring>
#include <exception>
#include <new>

namespace KMT
{
namespace
{
// ---------------------------------------------------------------------------------------------
// JSON reading

// Bounded depth check before any node is added, so a refused document leaves the node as it was.
bool JsonDepthWithin(const rapidjson::Value& value, u32 depth)
{
    if (depth >= DATA_NODE::MAX_DEPTH)
        return false;
    if (value.IsObject())
    {
        for (auto member = value.MemberBegin(); member != value.MemberEnd(); ++member)
        {
            if (!JsonDepthWithin(member->value, depth + 1))
                return false;
        }
    }
    else if (value.IsArray())
    {
        for (const rapidjson::Value& element : value.GetArray())
        {
            if (!JsonDepthWithin(element, depth + 1))
                return false;
        }
    }
    return true;
}

void AddJsonValue(DATA_NODE& parent, const char* name, i32 nameLength, const rapidjson::Value& value);

void AddJsonMembers(DATA_NODE& node, const rapidjson::Value& object)
{
    for (auto member = object.MemberBegin(); member != object.MemberEnd(); ++member)
        AddJsonValue(node, member->name.GetString(), static_cast<i32>(member->name.GetStringLength()),
                     member->value);
}

void AddJsonElements(DATA_NODE& node, const rapidjson::Value& array)
{
    for (const rapidjson::Value& element : array.GetArray())
        AddJsonValue(node, "", 0, element);
}

void AddJsonValue(DATA_NODE& parent, const char* name, i32 nameLength, const rapidjson::Value& value)
{
    if (value.IsNull())
        return;
    DATA_NODE* child = parent.AddChild(nullptr);
    child->SetName(name, nameLength);
    if (value.IsBool())
        child->SetBool(value.GetBool());
    else if (value.IsObject())
        AddJsonMembers(*child, value);
    else if (value.IsArray())
    {
        child->SetKind(DNK_ARRAY);
        AddJsonElements(*child, value);
    }
    else if (value.IsString())
        child->SetString(value.GetString(), static_cast<i32>(value.GetStringLength()));
    else if (value.IsDouble())
        child->SetDouble(value.GetDouble());
    else if (value.IsInt64())
        child->SetInt64(value.GetInt64());
    else
        child->SetInt64(static_cast<i64>(value.GetUint64()));
}

// ---------------------------------------------------------------------------------------------
// JSON writing

class JSON_TEXT_OUTPUT
{
public:
    using Ch = char;
    explicit JSON_TEXT_OUTPUT(STRING& out) : _out(out) {}
    ~JSON_TEXT_OUTPUT() { Flush(); }
    void Put(char c)
    {
        if (_used == sizeof(_buffer))
            Flush();
        _buffer[_used++] = c;
    }
    void Flush()
    {
        if (_used)
            _out.AppendBuffer(_buffer, static_cast<i32>(_used));
        _used = 0;
    }

private:
    STRING& _out;
    char _buffer[1024];
    u32 _used = 0;
};

using JSON_WRITER = rapidjson::PrettyWriter<JSON_TEXT_OUTPUT>;

void WriteJsonDouble(JSON_WRITER& writer, double value)
{
    // RapidJSON refuses these mid-document; null keeps the output well-formed.
    if (std::isfinite(value))
        writer.Double(value);
    else
        writer.Null();
}

void WriteTypedArray(JSON_WRITER& writer, const DATA_NODE& node)
{
    const u32 count = node.GetTypedArrayCount();
    const u8* data = node.GetTypedArrayData();
    const u32 width = DATA_NODE::ElementWidth(node.GetFlags());
    writer.StartArray();
    for (u32 i = 0; i < count; ++i)
    {
        const u8* element = data + i * width;
        if (node.GetKind() == DNK_BOOL_ARRAY)
            writer.Bool(element[0] != 0);
        else if (node.GetKind() == DNK_INTEGER_ARRAY)
        {
            i64 value = 0;
            if (width == 1)
                value = static_cast<i8>(element[0]);
            else if (width == 2)
            {
                i16 v;
                std::memcpy(&v, element, 2);
                value = v;
            }
            else if (width == 4)
            {
                i32 v;
                std::memcpy(&v, element, 4);
                value = v;
            }
            else
                std::memcpy(&value, element, 8);
            writer.Int64(value);
        }
        else if (width == 4)
        {
            float v;
            std::memcpy(&v, element, 4);
            WriteJsonDouble(writer, v);
        }
        else
        {
            double v;
            std::memcpy(&v, element, 8);
            WriteJsonDouble(writer, v);
        }
    }
    writer.EndArray();
}

// Keys only inside objects (an unnamed member gets the empty key), never in arrays or at the top.
void WriteJsonNode(JSON_WRITER& writer, const DATA_NODE& node, bool inObject)
{
    if (inObject)
        writer.Key(node.GetName().GetData(), static_cast<rapidjson::SizeType>(node.GetName().GetLength()));
    switch (node.GetKind())
    {
    case DNK_BOOL:
        writer.Bool(node.GetBool());
        break;
    case DNK_INTEGER:
        writer.Int64(node.GetInt64());
        break;
    case DNK_DOUBLE:
        WriteJsonDouble(writer, DATA_NODE_REF(&node).GetDouble());
        break;
    case DNK_STRING:
    {
        const STRING text = node.GetString();
        writer.String(text.GetData(), static_cast<rapidjson::SizeType>(text.GetLength()));
        break;
    }
    case DNK_BOOL_ARRAY:
    case DNK_INTEGER_ARRAY:
    case DNK_FLOAT_ARRAY:
        WriteTypedArray(writer, node);
        break;
    case DNK_ARRAY:
        writer.StartArray();
        for (u32 i = 0; i < node.GetChildCount(); ++i)
            WriteJsonNode(writer, *node.GetChildAt(i), false);
        writer.EndArray();
        break;
    case DNK_ELEMENT:
        writer.StartObject();
        for (u32 i = 0; i < node.GetChildCount(); ++i)
            WriteJsonNode(writer, *node.GetChildAt(i), true);
        writer.EndObject();
        break;
    default:
        writer.Null();
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// XML reading

// RapidXML descends once per nested element: measure the nesting first, so a hostile file cannot
// exhaust the stack. Comments, CDATA, declarations and quoted attribute values are skipped.
bool XmlDepthWithin(const char* text, u32 length)
{
    const char* p = text;
    const char* end = text + length;
    u32 depth = 0;
    auto skipPast = [&](const char* marker)
    {
        const size_t markerLength = std::strlen(marker);
        while (p < end &&
               !(static_cast<size_t>(end - p) >= markerLength && std::memcmp(p, marker, markerLength) == 0))
            ++p;
        p = p < end ? p + markerLength : end;
    };
    while (p < end)
    {
        if (*p != '<')
        {
            ++p;
            continue;
        }
        const size_t left = static_cast<size_t>(end - p);
        if (left >= 4 && std::memcmp(p, "<!--", 4) == 0)
            skipPast("-->");
        else if (left >= 9 && std::memcmp(p, "<![CDATA[", 9) == 0)
            skipPast("]]>");
        else if (left >= 2 && p[1] == '?')
            skipPast("?>");
        else if (left >= 2 && p[1] == '!')
            skipPast(">");
        else if (left >= 2 && p[1] == '/')
        {
            if (depth)
                --depth;
            skipPast(">");
        }
        else
        {
            char quote = 0;
            char previous = 0;
            ++p;
            while (p < end && (quote || *p != '>'))
            {
                if (quote && *p == quote)
                    quote = 0;
                else if (!quote && (*p == '"' || *p == '\''))
                    quote = *p;
                previous = *p;
                ++p;
            }
            if (p < end)
                ++p;
            if (previous != '/' && ++depth >= DATA_NODE::MAX_DEPTH)
                return false;
        }
    }
    return true;
}

void ConvertXmlNode(DATA_NODE& node, const rapidxml::xml_node<>& xml)
{
    node.SetName(xml.name(), static_cast<i32>(xml.name_size()));
    for (const rapidxml::xml_attribute<>* attribute = xml.first_attribute(); attribute;
         attribute = attribute->next_attribute())
    {
        DATA_NODE* child = node.AddChild(nullptr);
        child->SetName(attribute->name(), static_cast<i32>(attribute->name_size()));
        child->SetString(attribute->value(), static_cast<i32>(attribute->value_size()));
    }
    for (const rapidxml::xml_node<>* xmlChild = xml.first_node(); xmlChild;
         xmlChild = xmlChild->next_sibling())
    {
        DATA_NODE* child = node.AddChild(nullptr);
        // Text content becomes a nameless, valueless element: only its presence is kept.
        if (xmlChild->type() == rapidxml::node_element)
            ConvertXmlNode(*child, *xmlChild);
    }
}

// Reads a whole file into a MEM block with a terminating zero; null when it does not open.
char* ReadWholeFile(const char* path, u32 fileRoot, u32& size)
{
    FILE file(fileRoot);
    if (!file.Open(path, FM_READ, false))
        return nullptr;
    size = file.GetSize();
    char* text = static_cast<char*>(MEM::Allocate(size + 1));
    const bool read = size == 0 || file.ReadAt(text, 0, size, true);
    file.Close();
    if (!read)
    {
        MEM::Free(text);
        return nullptr;
    }
    text[size] = 0;
    return text;
}
} // namespace

bool DATA_NODE::ParseJson(const char* text, u32 length)
{
    rapidjson::Document document;
    // The iterative parser keeps hostile nesting off the stack.
    document.Parse<rapidjson::kParseIterativeFlag>(text ? text : "", text ? length : 0);
    if (document.HasParseError())
        return false;
    if (!document.IsObject() && !document.IsArray())
        return false;
    if (!JsonDepthWithin(document, 0))
        return false;
    if (document.IsObject())
        AddJsonMembers(*this, document);
    else
    {
        SetKind(DNK_ARRAY);
        AddJsonElements(*this, document);
    }
    return true;
}

bool DATA_NODE::WriteJson(STRING& out) const
{
    {
        JSON_TEXT_OUTPUT output(out);
        JSON_WRITER writer(output);
        writer.SetIndent(' ', 4);
        WriteJsonNode(writer, *this, false);
    }
    return true;
}

bool DATA_NODE::ParseXml(const char* text, u32 length)
{
    if (!text || !XmlDepthWithin(text, length))
        return false;
    // RapidXML parses in place and needs the terminating zero.
    char* buffer = static_cast<char*>(MEM::Allocate(length + 1));
    std::memcpy(buffer, text, length);
    buffer[length] = 0;
    rapidxml::xml_document<>* document = new rapidxml::xml_document<>();
    bool ok = false;
    try
    {
        document->parse<0>(buffer);
        const rapidxml::xml_node<>* root = document->first_node();
        if (root)
        {
            ConvertXmlNode(*this, *root);
            ok = true;
        }
    }
    catch (const rapidxml::parse_error&)
    {
        ok = false;
    }
    catch (const std::exception&)
    {
        ok = false;
    }
    delete document;
    MEM::Free(buffer);
    return ok;
}

bool LoadDataTreeFile(DATA_NODE& node, const char* path)
{
    u32 size = 0;
    char* text = ReadWholeFile(path, 2, size);
    if (!text)
        return false;
    const bool ok = node.ParseJson(text, size);
    MEM::Free(text);
    return ok;
}

bool SaveDataTreeFile(const DATA_NODE& node, const char* path)
{
    FILE_STREAM stream;
    if (!stream.Open(path, FSM_CREATE, 0, FILE_ROOT_AS_GIVEN))
        return false;
    STRING text;
    node.WriteJson(text);
    stream.WriteRaw(text.GetData(), static_cast<u32>(text.GetLength()));
    return stream.Close(true);
}

bool LoadXmlTreeFile(DATA_NODE& node, const char* path)
{
    u32 size = 0;
    char* text = ReadWholeFile(path, FILE_ROOT_AS_GIVEN, size);
    if (!text)
        return false;
    const bool ok = node.ParseXml(text, size);
    MEM::Free(text);
    return ok;
}
} // namespace KMT

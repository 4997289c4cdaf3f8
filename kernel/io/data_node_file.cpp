// DATA_NODE text forms: JSON through RapidJSON, XML through RapidXML, and the whole-file
// readers and writer.
#include "kernel/io/data_node.h"
#include "core/string.h"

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

// RapidXML descends once per nested element. Before it runs, this walk follows the same grammar
// as RapidXML's default parse (names, attributes and their quotes, comments, CDATA, declarations,
// DOCTYPE) without recursion and counts the open elements, so a hostile file cannot exhaust the
// stack. Where RapidXML would stop with an error the walk refuses the text: RapidXML never gets
// deeper than the walk has looked.
class XML_NESTING_WALK
{
public:
    XML_NESTING_WALK(const char* text, u32 length) : _p(text), _end(text + length) {}

    bool Within()
    {
        if (At(0) == '\xEF' && At(1) == '\xBB' && At(2) == '\xBF')
            _p += 3;
        u32 depth = 0;
        for (;;)
        {
            SkipWhitespace();
            const char c = At(0);
            if (depth == 0)
            {
                if (c == 0)
                    return true;
                if (c != '<')
                    return false;
            }
            else if (c == 0)
                return false;
            else if (c != '<')
            {
                while (At(0) != '<' && At(0) != 0)
                    ++_p; // text content runs to the next '<'
                continue;
            }
            if (depth > 0 && At(1) == '/')
            {
                _p += 2;
                SkipWhile(IsNameChar);
                SkipWhitespace();
                if (At(0) != '>')
                    return false;
                ++_p;
                --depth;
                continue;
            }
            ++_p;
            bool opened = false;
            if (!Node(opened))
                return false;
            if (opened && ++depth >= DATA_NODE::MAX_DEPTH)
                return false;
        }
    }

private:
    // The byte at the position plus i, 0 past the end (RapidXML reads a terminated copy).
    char At(size_t i) const { return static_cast<size_t>(_end - _p) > i ? _p[i] : 0; }

    static bool IsNameChar(char c) { return c != 0 && !IsAsciiBlank(c) && c != '/' && c != '>' && c != '?'; }
    static bool IsAttributeNameChar(char c) { return IsNameChar(c) && c != '<' && c != '=' && c != '!'; }

    void SkipWhitespace() { SkipWhile(IsAsciiBlank); }
    void SkipWhile(bool (*test)(char))
    {
        while (test(At(0)))
            ++_p;
    }
    bool SkipPast(const char* marker)
    {
        const size_t length = std::strlen(marker);
        for (;;)
        {
            bool match = true;
            for (size_t i = 0; i < length && match; ++i)
                match = At(i) == marker[i];
            if (match)
            {
                _p += length;
                return true;
            }
            if (At(0) == 0)
                return false;
            ++_p;
        }
    }
    bool Matches(const char* word) const
    {
        for (size_t i = 0; word[i] != 0; ++i)
            if (At(i) != word[i])
                return false;
        return true;
    }

    // One node after its '<'; opened tells an element whose contents follow.
    bool Node(bool& opened)
    {
        opened = false;
        if (At(0) == '?')
            return SkipPast("?>"); // declarations and processing instructions
        if (At(0) == '!')
        {
            if (Matches("!--"))
            {
                _p += 3;
                return SkipPast("-->");
            }
            if (Matches("![CDATA["))
            {
                _p += 8;
                return SkipPast("]]>");
            }
            if (Matches("!DOCTYPE") && IsAsciiBlank(At(8)))
            {
                _p += 9;
                return Doctype();
            }
            ++_p;
            return SkipPast(">");
        }
        return Element(opened);
    }

    bool Doctype()
    {
        while (At(0) != '>')
        {
            if (At(0) == 0)
                return false;
            if (At(0) != '[')
            {
                ++_p;
                continue;
            }
            ++_p;
            for (u32 brackets = 1; brackets > 0; ++_p)
            {
                const char c = At(0);
                if (c == 0)
                    return false;
                if (c == '[')
                    ++brackets;
                else if (c == ']')
                    --brackets;
            }
        }
        ++_p;
        return true;
    }

    bool Element(bool& opened)
    {
        // Names hold any byte but blanks and / > ? (quotes included).
        const char* name = _p;
        SkipWhile(IsNameChar);
        if (_p == name)
            return false;
        SkipWhitespace();
        while (IsAttributeNameChar(At(0)))
        {
            SkipWhile(IsAttributeNameChar);
            SkipWhitespace();
            if (At(0) != '=')
                return false;
            ++_p;
            SkipWhitespace();
            const char quote = At(0);
            if (quote != '\'' && quote != '"')
                return false;
            ++_p;
            while (At(0) != quote && At(0) != 0)
                ++_p;
            if (At(0) != quote)
                return false;
            ++_p;
            SkipWhitespace();
        }
        if (At(0) == '>')
        {
            ++_p;
            opened = true;
            return true;
        }
        if (At(0) == '/' && At(1) == '>')
        {
            _p += 2;
            return true;
        }
        return false;
    }

    const char* _p;
    const char* _end;
};

bool XmlDepthWithin(const char* text, u32 length)
{
    return XML_NESTING_WALK(text, length).Within();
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

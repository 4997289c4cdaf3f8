// The stored relay graph and its connector record.
#include "tools/sample_graphs.h"

#include "tools/archive_writer.h"
#include "tools/stored_communicators.h"

#include <cstring>

namespace KMT
{
namespace
{
void PutStoredText(std::vector<u8>& out, const std::string& text)
{
    PutLittle32(out, static_cast<u32>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

STORED_GRAPH_ELEMENT ElementWithData(const char* typeName, std::vector<u8> extraData)
{
    STORED_GRAPH_ELEMENT element = StoredGraphElement(typeName);
    element._extraData = std::move(extraData);
    return element;
}
} // namespace

std::vector<u8> BuildVariableAccessExtraData(const std::string& alias, const std::string& variable,
                                             bool dynamic)
{
    std::vector<u8> out;
    // The leading word is ignored.
    PutLittle32(out, 0);
    PutLittle32(out, StoredGraphCrc32(alias));
    PutLittle32(out, StoredGraphCrc32(variable));
    out.push_back(dynamic ? 1 : 0);
    return out;
}

std::vector<u8> BuildLocalVariableExtraData(const std::string& name)
{
    std::vector<u8> out;
    PutLittle32(out, 0);
    PutStoredText(out, name);
    return out;
}

std::vector<u8> BuildLocalVariableExtraData(const std::string& name, float defaultValue)
{
    std::vector<u8> out = BuildLocalVariableExtraData(name);
    u32 bits = 0;
    std::memcpy(&bits, &defaultValue, sizeof(bits));
    PutLittle32(out, bits);
    return out;
}

STORED_GRAPH SampleRelayGraph()
{
    STORED_GRAPH graph;
    graph._version = 3;
    graph._names = {"Target"};
    graph._elements.push_back(
        ElementWithData("VCE_GET_VARIABLE_FLOAT", BuildVariableAccessExtraData("Target", "In")));
    STORED_GRAPH_ELEMENT setLocal =
        ElementWithData("VCE_SET_LOCAL_VARIABLE_FLOAT", BuildLocalVariableExtraData("Relay"));
    setLocal._links.push_back({"Input", 1, 0, "Value"});
    graph._elements.push_back(setLocal);
    graph._elements.push_back(
        ElementWithData("VCE_GET_LOCAL_VARIABLE_FLOAT", BuildLocalVariableExtraData("Relay", 0.0f)));
    STORED_GRAPH_ELEMENT setOut =
        ElementWithData("VCE_SET_VARIABLE_FLOAT", BuildVariableAccessExtraData("Target", "Out"));
    setOut._links.push_back({"Value", 1, 2, "Value"});
    graph._elements.push_back(setOut);
    return graph;
}

std::vector<u8> BuildVariableConnectorRecord(const STORED_GRAPH& graph)
{
    return BuildStoredChunk("VCCI_CHK", 0, BuildGraphStream(graph));
}

void AddVariableConnectorSample(ARCHIVE_WRITER& writer)
{
    writer.AddEntry(STORED_VARIABLE_CONNECTOR_CLASS, SAMPLE_RELAY_CONNECTOR_INSTANCE,
                    BuildVariableConnectorRecord(SampleRelayGraph()));
}
} // namespace KMT

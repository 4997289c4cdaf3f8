// The stored relay graph and its connector record.
#include "tools/sample_graphs.h"

#include "tools/archive_writer.h"
#include "tools/stored_communicators.h"
#include "tools/variable_element_blocks.h"

namespace KMT
{
STORED_GRAPH SampleRelayGraph()
{
    STORED_GRAPH graph;
    graph._version = 3;
    graph._names = {"Target"};
    graph._elements.push_back(StoredVariableElement("VCE_GET_VARIABLE_FLOAT", "Target", "In", true));
    STORED_GRAPH_ELEMENT setLocal = StoredLocalVariableElement("VCE_SET_LOCAL_VARIABLE_FLOAT", "Relay");
    setLocal._links.push_back({"Input", 1, 0, "Value"});
    graph._elements.push_back(setLocal);
    graph._elements.push_back(
        StoredLocalVariableElement("VCE_GET_LOCAL_VARIABLE_FLOAT", "Relay", StoredBlockFloat(0.0f)));
    STORED_GRAPH_ELEMENT setOut = StoredVariableElement("VCE_SET_VARIABLE_FLOAT", "Target", "Out", true);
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

// Stored graph classes for the sample archive and the program's tests: a VARIABLE_CONNECTOR
// record whose graph copies the float "In" of the alias "Target" into its "Out" through a local
// variable.
#pragma once

#include "tools/graph_stream_writer.h"

#include "core/types.h"

#include <vector>

namespace KMT
{
class ARCHIVE_WRITER;

constexpr u32 STORED_VARIABLE_CONNECTOR_CLASS = 42;
constexpr u32 SAMPLE_RELAY_CONNECTOR_INSTANCE = 100;

// Version 3, alias "Target", in evaluation order: get "In" of "Target", set the local "Relay",
// get it, set "Out" of "Target".
STORED_GRAPH SampleRelayGraph();
// The connector's stored record: the "VCCI_CHK" chunk (version 0) around the graph stream.
std::vector<u8> BuildVariableConnectorRecord(const STORED_GRAPH& graph);
// The relay connector as 42:100.
void AddVariableConnectorSample(ARCHIVE_WRITER& writer);
} // namespace KMT

// VCE_GRAPH_SORTER: puts a graph definition's elements in dependency order and takes out the
// elements that cannot run.
#pragma once

#include "core/array.h"
#include "core/types.h"

namespace KMT
{
class VCE_ELEMENT;
class VCE_GRAPH;

class VCE_GRAPH_SORTER
{
public:
    explicit VCE_GRAPH_SORTER(VCE_GRAPH& graph) : _graph(&graph) {}
    VCE_GRAPH_SORTER(const VCE_GRAPH_SORTER&) = delete;
    VCE_GRAPH_SORTER& operator=(const VCE_GRAPH_SORTER&) = delete;
    // Hands the elements it took out to the graph, which deletes them with the others.
    virtual ~VCE_GRAPH_SORTER();

    // Sources before readers; out go elements with an unlinked non-optional input or one fed by
    // a removed element, and local-variable elements reusing a name with another value type.
    // True when nothing was taken out.
    bool Sort();

    const ARRAY<VCE_ELEMENT*>& GetRemoved() const { return _removed; }

private:
    void Restore();
    void SortByDependencies();
    bool PruneUnlinked();
    bool PruneLocalVariableClashes();
    void Renumber();

    ARRAY<VCE_ELEMENT*> _removed;
    VCE_GRAPH* _graph;
};
} // namespace KMT

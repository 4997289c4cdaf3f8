// make_sample_archive: writes the sample archive (index, dependency and data files) into a folder.
// Usage: make_sample_archive <folder> [name]
#include "tools/archive_writer.h"
#include "tools/sample_archive.h"
#include "tools/sample_graphs.h"
#include "tools/stored_communicators.h"
#include "tools/stored_game_object_groups.h"
#include "tools/stored_instance_lists.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3)
    {
        std::fprintf(stderr, "usage: make_sample_archive <folder> [name]\n");
        return 2;
    }
    const std::string folder = argv[1];
    const std::string name = argc == 3 ? argv[2] : KMT::SAMPLE_ARCHIVE_NAME;
    KMT::ARCHIVE_WRITER writer;
    KMT::AddSampleArchiveContents(writer);
    KMT::AddStoredCommunicatorSample(writer);
    KMT::AddInstanceListSample(writer);
    KMT::AddGameObjectGroupSample(writer);
    KMT::AddVariableConnectorSample(writer);
    std::string error;
    if (!writer.Write(folder, name, &error))
    {
        std::fprintf(stderr, "make_sample_archive: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

// The kernel classes' fixture archives.
#include "tools/kernel_fixtures.h"

#include "tools/archive_writer.h"
#include "tools/stored_communicators.h"
#include "tools/stored_instance_lists.h"
#include "tools/stored_localization.h"

#include <vector>

namespace KMT
{
void AddKernelMainArchiveContents(ARCHIVE_WRITER& writer)
{
    writer.SetLanguageMask(KERNEL_FIXTURE_LANGUAGE_MASK);
    AddStoredCommunicatorSample(writer);
    AddInstanceListSample(writer);
    AddLocalizationFixture(writer);
}

void AddKernelSecondArchiveContents(ARCHIVE_WRITER& writer)
{
    const std::string text = "Only the second archive holds this.";
    writer.AddEntry(STORED_RAW_FILE_CLASS, KERNEL_FIXTURE_SECOND_RAW_FILE,
                    BuildRawFileRecord("extra.txt", std::vector<u8>(text.begin(), text.end())));
}

bool WriteKernelFixtureArchives(const std::string& folder, std::string* error)
{
    ARCHIVE_WRITER main;
    AddKernelMainArchiveContents(main);
    ARCHIVE_WRITER second;
    AddKernelSecondArchiveContents(second);
    return main.Write(folder, KERNEL_FIXTURE_MAIN_ARCHIVE, error) &&
           second.Write(folder, KERNEL_FIXTURE_SECOND_ARCHIVE, error);
}
} // namespace KMT

// The kernel classes' fixture archives.
#include "tools/kernel_fixtures.h"

#include "tools/archive_writer.h"
#include "tools/stored_communicators.h"
#include "tools/stored_instance_lists.h"
#include "tools/stored_localization.h"

#include <cstring>
#include <vector>

namespace KMT
{
namespace
{
constexpr float SOUND_FIXTURE_DURATION = 2.0f;
constexpr u32 SOUND_FIXTURE_SEGMENT_BYTES = 64;

u32 FloatBits(float value)
{
    u32 bits = 0;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// Six words and a byte, as a sound header stores them: rate, channels, bits, and three more.
std::vector<u8> SoundHeaderPayload()
{
    std::vector<u8> payload;
    for (const u32 word : {22050u, 1u, 16u, 44100u, 0u, 0u})
        PutLittle32(payload, word);
    payload.push_back(0);
    return payload;
}
} // namespace

void AddKernelSoundDataFixture(ARCHIVE_WRITER& writer)
{
    std::vector<u8> samples(SOUND_FIXTURE_SEGMENT_BYTES);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<u8>(i * 5);
    // Each block carries the segment's start and end, as the streamable's writer stores them.
    const std::vector<STORED_PART> parts = {{FloatBits(0.0f), FloatBits(SOUND_FIXTURE_DURATION), samples}};
    std::vector<u8> chunks = BuildStreamableChunk(SOUND_FIXTURE_DURATION, SOUND_FIXTURE_DURATION, 0, 0);
    const std::vector<u8> header = BuildStoredChunk("HEADER", 5, SoundHeaderPayload());
    chunks.insert(chunks.end(), header.begin(), header.end());
    writer.AddEntry(KERNEL_FIXTURE_SOUND_DATA_CLASS, KERNEL_FIXTURE_SOUND_DATA,
                    BuildPartitionRecord(KERNEL_FIXTURE_SOUND_DATA, parts, chunks));
    writer.AddEntry(STORED_OFFSET_PARTITION_CLASS, KERNEL_FIXTURE_SOUND_DATA,
                    BuildOffsetPartitionRecord(parts));
}

void AddKernelMainArchiveContents(ARCHIVE_WRITER& writer)
{
    writer.SetLanguageMask(KERNEL_FIXTURE_LANGUAGE_MASK);
    AddStoredCommunicatorSample(writer);
    AddInstanceListSample(writer);
    AddLocalizationFixture(writer);
    AddKernelSoundDataFixture(writer);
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

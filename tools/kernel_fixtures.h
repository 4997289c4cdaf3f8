// The archives of the kernel classes' end-to-end run: a main archive (the stored communicators
// of the sample, the localization container fixture, a stored sound data, a language mask) and a
// second archive the script mounts and retrieves from.
// Add a fixture's entries to the archive its check reads.
#pragma once

#include "core/types.h"

#include <string>

namespace KMT
{
class ARCHIVE_WRITER;

constexpr const char* KERNEL_FIXTURE_MAIN_ARCHIVE = "BigFile_PC";
constexpr const char* KERNEL_FIXTURE_SECOND_ARCHIVE = "Extra";
// FRE, ENG and DUT (bits 0, 1 and 5 of the archive's numbering).
constexpr u32 KERNEL_FIXTURE_LANGUAGE_MASK = (1u << 0) | (1u << 1) | (1u << 5);
// A raw file only the second archive holds.
constexpr u32 KERNEL_FIXTURE_SECOND_RAW_FILE = 500;
// Sound data 1010:7 as a streamable is stored: a partition record whose chunks are "STREAMAB" 1
// (one 2-second segment, no children), "HEADER" 5, "PARTOFFS" naming offsets 5:7, and "PARTITIO"
// with the segment's block; the offsets record 5:7 beside it.
constexpr u32 KERNEL_FIXTURE_SOUND_DATA_CLASS = 1010;
constexpr u32 KERNEL_FIXTURE_SOUND_DATA = 7;

void AddKernelSoundDataFixture(ARCHIVE_WRITER& writer);

void AddKernelMainArchiveContents(ARCHIVE_WRITER& writer);
void AddKernelSecondArchiveContents(ARCHIVE_WRITER& writer);
// Both archives into the folder; false with the reason in error when a file cannot be written.
bool WriteKernelFixtureArchives(const std::string& folder, std::string* error);
} // namespace KMT

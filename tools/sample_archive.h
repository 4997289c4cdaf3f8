// The contents of the sample archive that the program opens at start, as a table: add a row to
// add an instance.
#pragma once

#include "core/types.h"

namespace KMT
{
class ARCHIVE_WRITER;

// The archive's base name: the settings key Bigfile in sample/runtime.ini names it (and it is
// also the key's built-in default).
constexpr const char* SAMPLE_ARCHIVE_NAME = "BigFile_PC";
// The collection that sample/runtime.ini's GameObjectCollectionBoot names; its stored instance
// (class 19001) and its groups are written by AddGameObjectGroupSample.
constexpr u32 SAMPLE_BOOT_COLLECTION_CLASS = 19001;
constexpr u32 SAMPLE_BOOT_COLLECTION_INSTANCE = 1001;
// Type ids of the raw blocks the sample holds for now.
constexpr u32 SAMPLE_TEXT_TYPE = 900;
constexpr u32 SAMPLE_BYTES_TYPE = 901;
// The catalog class: only its dependency lists are kept by the reader.
constexpr u32 SAMPLE_CATALOG_CLASS = 3;

struct SAMPLE_ARCHIVE_ENTRY
{
    u32 _typeId;
    u32 _instanceId;
    u32 _dataFile;
    const char* _contents;
};

struct SAMPLE_ARCHIVE_DEPENDENCY
{
    u32 _typeId;
    u32 _instanceId;
    u32 _neededClass;
    u32 _neededInstance;
};

extern const SAMPLE_ARCHIVE_ENTRY SAMPLE_ARCHIVE_ENTRIES[];
extern const u32 SAMPLE_ARCHIVE_ENTRY_COUNT;
extern const SAMPLE_ARCHIVE_DEPENDENCY SAMPLE_ARCHIVE_DEPENDENCIES[];
extern const u32 SAMPLE_ARCHIVE_DEPENDENCY_COUNT;
// ENG, the one language of the sample.
constexpr u32 SAMPLE_ARCHIVE_LANGUAGE_MASK = 1u << 1;

// Puts the table's entries and dependency lists into the writer.
void AddSampleArchiveContents(ARCHIVE_WRITER& writer);
} // namespace KMT

// DICTIONARY (class 1029): named bool, int, float, text and wide-text values that scripts set
// and read by key and dump to a text file; nothing of it is stored.
#pragma once

#include "object_model/communicator.h"

#include "core/variant.h"

namespace KMT
{
class DICTIONARY : public COMMUNICATOR
{
public:
    static constexpr i32 CLASS_ID = 1029;

    DICTIONARY(COM_INSTANCE* instance, COM_CLASS_DESCRIPTOR* cls);
    ~DICTIONARY() override;

    // The declaration callback: natives 0/1/4, the script methods, the empty "DICT" chunk.
    static void Declare(COM_CLASS_DESCRIPTOR* descriptor);

    VARIANT_DICTIONARY& GetValues() { return _values; }

    // Deletes the file, then writes one CR LF line per entry of a kind the dump shows (bool,
    // int, float, text) in first-set order; writes nothing when the file cannot be opened.
    void WriteTextFile(const STRING& path);
    // The dump's line of one entry; false for a kind without a line (wide text).
    static bool FormatLine(const STRING& key, const VARIANT& value, STRING& line);

private:
    VARIANT_DICTIONARY _values;
};

constexpr i32 DICTIONARY_INSTANCE_SIZE = static_cast<i32>(sizeof(DICTIONARY));
} // namespace KMT

// The object services' options read from the settings at start-up.
#pragma once

namespace KMT
{
// The data-container switches (EnableDataContainer, and the second one always on) and the
// retrieve-label number (BigfileRetrieveLabel, 2 when absent); nothing before COM_SERVICE exists.
void ReadComServiceSettings();
// Engine start, before the main archive opens: the archive cache switch (UseBigFileCache, on when
// absent).
void ReadComServiceArchiveSettings();
} // namespace KMT

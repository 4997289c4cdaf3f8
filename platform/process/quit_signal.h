// The request to quit: set by SIGINT and SIGTERM (or by the program itself), read once per frame.
#pragma once

namespace KMT
{
// Takes over the interrupt and terminate signals: they are left pending and read by IsQuitRequested.
void InstallQuitSignalHandlers();
bool IsQuitRequested();
void RequestQuit();
// Forgets an earlier request (a new run of the main loop in the same process).
void ClearQuitRequest();
} // namespace KMT

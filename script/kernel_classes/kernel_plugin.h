// What a plug-in library gives KERNEL::LoadPlugin: an exported "GetInterface" (no arguments)
// answering an object of this interface, told once of the named-manager registry, then started.
#pragma once

namespace KMT
{
struct MANAGER_REGISTRY;

constexpr const char* PLUGIN_ENTRY_POINT = "GetInterface";

class KERNEL_PLUGIN_INTERFACE
{
public:
    // The registry's address: its entry count followed by its 64 entries.
    virtual void Attach(MANAGER_REGISTRY* registry) = 0;
    virtual void Start() = 0;

protected:
    ~KERNEL_PLUGIN_INTERFACE() = default;
};
} // namespace KMT

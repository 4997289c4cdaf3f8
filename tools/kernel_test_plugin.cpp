// A plug-in library for the kernel's plug-in tests: its interface enters "TEST_PLUGIN_ATTACHED"
// in the registry it is given (written by hand, as a plug-in sees only the layout), and its start
// enters "TEST_PLUGIN_STARTED".
#include "script/kernel_classes/kernel_plugin.h"
#include "core/manager_registry.h"

#include <cstring>

namespace
{
class TEST_PLUGIN final : public KMT::KERNEL_PLUGIN_INTERFACE
{
public:
    void Attach(KMT::MANAGER_REGISTRY* registry) override
    {
        _registry = registry;
        Enter("TEST_PLUGIN_ATTACHED");
    }
    void Start() override { Enter("TEST_PLUGIN_STARTED"); }

private:
    void Enter(const char* name)
    {
        if (_registry == nullptr || _registry->_count >= KMT::MANAGER_REGISTRY::CAPACITY)
            return;
        KMT::MANAGER_ENTRY& entry = _registry->_entries[_registry->_count++];
        std::strncpy(entry._name, name, KMT::MANAGER_ENTRY::NAME_SIZE - 1);
        entry._manager = this;
    }

    KMT::MANAGER_REGISTRY* _registry = nullptr;
};
} // namespace

extern "C" __attribute__((visibility("default"))) KMT::KERNEL_PLUGIN_INTERFACE* GetInterface()
{
    static TEST_PLUGIN plugin;
    return &plugin;
}

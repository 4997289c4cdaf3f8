// Every script test runs with the hooks start-up installs below the scripts: the VM behind the
// object model's script calls, the object model behind the kernel's class questions.
#include "script/com_declarations_vm.h"

#include "object_model/com_script_hooks.h"
#include "object_model/kernel_hook_entries.h"

#include <gtest/gtest.h>

namespace
{
class HOOKS_ENVIRONMENT : public ::testing::Environment
{
public:
    void SetUp() override
    {
        KMT::SetKernelHooks(KMT::GetObjectModelKernelHooks());
        KMT::SetComScriptHooks(KMT::GetScriptComHooks());
    }
};

[[maybe_unused]] ::testing::Environment* const s_environment =
    ::testing::AddGlobalTestEnvironment(new HOOKS_ENVIRONMENT());
} // namespace

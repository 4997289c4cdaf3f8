// Every object-model test runs with the kernel hooks start-up installs: the object model
// answers the kernel's class and instance questions.
#include "object_model/kernel_hook_entries.h"

#include <gtest/gtest.h>

namespace
{
class HOOKS_ENVIRONMENT : public ::testing::Environment
{
public:
    void SetUp() override { KMT::SetKernelHooks(KMT::GetObjectModelKernelHooks()); }
};

[[maybe_unused]] ::testing::Environment* const s_environment =
    ::testing::AddGlobalTestEnvironment(new HOOKS_ENVIRONMENT());
} // namespace

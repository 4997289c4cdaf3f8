// Every loading test runs with the kernel hooks start-up installs, two job workers for segment
// inflates, and one loading stack whose threads run for the whole program.
#include "data/loading/loading_stack.h"

#include "object_model/kernel_hook_entries.h"

#include "kernel/job.h"

#include <gtest/gtest.h>

namespace
{
class LOADING_ENVIRONMENT : public ::testing::Environment
{
public:
    void SetUp() override
    {
        KMT::SetKernelHooks(KMT::GetObjectModelKernelHooks());
        KMT::JOB_MANAGER::CreateInstance(2, 0);
        KMT::LOADING::LOADING_STACK::Create();
    }
    void TearDown() override
    {
        KMT::LOADING::LOADING_STACK::Destroy();
        KMT::JOB_MANAGER::DestroyInstance();
    }
};

[[maybe_unused]] ::testing::Environment* const s_loadingEnvironment =
    ::testing::AddGlobalTestEnvironment(new LOADING_ENVIRONMENT());
} // namespace

// The backup request with and without a save service, directly and through the request thread.
#include "data/saves/save_backup_request.h"

#include "data/saves/save_service_hooks.h"

#include "kernel/frame_phases.h"
#include "kernel/task_manager.h"

#include <gtest/gtest.h>

#include <thread>

namespace KMT
{
namespace
{
struct BACKUP_CASE
{
    const char* _name;
    SAVE_SERVICE_HOOKS _hooks;
    bool _executes;
    u8 _result;
};

bool NoService()
{
    return false;
}
bool HasService()
{
    return true;
}
bool RefuseEntry(const STRING&)
{
    return false;
}
bool AcceptNamedEntry(const STRING& entry)
{
    return entry == STRING("Slot1");
}

class SAVE_BACKUP_REQUEST_TEST : public ::testing::TestWithParam<BACKUP_CASE>
{
protected:
    void SetUp() override { SetSaveServiceHooks(GetParam()._hooks); }
    void TearDown() override { SetSaveServiceHooks(SAVE_SERVICE_HOOKS()); }
};

TEST_P(SAVE_BACKUP_REQUEST_TEST, ExecuteAnswersAndKeepsTheResult)
{
    SAVE_BACKUP_REQUEST request;
    EXPECT_EQ(request.GetResult(), 0);
    EXPECT_TRUE(request.GetEntryName().IsEmpty());
    request.SetEntryName(STRING("Slot1"));
    EXPECT_EQ(request.Execute(), GetParam()._executes);
    EXPECT_EQ(request.GetResult(), GetParam()._result);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SAVE_BACKUP_REQUEST_TEST,
    ::testing::Values(BACKUP_CASE{"StandInService", {}, true, 1},
                      BACKUP_CASE{"NoServiceYet", {NoService, nullptr}, false, 0},
                      BACKUP_CASE{"ServiceAccepts", {HasService, AcceptNamedEntry}, true, 1},
                      BACKUP_CASE{"ServiceRefuses", {HasService, RefuseEntry}, true, 0}),
    [](const ::testing::TestParamInfo<BACKUP_CASE>& info) { return std::string(info.param._name); });

class RESULT_LISTENER : public CALLBACK_LISTENER
{
public:
    RESULT_LISTENER()
        : CALLBACK_LISTENER(this,
                            [](void* owner, LISTENER_ARG argument, LISTENER_ARG, LISTENER_ARG)
                            {
                                auto* self = static_cast<RESULT_LISTENER*>(owner);
                                const auto* request = reinterpret_cast<SAVE_BACKUP_REQUEST*>(argument);
                                self->_result = request->GetResult();
                                self->_succeeded = request->GetState() == RS_SUCCEEDED;
                                ++self->_told;
                            })
    {
    }
    i32 _told = 0;
    i32 _result = -1;
    bool _succeeded = false;
};

// As the backup task does: name, listener, submit; the listener reads the result and the state.
void RunThroughTheRequestThread(RESULT_LISTENER& listener)
{
    REQUEST_MANAGER* manager = REQUEST_MANAGER::Create();
    auto* request = new SAVE_BACKUP_REQUEST();
    request->SetEntryName(STRING("Slot1"));
    request->GetListeners().AddListener(&listener);
    manager->Submit(request);
    for (u32 attempt = 0; attempt < 2000000 && listener._told == 0; ++attempt)
    {
        TASK_MANAGER::Get()->RunPhase(FP_PREEVENTMANAGER);
        std::this_thread::yield();
    }
    REQUEST_MANAGER::Destroy();
}

TEST(SAVE_BACKUP_REQUEST_THREAD_TEST, WithoutAServiceTheRequestFailsWithResultZero)
{
    SetSaveServiceHooks(SAVE_SERVICE_HOOKS{NoService, nullptr});
    RESULT_LISTENER listener;
    RunThroughTheRequestThread(listener);
    SetSaveServiceHooks(SAVE_SERVICE_HOOKS());
    EXPECT_EQ(listener._told, 1);
    EXPECT_FALSE(listener._succeeded);
    EXPECT_EQ(listener._result, 0);
}

TEST(SAVE_BACKUP_REQUEST_THREAD_TEST, WithTheServiceTheRequestSucceedsWithResultOne)
{
    RESULT_LISTENER listener;
    RunThroughTheRequestThread(listener);
    EXPECT_EQ(listener._told, 1);
    EXPECT_TRUE(listener._succeeded);
    EXPECT_EQ(listener._result, 1);
}
} // namespace
} // namespace KMT

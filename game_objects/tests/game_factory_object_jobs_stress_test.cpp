// Stress test of templates that go away while their CREATE_OBJECTS jobs wait or run on the
// factory's workers: the job drops them under its lock, never reads a freed description, never
// deadlocks against the template's listener lock.
#include "game_objects/game_factory_object_jobs.h"
#include "game_objects/game_object_template.h"

#include "game_objects/tests/object_data_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace KMT::TESTING
{
namespace
{
class ObjectJobsStressTest : public OBJECT_DATA_TEST
{
};

TEST_F(ObjectJobsStressTest, TemplatesGoingAwayWhileTheirJobsRun)
{
    constexpr int ROUNDS = 60;
    std::string text = R"({"Objects": [)";
    for (int id = 1; id <= 40; ++id)
        text +=
            (id > 1 ? ", " : "") + std::string(R"({"Guid": )") + std::to_string(id) + R"(, "Label": "S"})";
    text += "]}";
    for (int round = 0; round < ROUNDS; ++round)
    {
        auto* record = new GAME_OBJECT_GROUP_TEMPLATE();
        ASSERT_TRUE(record->SetDescriptionText(text.c_str()));
        auto* job = static_cast<CREATE_OBJECTS_JOB*>(_factory->CreateJob(GFJ_CREATE_OBJECTS));
        job->AddTemplate(record);
        job->SetContextName(("Round" + std::to_string(round)).c_str());
        std::atomic<bool> submitted{false};
        std::thread deleter(
            [&]
            {
                while (!submitted.load())
                    std::this_thread::yield();
                for (int spin = 0; spin < round * 50; ++spin)
                    std::this_thread::yield();
                delete record;
            });
        _factory->Submit(job, GFM_SECOND_QUEUE);
        submitted.store(true);
        deleter.join();
        RunFramesUntilIdle();
    }
    EXPECT_EQ(_factory->GetLiveJobCount(), 0u);
}
} // namespace
} // namespace KMT::TESTING

// The vibration mixer: per-user strongest motor, the global requests, snapping, durations,
// restarts, the enabled switch and what reaches the pad.
#include "input_test_support.h"

#include "input/vibration_mixer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace KMT
{
namespace
{
// A pad that keeps every vibration it is told.
class RECORDING_PAD : public TEST_DEVICE
{
public:
    RECORDING_PAD() : TEST_DEVICE(DEVICE_TYPE_PAD, {IOI_CROSS_FOR_TEST}) {}
    static constexpr i32 IOI_CROSS_FOR_TEST = 1005;

    bool Command(i32 op, void* data, void*) override
    {
        if (op == IDC_VIBRATION && data != nullptr)
        {
            const float* motors = static_cast<const float*>(data);
            _sent.push_back({motors[0], motors[1]});
        }
        return false;
    }
    std::vector<VIBRATION_PAIR> _sent;
};

class VibrationMixerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        _scope = std::make_unique<INPUT_SCOPE>();
        _pad = static_cast<RECORDING_PAD*>(_scope->_api->Connect(new RECORDING_PAD()));
        _mixer = VIBRATION_MIXER::Get();
        // The start stops every pad once.
        ASSERT_EQ(_pad->_sent.size(), 1u);
        _pad->_sent.clear();
    }
    void TearDown() override
    {
        VIBRATION_MIXER::Destroy();
        _scope.reset();
    }

    VIBRATION_REQUEST* Request(float small, float big, i32 user, float duration = -1.0f)
    {
        auto request = std::make_unique<VIBRATION_REQUEST>();
        request->_small = small;
        request->_big = big;
        request->_userIndex = user;
        request->_duration = duration;
        _mixer->AddRequest(request.get());
        _requests.push_back(std::move(request));
        return _requests.back().get();
    }
    VIBRATION_PAIR LastSent() const
    {
        return _pad->_sent.empty() ? VIBRATION_PAIR{-1, -1} : _pad->_sent.back();
    }

    std::unique_ptr<INPUT_SCOPE> _scope;
    RECORDING_PAD* _pad = nullptr;
    VIBRATION_MIXER* _mixer = nullptr;
    std::vector<std::unique_ptr<VIBRATION_REQUEST>> _requests;
};

TEST_F(VibrationMixerTest, MixesTheStrongestMotorPerUserAndSnaps)
{
    struct ASK
    {
        float _small;
        float _big;
        i32 _user;
    };
    struct CASE
    {
        const char* _name;
        std::vector<ASK> _asks;
        VIBRATION_PAIR _expected;
    };
    const CASE cases[] = {
        {"two requests of user 0", {{0.3f, 0.8f, 0}, {0.6f, 0.2f, 0}}, {0.6f, 0.8f}},
        {"every user and user 0", {{0.5f, 0.0f, -1}, {0.2f, 0.9f, 0}}, {0.5f, 0.9f}},
        {"near full and near none", {{0.999f, 0.002f, 0}}, {1.0f, 0.0f}},
        {"out of range powers", {{1.7f, -0.3f, 0}}, {1.0f, 0.0f}},
        {"a user that does not exist", {{0.7f, 0.7f, 1}, {0.1f, 0.2f, 0}}, {0.1f, 0.2f}},
        {"exactly the thresholds", {{254.0f / 255.0f, 1.0f / 255.0f, 0}}, {254.0f / 255.0f, 1.0f / 255.0f}},
    };
    for (const CASE& c : cases)
    {
        for (const ASK& ask : c._asks)
            Request(ask._small, ask._big, ask._user);
        _mixer->Mix(0.016f);
        const VIBRATION_PAIR sent = LastSent();
        EXPECT_FLOAT_EQ(sent._small, c._expected._small) << c._name;
        EXPECT_FLOAT_EQ(sent._big, c._expected._big) << c._name;
        _requests.clear();
        EXPECT_EQ(_mixer->GetRequestCount(), 0u) << c._name;
        _mixer->Mix(0.016f);
        _pad->_sent.clear();
    }
}

TEST_F(VibrationMixerTest, RunningVibrationIsResentAndAStopIsSentOnce)
{
    VIBRATION_REQUEST* request = Request(0.5f, 0.5f, 0);
    _mixer->Mix(0.016f);
    _mixer->Mix(0.016f);
    EXPECT_EQ(_pad->_sent.size(), 2u);
    _mixer->RemoveRequest(request);
    _mixer->Mix(0.016f);
    _mixer->Mix(0.016f);
    _mixer->Mix(0.016f);
    ASSERT_EQ(_pad->_sent.size(), 3u);
    EXPECT_EQ(LastSent(), (VIBRATION_PAIR{0.0f, 0.0f}));
}

TEST_F(VibrationMixerTest, DurationCountsOnlyWhileVibrating)
{
    VIBRATION_REQUEST* request = Request(0.0f, 0.0f, 0, 0.5f);
    for (int i = 0; i < 5; ++i)
        _mixer->Mix(0.2f);
    EXPECT_EQ(request->_elapsed, 0.0f);
    request->_big = 1.0f;
    const float expected[] = {1.0f, 1.0f, 0.0f, 0.0f};
    for (float big : expected)
    {
        _mixer->Mix(0.2f);
        EXPECT_FLOAT_EQ(_mixer->GetMixed(0)._big, big);
    }
    // Expired, still listed; adding it again restarts it with one node.
    EXPECT_TRUE(_mixer->HasRequest(request));
    _mixer->AddRequest(request);
    EXPECT_EQ(_mixer->GetRequestCount(), 1u);
    EXPECT_EQ(request->_elapsed, 0.0f);
    _mixer->Mix(0.2f);
    EXPECT_FLOAT_EQ(_mixer->GetMixed(0)._big, 1.0f);
}

TEST_F(VibrationMixerTest, DisabledOrFrozenFramesStopThePadOnce)
{
    Request(0.4f, 0.4f, -1);
    _mixer->Mix(0.016f);
    _mixer->SetEnabled(false);
    _mixer->Mix(0.016f);
    _mixer->Mix(0.016f);
    ASSERT_EQ(_pad->_sent.size(), 2u);
    EXPECT_EQ(LastSent(), (VIBRATION_PAIR{0.0f, 0.0f}));
    _mixer->SetEnabled(true);
    _mixer->Mix(0.016f);
    EXPECT_EQ(LastSent(), (VIBRATION_PAIR{0.4f, 0.4f}));
    // A frame without time mixes nothing.
    _mixer->Mix(0.0f);
    _mixer->Mix(0.0f);
    ASSERT_EQ(_pad->_sent.size(), 4u);
    EXPECT_EQ(LastSent(), (VIBRATION_PAIR{0.0f, 0.0f}));
}

TEST_F(VibrationMixerTest, DestroyedRequestLeavesTheMixer)
{
    {
        VIBRATION_REQUEST request;
        request._big = 1.0f;
        request._userIndex = 0;
        _mixer->AddRequest(&request);
        _mixer->AddRequest(nullptr);
        EXPECT_EQ(_mixer->GetRequestCount(), 1u);
    }
    EXPECT_EQ(_mixer->GetRequestCount(), 0u);
    _mixer->RemoveRequest(nullptr);
    _mixer->Mix(0.016f);
    EXPECT_TRUE(_pad->_sent.empty());
}

TEST_F(VibrationMixerTest, PadAttachedLaterGetsTheVibration)
{
    _scope->_api->Disconnect(_pad);
    Request(0.0f, 0.7f, 0);
    _mixer->Mix(0.016f);
    EXPECT_TRUE(_pad->_sent.empty());
    _scope->_api->Connect(_pad);
    _mixer->Mix(0.016f);
    EXPECT_EQ(LastSent(), (VIBRATION_PAIR{0.0f, 0.7f}));
    EXPECT_TRUE(_mixer->IsStarted());
    EXPECT_EQ(_mixer->GetUserCount(), 1u);
}
} // namespace
} // namespace KMT

// The fixture of the world's tests: a fresh world per test and the objects it made, unregistered
// and freed before the world goes.
#pragma once

#include "game_objects/game_engine.h"
#include "game_objects/game_object.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace KMT::TESTING
{
class WORLD_TEST : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GAME_ENGINE::Destroy();
        _world = GAME_ENGINE::Create();
    }
    void TearDown() override
    {
        for (std::unique_ptr<GAME_OBJECT>& object : _objects)
        {
            if (_world->FindObjectEntry(object->GetIdentity()) == &object->GetEntry())
                _world->UnregisterEntry(object.get());
        }
        _objects.clear();
        GAME_ENGINE::Destroy();
    }
    GAME_OBJECT* Make(i64 id, i64 contextId, const char* label = "", bool dynamic = false)
    {
        _objects.push_back(std::make_unique<GAME_OBJECT>(dynamic, false));
        _objects.back()->SetIdentity(id, contextId);
        _objects.back()->SetLabel(label);
        return _objects.back().get();
    }
    GAME_OBJECT* Register(i64 id, i64 contextId, const char* label = "")
    {
        GAME_OBJECT* object = Make(id, contextId, label);
        EXPECT_TRUE(_world->RegisterEntry(object));
        return object;
    }

    GAME_ENGINE* _world = nullptr;
    std::vector<std::unique_ptr<GAME_OBJECT>> _objects;
};
} // namespace KMT::TESTING

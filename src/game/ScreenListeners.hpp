#pragma once

// The screens' one-line change listeners: a scene change, the end of a pause and the click sound
// that every button made by Skyloftball::addButton plays before its own listener runs. Main
// thread only; owned by the scene owner with the button they listen to.

#include "scene/utils/ChangeListener.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

namespace skyloftball
{

class SceneChangeListener : public zid::ChangeListener
{
public:
    explicit SceneChangeListener(int32_t scene_) : scene(scene_) {}
    void changed(ChangeEvent& event, zid::Actor* actor) override;
    int32_t getScene() const noexcept { return scene; }

private:
    int32_t scene;
};

class UnpauseListener : public zid::ChangeListener
{
public:
    void changed(ChangeEvent& event, zid::Actor* actor) override;
};

// Plays "Selected.ogg" once at full volume unless the game is muted.
class ClickSoundListener : public zid::ChangeListener
{
public:
    void changed(ChangeEvent& event, zid::Actor* actor) override;
};

// Runs a button's own action.
class ActionListener : public zid::ChangeListener
{
public:
    explicit ActionListener(std::function<void()> action_) : action(std::move(action_)) {}
    void changed(ChangeEvent&, zid::Actor*) override { action(); }

private:
    std::function<void()> action;
};

inline std::unique_ptr<zid::ChangeListener> action(std::function<void()> run)
{
    return std::make_unique<ActionListener>(std::move(run));
}

} // namespace skyloftball

#pragma once

// The local match on screen (scene 15) and the attract match behind the main menu (scene 1):
// builds the match in the rules model with a view on the game stage for each member, and for a
// local match the pause and result buttons and the end-zone line renderers;
// steps the model once per game step and draws the last step once per frame. The single-player
// levels (scenes 5, 11 and the timed scenes) run the same way on the same stages; their part
// lives in LevelScreen.cpp.
//
// Ownership: the screen owns the members' views and the result buttons' picture; the stages own
// nothing. Views are disposed when a new match replaces them or the game is disposed, never
// during a stage's act pass. Main thread only.

#include "game/OfflineServices.hpp"
#include "game/TeamMember.hpp"
#include "game/base/GameStep.hpp"
#include "graphics/Color.hpp"
#include "scene/utils/ChangeListener.hpp"

#include <memory>
#include <optional>
#include <vector>

namespace zid
{
class ImageButton;
class Texture;
} // namespace zid

namespace skyloftball
{

class MatchScreen : public OfflineMatches, public StepListener
{
public:
    MatchScreen();
    MatchScreen(const MatchScreen&) = delete;
    MatchScreen& operator=(const MatchScreen&) = delete;
    ~MatchScreen() override;

    // Throws ArgumentError when `teamSize` is not 2 to 7.
    void setGame() override;
    void twoPlayerGame() override;
    // The attract match of the main menu at Skyloftball::teamSize: a view per member on the game
    // stage, no buttons. Throws ArgumentError when `teamSize` is not 2 to 7.
    void setAttractGame() override;
    void disposeMembers() override;

    // The online match's views: one per member of the model that the online set-up built, on the
    // (cleared) game stage, in stage order. They only draw; the match server plays.
    void setOnlineViews();
    // A result button at (240, 170): the 190 by 55 corner of "Button.bmp" tiled, its over image
    // tinted with `tint` (the plain image without one), the click sound then `listener`. The
    // picture is loaded once and kept until disposeMembers.
    zid::ImageButton* addResultButton(const std::optional<zid::Color>& tint,
                                      std::unique_ptr<zid::ChangeListener> listener);

    // One game step of the match: the state's input into the model's record, the step on it (the
    // model keeps its pause), its sounds.
    void step(const KeyLatch& keys) override;

    // Builds level Skyloftball::singlePlayerLevel (the next one when `next` is set): a view per
    // member, the pause buttons and the three result buttons.
    void setSinglePlayerGame(bool next) override;
    // The level against `timeLimit` frames.
    void setTimedSinglePlayerGame(int32_t timeLimit) override;
    // One frame of a level: the clear, the stages, the texts and clock over them.
    void onePlayerGame() override;
    bool lastSetUpWasLevel() const override;
    // One game step of the level: the model's frame, the state mirrored back, its sounds, the
    // win's reports handed on, and the views of members the rules took out released.
    void levelStep(const KeyLatch& keys);

    // The views on the game stage, in stage order.
    const std::vector<std::unique_ptr<Skyloftball::TeamMember>>& views() const noexcept { return members; }

private:
    void seedModel();
    // The level's step hook.
    class LevelStepper : public StepListener
    {
    public:
        explicit LevelStepper(MatchScreen& screen_) : screen(screen_) {}
        void step(const KeyLatch& keys) override { screen.levelStep(keys); }

    private:
        MatchScreen& screen;
    };

    void releaseViews();
    // Replaces the views by one per model member, in stage order, on the game stage.
    void addViews();
    void applyButtonOrders();
    void buildLevel();
    void applyLevelOrders();
    void mirrorLevelState();

    std::vector<std::unique_ptr<Skyloftball::TeamMember>> members;
    std::unique_ptr<zid::Texture> buttonTexture;
    LevelStepper levelStepper{*this};
};

} // namespace skyloftball

#pragma once

// The trophy screen (scene 36): the tournament winner's disc with the profile picture, the trophy
// sliding in from the left, the cheer, two lines of congratulation and "Okay" back to the main
// menu.
//
// Skyloftball::Trophy draws itself in its act step and then moves one pixel right per game step
// until x = 260 (the game counts frames in 60 Hz steps, so the slide takes 328 steps on any
// display); its picture "trophy.png" is shared by every trophy and loaded at first use.
//
// TrophyScreen owns what the screen keeps between entries: the button picture "Button.bmp" and
// the cheer "Cheer.ogg" (each loaded once), the winner's member view and the trophy of the last
// entry (replaced at the next). The stages own nothing; the scene owner keeps the button and its
// style. release() disposes all of it with the context current; the destructor lets go without
// a GL or OpenAL call. Main thread only.

#include "audio/Sound.hpp"
#include "game/Skyloftball.hpp"
#include "game/TeamMember.hpp"
#include "game/base/GameStep.hpp"
#include "graphics/Texture.hpp"
#include "scene/Actor.hpp"
#include "utils/Disposable.hpp"

#include <memory>

namespace skyloftball
{

class Skyloftball::Trophy : public zid::Actor, public zid::Disposable
{
public:
    static constexpr float START_X = -68;
    static constexpr float START_Y = 80;
    static constexpr float REST_X = 260;
    static constexpr std::u16string_view PICTURE = u"trophy.png";

    // A trophy at (-68, 80).
    Trophy();
    // Draws the trophy, then moves it right by the frame's game steps, one pixel each, up to
    // REST_X. `delta` is not used.
    void act(float delta) override;
    // Draws the shared picture at (x - 16, y - 20), 57 by 64 px, with Skyloftball::canvas in the
    // game stage's camera.
    void begin();
    // Releases the shared picture; the next trophy drawn loads it again.
    void dispose() override;
    static void releaseShared();
    // Lets go of the shared picture without a GL call.
    static void dropShared() noexcept;
};

class TrophyScreen : public StepListener
{
public:
    TrophyScreen() = default;
    ~TrophyScreen() override;
    TrophyScreen(const TrophyScreen&) = delete;
    TrophyScreen& operator=(const TrophyScreen&) = delete;

    // One frame of scene 36; the set-up on the first frame after entering it.
    void congratulate();
    // Steps the winner's member (it stands still; the step draws it).
    void step(const KeyLatch& keys) override;
    // Disposes the textures, the sound, the view and the trophy picture. Idempotent.
    void release();

    Skyloftball::Trophy* trophy() const noexcept { return trophy_.get(); }
    Skyloftball::TeamMember* member() const noexcept { return member_.get(); }

private:
    void setUp();
    void stepModel();

    std::unique_ptr<zid::Texture> buttonTexture;
    std::unique_ptr<zid::Sound> cheer;
    std::unique_ptr<Skyloftball::TeamMember> member_;
    std::unique_ptr<Skyloftball::Trophy> trophy_;
};

} // namespace skyloftball

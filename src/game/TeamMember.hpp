#pragma once

// The view of one member of the match model on the game stage: it draws the entries that the
// member's act left in the last step's draw list, from inside its own act (never in the stage's
// draw pass), and runs no actions. The rules themselves live in the model (`Skyloftball::matchModel`).
//
// Ownership: each member owns its `body` renderer; all bodies draw with one shared shader program,
// compiled at the first member and released by releaseShared() after every member is disposed.
// Members acting one after another share one open shape run, on the body of the first of them
// (see TeamMember.cpp): the last of the row, and any other drawing in between, closes it. The
// match frame's end-zone lines, one after the other, share such a run too, on the first line's
// renderer.
// The interception mark, the arrow picture, the duel boxes' renderer and the five sounds are
// loaded or made once, at first use, and shared. Main thread only.

#include "game/Skyloftball.hpp"
#include "game/rules/DrawList.hpp"
#include "scene/Actor.hpp"
#include "utils/Disposable.hpp"

#include <memory>

namespace zid
{
class ShapeRenderer;
} // namespace zid

namespace skyloftball
{

class Skyloftball::TeamMember : public zid::Actor, public zid::Disposable
{
public:
    // The view of model member `member_`; builds its body renderer over the shared program.
    explicit TeamMember(rules::MemberId member_);
    ~TeamMember() override;
    TeamMember(const TeamMember&) = delete;
    TeamMember& operator=(const TeamMember&) = delete;

    // Draws this member's entries of the last step. `delta` is not used.
    void act(float delta) override;
    // Releases `body`; idempotent.
    void dispose() override;

    // The match frame's entries of the last step: stall text, arrow and duel boxes, in order.
    static void drawMatchFrame();
    // The match frame's own entries (no member's) among entries [from, to) of the last step: the
    // clear, lines, texts, stall count, arrow and duel boxes.
    static void drawFrameEntries(size_t from, size_t to);
    // Plays each sound event of the last step once, unless the game is muted.
    static void playSounds();
    // Plays the sound of `event` once (loading it at its first play), unless the game is muted.
    static void playSound(rules::SoundEvent event);
    // Releases the shared program, pictures, sounds and the duel boxes' renderer. Call after
    // every member is disposed, with the context current.
    static void releaseShared();

    // One entry of the match rules' draw list, its shapes drawn with `shapes`; all of it has reached
    // GL on return.
    static void drawEntry(const rules::DrawEntry& entry, zid::ShapeRenderer& shapes);

    rules::MemberId member;
    std::unique_ptr<zid::ShapeRenderer> body;

private:
    // drawEntry, but a member's shapes stay in the open shape run (opened on `shapes`).
    static void drawInRun(const rules::DrawEntry& entry, zid::ShapeRenderer& shapes);
    // Whether the actor after this one in its parent, the next to act, is a member too: the open
    // shape run then stays open for it.
    bool nextActorIsMember() const;
};

} // namespace skyloftball

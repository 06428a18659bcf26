#pragma once

// A tool for the end-to-end runs, off unless the environment variable SKYLOFTBALL_TRACE names a
// file. Then, after every frame that ran game steps, one line of the game's own state goes to
// that file: the steps run since start, the scene, the pause flag, the holder, the scores, the
// level's outcome and every member of the match model that is still on the field with its place.
// A run steers by what the game knows instead of guessing it from pictures, and counts time in
// the game's steps, which a loaded machine slows down or drops.
//
// Line: "step=S scene=N builds=U pause=P holder=H frisbee=F player=A player2=B score=X:Y
// stall=T arrow=R count=C won=W lost=L health=E |", then " id,kind,x,y,thrown" per member. U
// counts the scene builds so far (a screen built again too); R is the stall duel's arrow, -1
// while none shows; C the stall count. Kinds: 1 and 2 the teams, f the match's frisbee, p the
// level's player, T F S E its targets, frisbees, shields and enemies, - any other. Ids are the
// model's member indices; -1 is none.
//
// Main thread only. When off, a frame pays one test of a pointer.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace skyloftball
{

namespace rules
{
class MatchModel;
}

class StateTrace
{
public:
    // The trace the environment asks for, opened on first use; null when it asks for none or its
    // file cannot be opened (a warning on standard error says so).
    static StateTrace* active();

    explicit StateTrace(std::FILE* file_) : file(file_) {}
    ~StateTrace();
    StateTrace(const StateTrace&) = delete;
    StateTrace& operator=(const StateTrace&) = delete;

    // After a frame's steps, before its scene is built: `steps` run in it (no line when none
    // ran), `sceneChanged` whether a scene change waits to be built (counted in every frame).
    void frame(int32_t steps, int32_t scene, bool sceneChanged, bool pause, const rules::MatchModel& model);

private:
    std::FILE* file;
    int64_t total = 0;
    int64_t builds = 0;
    std::string line;
};

} // namespace skyloftball

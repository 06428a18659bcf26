/*
 * Writes the state of the match as one line of text for each frame that ran at least one game
 * step, into the file named by the SKYLOFTBALL_TRACE environment variable. The first call of
 * active() decides for the whole run whether there is a trace: it opens the file or settles on
 * null. frame() keeps the running totals and lists the members in stage order.
 */
#include "game/StateTrace.hpp"

#include "backends/desktop/Platform.hpp"
#include "game/rules/MatchModel.hpp"

#include <algorithm>
#include <iostream>
#include <optional>

namespace skyloftball
{

namespace
{

// The order of the tests matters: the player comes before the rows, and the possessed frisbee
// before the teams, so an id that fits two groups gets the earlier letter.
char kindOf(const rules::MatchModel& model, rules::MemberId id)
{
    if (model.hasFrisbeeRain)
    {
        if (id == model.player)
        {
            return 'p';
        }
        static constexpr char ROWS[] = {'T', 'F', 'S', 'E'};
        for (size_t row = 0; row < 4; ++row)
        {
            if (model.inRow(row, id))
            {
                return ROWS[row];
            }
        }
        return '-';
    }
    if (id == model.frisbeePossesed)
    {
        return 'f';
    }
    return model.inTeam1(id) ? '1' : model.inTeam2(id) ? '2' : '-';
}

void append(std::string& line, const char* format, auto... values)
{
    char part[96];
    const int n = std::snprintf(part, sizeof part, format, values...);
    if (n > 0)
    {
        // snprintf returns the length it wanted, not what fitted: a 120-character result adds the
        // 95 characters that are in the buffer.
        line.append(part, static_cast<size_t>(std::min<int>(n, sizeof part - 1)));
    }
}

} // namespace

StateTrace* StateTrace::active()
{
    static const std::unique_ptr<StateTrace> trace = []() -> std::unique_ptr<StateTrace>
    {
        const std::optional<std::string> path = zid::Platform::system().environment("SKYLOFTBALL_TRACE");
        if (!path || path->empty())
        {
            return nullptr;
        }
        std::FILE* opened = std::fopen(path->c_str(), "w");
        if (opened == nullptr)
        {
            std::cerr << "SKYLOFTBALL_TRACE: cannot write " << *path << "\n";
            return nullptr;
        }
        return std::make_unique<StateTrace>(opened);
    }();
    return trace.get();
}

StateTrace::~StateTrace()
{
    std::fclose(file);
}

void StateTrace::frame(int32_t steps, int32_t scene, bool sceneChanged, bool pause,
                       const rules::MatchModel& model)
{
    // Counted before the early return, so a scene built in a frame without steps still shows in
    // the next line's total.
    builds += sceneChanged ? 1 : 0;
    if (steps <= 0)
    {
        return;
    }
    total += steps;
    // The duel shows its arrow only while a stall runs.
    const int arrow = model.stallPhase && model.randDir >= 0 && model.randDir < 8 ? model.randDir : -1;
    line.clear();
    append(line, "step=%lld scene=%d builds=%lld pause=%d holder=%d frisbee=%d player=%d player2=%d",
           static_cast<long long>(total), scene, static_cast<long long>(builds), pause ? 1 : 0,
           model.playerWithFrisbee, model.frisbeePossesed, model.player, model.player2);
    append(line, " score=%d:%d stall=%d arrow=%d count=%d won=%d lost=%d health=%d |", model.team1Score,
           model.team2Score, model.stallPhase ? 1 : 0, arrow, model.secs, model.playerWins ? 1 : 0,
           model.playerDefeated ? 1 : 0, model.playerHealth);
    for (const rules::MemberId id : model.stageOrder)
    {
        const rules::Member& m = model.member(id);
        append(line, " %d,%c,%.1f,%.1f,%d", id, kindOf(model, id), static_cast<double>(m.x),
               static_cast<double>(m.y), m.frisbeeThrown ? 1 : 0);
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), file);
    // Flushed per line, so the lines written before a crash are not lost in the buffer.
    std::fflush(file);
}

} // namespace skyloftball

// The notice screens' two costs that grow with use:
// - BM_NoticeIntake / BM_CanonicalTextSetIntake: one notice taken in under the shared lock with
//   99 mixed records pending (the equality test over all of them, the append, and the removal
//   that keeps the list at 99), beside an unordered_set of canonical record texts doing the same
//   (the new record's text built, looked up, inserted, erased). BM_NoticeIntakeWithRecent: the
//   same intake with the memory of removed records full (100 records removed a moment ago).
// - BM_NoticeDialogRebuild / BM_PlainDialogRebuild: a screen change and the head notice's dialog
//   built again (the real game in a hidden window with real GL), beside a plain Dialog of the same
//   title and size in the kit's skin, and that dialog with one text button of the skin (the notice
//   has its "Okay"). Counter gl_objects: textures, buffers and shaders made over
//   the timed iterations (goal 0).

#include "Zid.hpp"
#include "backends/desktop/DesktopFiles.hpp"
#include "backends/desktop/DesktopGL30.hpp"
#include "backends/desktop/GLFunctions.hpp"
#include "backends/desktop/audio/OpenALDesktopAudio.hpp"
#include "game/Skyloftball.hpp"
#include "game/link/NoticeQueue.hpp"
#include "game/notices/NoticeOnlineScreens.hpp"
#include "kit/Kit.hpp"
#include "scene/Stage.hpp"
#include "scene/ui/Dialog.hpp"
#include "support/CountingGLFunctions.hpp"
#include "support/FakeApplication.hpp"
#include "support/FakeGraphics.hpp"
#include "support/FakeInput.hpp"
#include "utils/NativeOps.hpp"
#include "utils/Text.hpp"

#define GLFW_INCLUDE_NONE
#include <cstdlib>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include <GLFW/glfw3.h>
#include <benchmark/benchmark.h>

namespace
{

using namespace zid;
using skyloftball::Skyloftball;
using skyloftball::link::NoticeRecord;

NoticeRecord mixed(int32_t i)
{
    NoticeRecord record;
    switch (i % 4)
    {
    case 0:
        record.values = {{u"match_id", int64_t{1000 + i}},
                         {u"user", u"Player " + fromUtf8(std::to_string(i))},
                         {u"match_order", int32_t{i}},
                         {u"independent_match", true}};
        break;
    case 1:
        record.values = {{u"coming", i % 8 == 1}, {u"user", u"Player " + fromUtf8(std::to_string(i))}};
        record.answerMatchId = 2000 + i;
        break;
    case 2:
        record.values = {
            {u"check_beaten", true}, {u"user", u"Beater"}, {u"time", u"1.25"}, {u"level", int32_t{i}}};
        break;
    default:
        record.values = {{u"winner", u"Champion"}, {u"user", u"Me"}, {u"tourney_id", int64_t{3000 + i}}};
        break;
    }
    return record;
}

// The record's keys and values as one text: what a set of texts would hold.
std::string canonical(const NoticeRecord& record)
{
    std::string text;
    for (const auto& [key, value] : record.values)
    {
        text += toUtf8(key);
        text += '=';
        text += static_cast<char>('0' + value.index());
        if (const auto* words = std::get_if<std::u16string>(&value))
        {
            text += toUtf8(*words);
        }
        else if (const auto* wide = std::get_if<int64_t>(&value))
        {
            text += std::to_string(*wide);
        }
        else if (const auto* narrow = std::get_if<int32_t>(&value))
        {
            text += std::to_string(*narrow);
        }
        else
        {
            text += std::get<bool>(value) ? 't' : 'f';
        }
        text += ';';
    }
    if (record.answerMatchId)
    {
        text += "#" + std::to_string(*record.answerMatchId);
    }
    return text;
}

void BM_NoticeIntake(benchmark::State& state)
{
    std::mutex lock;
    std::vector<NoticeRecord> pending;
    pending.reserve(skyloftball::link::MAX_PENDING_NOTICES);
    for (int32_t i = 0; i < 99; ++i)
    {
        skyloftball::link::appendNotice(pending, mixed(i));
    }
    const NoticeRecord incoming = mixed(99);
    for (auto _ : state)
    {
        NoticeRecord record = incoming;
        std::lock_guard<std::mutex> hold(lock);
        const auto result = skyloftball::link::appendNotice(pending, std::move(record));
        benchmark::DoNotOptimize(result);
        pending.pop_back();
    }
}
BENCHMARK(BM_NoticeIntake);

void BM_NoticeIntakeWithRecent(benchmark::State& state)
{
    std::mutex lock;
    std::vector<NoticeRecord> pending;
    pending.reserve(skyloftball::link::MAX_PENDING_NOTICES);
    skyloftball::link::RecentNotices recent;
    recent.clock = [] { return int64_t{0}; };
    for (int32_t i = 0; i < 100; ++i)
    {
        skyloftball::link::appendNotice(pending, recent, mixed(1000 + i));
        skyloftball::link::removeNotice(pending, recent, pending.back().serial);
    }
    for (int32_t i = 0; i < 99; ++i)
    {
        skyloftball::link::appendNotice(pending, recent, mixed(i));
    }
    const NoticeRecord incoming = mixed(99);
    for (auto _ : state)
    {
        NoticeRecord record = incoming;
        std::lock_guard<std::mutex> hold(lock);
        const auto result = skyloftball::link::appendNotice(pending, recent, std::move(record));
        benchmark::DoNotOptimize(result);
        pending.pop_back();
    }
}
BENCHMARK(BM_NoticeIntakeWithRecent);

void BM_CanonicalTextSetIntake(benchmark::State& state)
{
    std::mutex lock;
    std::unordered_set<std::string> pending;
    for (int32_t i = 0; i < 99; ++i)
    {
        pending.insert(canonical(mixed(i)));
    }
    const NoticeRecord incoming = mixed(99);
    for (auto _ : state)
    {
        NoticeRecord record = incoming;
        std::lock_guard<std::mutex> hold(lock);
        std::string text = canonical(record);
        const auto added = pending.insert(std::move(text));
        benchmark::DoNotOptimize(added);
        pending.erase(added.first);
    }
}
BENCHMARK(BM_CanonicalTextSetIntake);

class World
{
public:
    World()
    {
        NativeOps::bindStatic();
        if (glfwInit() != GLFW_TRUE)
        {
            throw std::runtime_error("needs a display (run under Xvfb)");
        }
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        window = glfwCreateWindow(640, 480, "notice dialog", nullptr, nullptr);
        glfwMakeContextCurrent(window);
        glfwSwapInterval(0);
        gl = std::make_unique<DesktopGL30>();
        Zid::gl = gl.get();
        Zid::gl20 = gl.get();
        Zid::gl30 = gl.get();
        Zid::app = &app;
        Zid::graphics = &graphics;
        Zid::files = &files;
        Zid::input = &input;
        ::setenv("ALSOFT_DRIVERS", "null", 1);
        audio = std::make_unique<OpenALDesktopAudio>(16, 9, 512);
        Zid::audio = audio.get();
        skyloftball::Services services;
        auto screens = std::make_unique<skyloftball::NoticeOnlineScreens>();
        notices = &screens->notices;
        services.onlineScreens = std::move(screens);
        game = std::make_unique<Skyloftball>(skyloftball::CommandLine::Options{}, std::move(services));
        game->create();
        game->resize(640, 480);
        Skyloftball::frisbeeCol = Color::ORANGE;
        Skyloftball::screenCol = Color::DARK_GRAY;
        Skyloftball::col = Color::RED;
        Skyloftball::col3 = Color::YELLOW;
        Skyloftball::loadedObjects.assign(Skyloftball::REQUIRED_LOAD_OBJECTS, u"item");
        NoticeRecord record = mixed(3);
        std::lock_guard<std::mutex> hold(Skyloftball::noticeLock);
        skyloftball::link::appendNotice(Skyloftball::notifications_, std::move(record));
    }

    GLFWwindow* window = nullptr;
    std::unique_ptr<DesktopGL30> gl;
    testing::FakeApplication app;
    testing::FakeGraphics graphics{640, 480};
    DesktopFiles files;
    testing::FakeInput input;
    std::unique_ptr<OpenALDesktopAudio> audio;
    std::unique_ptr<Skyloftball> game;
    skyloftball::NoticeScreens* notices = nullptr;
};

World& world()
{
    static World instance;
    return instance;
}

int64_t glObjects(const testing::CountingGLFunctions& counted)
{
    return counted.count({GLFunctionId::glGenTextures, GLFunctionId::glGenBuffers,
                          GLFunctionId::glCreateShader, GLFunctionId::glCreateProgram,
                          GLFunctionId::glGenFramebuffers});
}

// A screen change as a button makes it, the retired widgets destroyed at the next frame's start.
void changeScreen()
{
    Skyloftball::changeScene(3);
    Skyloftball::sceneOwner.destroyRetired();
}

void BM_NoticeDialogRebuild(benchmark::State& state)
{
    World& w = world();
    changeScreen();
    w.notices->showPendingNotice();
    testing::CountingGLFunctions counted;
    for (auto _ : state)
    {
        changeScreen();
        w.notices->showPendingNotice();
    }
    state.counters["gl_objects"] = static_cast<double>(glObjects(counted));
}
BENCHMARK(BM_NoticeDialogRebuild);

void BM_PlainDialogRebuild(benchmark::State& state)
{
    world();
    const std::u16string title = u"Tournament 3003\nChampion\nhas won the tournament.";
    Skin& skin = Kit::getSkin();
    changeScreen();
    testing::CountingGLFunctions counted;
    for (auto _ : state)
    {
        changeScreen();
        auto* dialog = Skyloftball::sceneOwner.keep(std::make_unique<Dialog>(title, skin));
        dialog->setPosition(130, 300);
        dialog->sizeBy(250, 15);
        Skyloftball::screen->addActor(dialog);
    }
    state.counters["gl_objects"] = static_cast<double>(glObjects(counted));
}
BENCHMARK(BM_PlainDialogRebuild);

// The plain dialog with one text button of the skin, as the notice has its "Okay".
void BM_PlainDialogWithButtonRebuild(benchmark::State& state)
{
    world();
    const std::u16string title = u"Tournament 3003\nChampion\nhas won the tournament.";
    Skin& skin = Kit::getSkin();
    changeScreen();
    testing::CountingGLFunctions counted;
    for (auto _ : state)
    {
        changeScreen();
        auto* dialog = Skyloftball::sceneOwner.keep(std::make_unique<Dialog>(title, skin));
        dialog->button(u"Okay");
        dialog->setPosition(130, 300);
        dialog->sizeBy(250, 15);
        Skyloftball::screen->addActor(dialog);
    }
    state.counters["gl_objects"] = static_cast<double>(glObjects(counted));
}
BENCHMARK(BM_PlainDialogWithButtonRebuild);

} // namespace

BENCHMARK_MAIN();

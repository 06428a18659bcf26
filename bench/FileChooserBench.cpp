// Showing a directory of 10,000 files in the kit's file chooser, in a real window under Xvfb:
// - BM_ChooserShowsDirectory: from the listing request to the chooser's list holding every entry
//   (listing thread, one posted task, filter and list update on the main thread).
// - BM_DirectoryIteratorSort: std::filesystem::directory_iterator collecting the same names,
//   then std::sort of them; the alternative.
// - BM_FramesWhileListing: frames of the window (act, draw, swap) while a listing runs, until it
//   has arrived and been drawn. Counters: max_frame_ms, the longest frame of all iterations (goal:
//   at most 16); max_arrival_frame_ms, the longest of the frames that took a listing in.

#include "Zid.hpp"
#include "backends/desktop/DesktopFiles.hpp"
#include "backends/desktop/DesktopGL30.hpp"
#include "kit/FileChooser.hpp"
#include "kit/Kit.hpp"
#include "scene/Stage.hpp"
#include "scene/ui/List.hpp"
#include "support/FakeApplication.hpp"
#include "support/FakeGraphics.hpp"
#include "support/FakeInput.hpp"
#include "utils/NativeOps.hpp"
#include "utils/viewport/StretchViewport.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include <GLFW/glfw3.h>
#include <benchmark/benchmark.h>

namespace
{

using namespace zid;
namespace fs = std::filesystem;

constexpr int FILES = 10000;

// A 640 x 480 window with its context current, the kit loaded and a chooser on a stage.
struct Scene
{
    GLFWwindow* window = nullptr;
    std::unique_ptr<DesktopGL30> gl;
    DesktopFiles files;
    testing::FakeApplication app{testing::FakeApplication::ApplicationType::HeadlessDesktop};
    testing::FakeGraphics graphics{640, 480};
    testing::FakeInput input;
    std::unique_ptr<StretchViewport> viewport;
    std::unique_ptr<Stage> stage;
    std::unique_ptr<FileChooser> chooser;
    fs::path directory;

    Scene()
    {
        directory = fs::temp_directory_path() / ("zid-chooser-bench-" + std::to_string(::getpid()));
        fs::remove_all(directory);
        fs::create_directories(directory);
        for (int i = 0; i < FILES; ++i)
        {
            std::ofstream(directory / ("save" + std::to_string(i) + ".lumcode"));
        }

        NativeOps::bindStatic();
        if (glfwInit() != GLFW_TRUE)
        {
            std::fprintf(stderr, "needs a display (run under Xvfb)\n");
            std::exit(1);
        }
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        window = glfwCreateWindow(640, 480, "chooser", nullptr, nullptr);
        if (window == nullptr)
        {
            std::fprintf(stderr, "no window\n");
            std::exit(1);
        }
        glfwMakeContextCurrent(window);
        glfwSwapInterval(0);
        gl = std::make_unique<DesktopGL30>();
        Zid::gl = gl.get();
        Zid::gl20 = gl.get();
        Zid::gl30 = gl.get();
        Zid::files = &files;
        Zid::app = &app;
        Zid::graphics = &graphics;
        Zid::input = &input;
        Kit::load();
        viewport = std::make_unique<StretchViewport>(640.0f, 480.0f);
        stage = std::make_unique<Stage>(viewport.get());
        chooser = std::make_unique<FileChooser>(u"Pick a lumcode file", FileChooser::Mode::OPEN);
        chooser->sizeBy(-140.0f);
        chooser->sizeBy(200.0f, -120.0f);
        stage->addActor(chooser.get());
    }

    ~Scene() { fs::remove_all(directory); }

    void frame()
    {
        app.runPosted();
        stage->act(1.0f / 60.0f);
        gl->glClear(0x00004000); // the colour buffer (GLFW's GL header defines the name as a macro)
        stage->draw();
        glfwSwapBuffers(window);
    }
};

Scene& scene()
{
    static Scene s;
    return s;
}

void BM_ChooserShowsDirectory(benchmark::State& state)
{
    Scene& s = scene();
    for (auto _ : state)
    {
        s.chooser->setDirectory(s.directory);
        while (s.chooser->isListing())
        {
            s.app.runPosted();
        }
        if (s.chooser->getFileList().getItems().size != FILES)
        {
            state.SkipWithError("the list does not hold every entry");
            break;
        }
    }
}
BENCHMARK(BM_ChooserShowsDirectory)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DirectoryIteratorSort(benchmark::State& state)
{
    Scene& s = scene();
    std::vector<std::string> names;
    for (auto _ : state)
    {
        names.clear();
        for (const fs::directory_entry& entry : fs::directory_iterator(s.directory))
        {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        benchmark::DoNotOptimize(names.data());
    }
    if (names.size() != static_cast<size_t>(FILES))
    {
        state.SkipWithError("wrong count");
    }
}
BENCHMARK(BM_DirectoryIteratorSort)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FramesWhileListing(benchmark::State& state)
{
    Scene& s = scene();
    double longest = 0.0;
    double longestArrival = 0.0;
    int64_t frames = 0;
    auto timedFrame = [&]
    {
        const auto start = std::chrono::steady_clock::now();
        s.frame();
        s.gl->glFinish();
        ++frames;
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    for (auto _ : state)
    {
        s.chooser->setDirectory(s.directory);
        while (s.chooser->isListing())
        {
            const double ms = timedFrame();
            longest = std::max(longest, ms);
            if (!s.chooser->isListing())
            {
                longestArrival = std::max(longestArrival, ms);
            }
        }
        // The first frame that draws the full list.
        longest = std::max(longest, timedFrame());
    }
    state.counters["max_frame_ms"] = longest;
    state.counters["max_arrival_frame_ms"] = longestArrival;
    state.counters["frames"] = static_cast<double>(frames);
}
BENCHMARK(BM_FramesWhileListing)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();

// Sign-in against the real web service on loopback (its router behind the scripted front, the
// engine's HTTPS client trusting the service's CA): the typed code, the open and save choosers of
// the sign-in code file in a real context under Xvfb over real temporary folders, the hand-over of
// a reply to the main thread and the game's dispose. The game object holds the real online client
// and the production stand-ins; the test runs the posted tasks between frames.

#include "game/online/OnlineClient.hpp"

#include "WebServiceFixture.hpp"
#include "backends/desktop/DesktopFiles.hpp"
#include "files/FileHandle.hpp"
#include "game/Skyloftball.hpp"
#include "graphics/g2d/G2dGLSupport.hpp"
#include "kit/Kit.hpp"
#include "net/NetPlatformImpl.hpp"
#include "math/Vector2.hpp"
#include "scene/Stage.hpp"
#include "scene/ui/Cell.hpp"
#include "scene/ui/Dialog.hpp"
#include "scene/ui/List.hpp"
#include "scene/ui/SelectBox.hpp"
#include "scene/ui/Table.hpp"
#include "scene/ui/TextButton.hpp"
#include "scene/ui/TextField.hpp"
#include "support/FakeApplication.hpp"
#include "support/FakeInput.hpp"
#include "testmode/ScriptedFront.hpp"
#include "utils/Disposable.hpp"
#include "utils/Text.hpp"
#include "utils/viewport/StretchViewport.hpp"
#include "web/Router.hpp"

#include "Zid.hpp"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace skyloftball
{
namespace
{

namespace fs = std::filesystem;
using server::ScriptedFault;

constexpr int32_t WIDTH = 640;
constexpr int32_t HEIGHT = 480;

// The engine's HTTP client as the application's network service, disposable as the desktop one.
class ClientNet : public zid::Net, public zid::Disposable
{
public:
    explicit ClientNet(const std::string& ca) : client(4) { client.setCertificateAuthorities(ca); }
    void sendHttpRequest(HttpRequest& request, HttpResponseListener& listener) override
    {
        client.sendHttpRequest(request, listener);
    }
    bool openURI(std::u16string_view) override { return false; }
    void dispose() override
    {
        ++disposals;
        client.dispose();
    }

    zid::NetPlatformImpl client;
    int disposals = 0;
};

std::string testName()
{
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '-');
    return name;
}

std::string readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

class SignInGL : public zid::testing::SizedG2dGLTest<WIDTH, HEIGHT>
{
protected:
    static constexpr int32_t TIME_OUT_MILLIS = 1500;

    void SetUp() override
    {
        SizedG2dGLTest::SetUp();
        ::signal(SIGPIPE, SIG_IGN);
        root = fs::temp_directory_path() / ("skyloftball-signin-" + std::to_string(::getpid()) + "-" + testName());
        fs::remove_all(root);
        fs::create_directories(root);
        zid::Zid::app = &app;
        zid::Zid::files = &files;
        zid::Zid::input = &input;
        zid::Kit::load();

        router = std::make_unique<server::Router>(service.store(), service.secret());
        server::ScriptedFrontOptions options;
        options.certificateFile = service.folder().pki().serverCertificate;
        options.privateKeyFile = service.folder().pki().serverKey;
        front = std::make_unique<server::ScriptedFront>(
            [this](const server::WebRequest& request) { return router->handle(request); }, options);
        front->start();
        net = std::make_unique<ClientNet>(service.folder().pki().caCertificate.string());
        zid::Zid::net = net.get();
        Services services;
        auto made = std::make_unique<OnlineClient>(
            *net, OnlineSettings{u"https://127.0.0.1:" + zid::fromUtf8(std::to_string(front->port())),
                                 TIME_OUT_MILLIS});
        client = made.get();
        services.online = std::move(made);
        game = std::make_unique<Skyloftball>(CommandLine::Options{}, std::move(services));

        buttons = std::make_unique<zid::Stage>(&viewport);
        stage = std::make_unique<zid::Stage>(&viewport);
        Skyloftball::screen = buttons.get();
        Skyloftball::screen2 = stage.get();
        Skyloftball::loadingData.clear();
        Skyloftball::savingData.clear();
        Skyloftball::notSavedFrames = 0;
        Skyloftball::lumcodeError.clear();
        Skyloftball::name.store(std::u16string());
        Skyloftball::lumcode.store(std::u16string(Skyloftball::UNSET));
        Skyloftball::scene = 1;
        ann = service.addPlayer("ann");
    }

    void TearDown() override
    {
        // The HTTP client first: transfers aborted, workers joined; then what its listeners use.
        net->client.dispose();
        app.runPending();
        Skyloftball::LUMCodeTextField = nullptr;
        Skyloftball::changeScene(1);
        Skyloftball::sceneOwner.destroyRetired();
        Skyloftball::screen = nullptr;
        Skyloftball::screen2 = nullptr;
        stage->dispose();
        buttons->dispose();
        stage.reset();
        buttons.reset();
        game.reset();
        front->stop();
        zid::Kit::dispose();
        app.closeLastWindow();
        zid::Zid::net = nullptr;
        zid::Zid::input = nullptr;
        zid::Zid::files = nullptr;
        zid::Zid::app = nullptr;
        ::chmod(root.c_str(), 0700);
        fs::remove_all(root);
        SizedG2dGLTest::TearDown();
    }

    // Runs the posted tasks and the stage until both pending lists are empty; false after `millis`.
    bool settle(int millis = 5000)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(millis);
        while (std::chrono::steady_clock::now() < until)
        {
            frame();
            if (Skyloftball::loadingData.empty() && Skyloftball::savingData.empty())
            {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // One frame: the posted tasks, the objects of a scene left, the game stage.
    void frame(float delta = 0.016f)
    {
        app.runPosted();
        Skyloftball::sceneOwner.destroyRetired();
        stage->act(delta);
        stage->draw();
    }

    // The chooser on the game stage, or null.
    static zid::FileChooser* shownChooser()
    {
        const auto& actors = Skyloftball::screen2->getActors();
        for (int32_t i = 0; i < actors.size; ++i)
        {
            if (auto* chooser = dynamic_cast<zid::FileChooser*>(actors.get(i)))
            {
                return chooser;
            }
        }
        return nullptr;
    }

    // Enters scene 9 or 10 as the dispatcher does, shows `folder` and waits for its listing.
    zid::FileChooser& openChooser(int32_t scene, const fs::path& folder)
    {
        Skyloftball::changeScene(scene);
        frame();
        if (scene == 9)
        {
            client->setUpLUMCodeFileChooser();
        }
        else
        {
            client->setUpSaveLUMCodeFileChooser();
        }
        zid::FileChooser* chooser = shownChooser();
        EXPECT_NE(chooser, nullptr);
        chooser->setDirectory(folder);
        EXPECT_TRUE(app.loopUntil([&] { return !chooser->isListing(); }));
        // The fade-in's end.
        for (int i = 0; i < 30; ++i)
        {
            frame(0.05f);
        }
        return *chooser;
    }

    // Picks the listed entry `name` with OK.
    static void pick(zid::FileChooser& chooser, std::u16string_view name)
    {
        for (int32_t i = 0; i < chooser.getShownCount(); ++i)
        {
            if (chooser.getShownEntry(i).name == name)
            {
                chooser.getFileList().setSelectedIndex(i);
                chooser.approve();
                return;
            }
        }
        ADD_FAILURE() << zid::toUtf8(name) << " is not listed";
    }

    // Clicks the first button of the chooser's question (its yes) through the stage's touch entry
    // points, once the dialog has faded in.
    void answerYes(zid::FileChooser& chooser)
    {
        zid::Dialog* question = chooser.getShownDialog();
        ASSERT_NE(question, nullptr);
        for (int i = 0; i < 30; ++i)
        {
            frame(0.05f);
        }
        for (zid::Cell* cell : question->getButtonTable().getCells())
        {
            auto* button = dynamic_cast<zid::TextButton*>(cell->getActor());
            if (button != nullptr)
            {
                zid::Vector2 at(button->getWidth() / 2, button->getHeight() / 2);
                button->localToStageCoordinates(at);
                const auto x = static_cast<int32_t>(at.x);
                const auto y = static_cast<int32_t>(static_cast<float>(HEIGHT) - at.y);
                stage->touchDown(x, y, 0, 0);
                stage->touchUp(x, y, 0, 0);
                return;
            }
        }
        FAIL() << "the question has no button";
    }

    std::vector<std::string> shownNames(const zid::FileChooser& chooser) const
    {
        std::vector<std::string> names;
        for (int32_t i = 0; i < chooser.getShownCount(); ++i)
        {
            names.push_back(zid::toUtf8(chooser.getShownEntry(i).name));
        }
        return names;
    }

    // Writes the frame to $SKYLOFTBALL_SCREENSHOT_DIR/<name>.png when that folder is given.
    void screenshot(const std::string& name)
    {
        const char* folder = std::getenv("SKYLOFTBALL_SCREENSHOT_DIR");
        if (folder == nullptr)
        {
            return;
        }
        zid::Zid::gl->glClearColor(0.0f, 0.0f, 0.5f, 1.0f);
        zid::Zid::gl->glClear(zid::GL20::GL_COLOR_BUFFER_BIT);
        stage->draw();
        const std::vector<uint8_t> image = readImage();
        const std::string path = std::string(folder) + "/" + name + ".png";
        EXPECT_NE(stbi_write_png(path.c_str(), WIDTH, HEIGHT, 4, image.data(), WIDTH * 4), 0) << path;
    }

    std::string code() const { return ann.code; }
    std::u16string code16() const { return zid::fromUtf8(ann.code); }
    // The digest of the code of the last request the service received.
    std::string lastDigest() const
    {
        const auto recorded = front->recordings();
        if (recorded.empty())
        {
            return {};
        }
        const std::string& body = recorded.back().body;
        const size_t at = body.find("\"lumcode\": \"");
        return at == std::string::npos ? std::string() : body.substr(at + 12, 64);
    }
    static std::string digestOf(std::u16string_view text) { return CodeDigest::compute(std::u16string(text)); }

    bool logsHold(std::string_view secret) const
    {
        for (const auto& line : app.lines)
        {
            if (zid::toUtf8(line.message).find(secret) != std::string::npos ||
                zid::toUtf8(line.tag).find(secret) != std::string::npos)
            {
                return true;
            }
        }
        return false;
    }

    zid::testing::FakeApplication app;
    zid::DesktopFiles files;
    zid::testing::FakeInput input;
    zid::StretchViewport viewport{static_cast<float>(WIDTH), static_cast<float>(HEIGHT)};
    server::test::WebService service{server::StoreKind::Memory};
    std::unique_ptr<server::Router> router;
    std::unique_ptr<server::ScriptedFront> front;
    std::unique_ptr<ClientNet> net;
    OnlineClient* client = nullptr;
    std::unique_ptr<Skyloftball> game;
    std::unique_ptr<zid::Stage> buttons;
    std::unique_ptr<zid::Stage> stage;
    server::test::Player ann;
    fs::path root;
};

// --- The chooser settings.

struct ChooserCase
{
    const char* name;
    int32_t scene;
    std::u16string_view title;
    zid::FileChooser::Mode mode;
    zid::FileChooser::SelectionMode selection;
    std::vector<zid::FileChooser::FileTypeRule> rules;
    // What the listing shows of the folder's entries (directories first).
    std::vector<std::string> shown;
};

class ChooserSettings : public SignInGL, public ::testing::WithParamInterface<ChooserCase>
{
};

TEST_P(ChooserSettings, builtOnTheGameStageFromTheTable)
{
    const ChooserCase& c = GetParam();
    for (const char* file : {"alice.lumcode", "xlumcode", "x.LUMCODE", "notes.txt"})
    {
        writeBytes(root / file, "x\n");
    }
    fs::create_directories(root / "saves");
    zid::FileChooser& chooser = openChooser(c.scene, root);
    EXPECT_EQ(chooser.getStage(), Skyloftball::screen2);
    EXPECT_EQ(chooser.getTitleLabel().getText().toString(), c.title);
    EXPECT_EQ(chooser.getMode(), c.mode);
    EXPECT_EQ(chooser.getSelectionMode(), c.selection);
    EXPECT_FALSE(chooser.isMultiSelectionEnabled());
    EXPECT_EQ(chooser.getWidth(), 560.0f);
    EXPECT_EQ(chooser.getHeight(), 340.0f);
    // Centred on the game stage by the kit.
    EXPECT_FLOAT_EQ(chooser.getX() + chooser.getWidth() / 2, WIDTH / 2.0f);
    EXPECT_FLOAT_EQ(chooser.getY() + chooser.getHeight() / 2, HEIGHT / 2.0f);
    if (c.rules.empty())
    {
        EXPECT_EQ(chooser.getFileTypeBox(), nullptr);
    }
    else
    {
        ASSERT_NE(chooser.getFileTypeBox(), nullptr);
        const auto& items = chooser.getFileTypeBox()->getItems();
        ASSERT_EQ(items.size, 1);
        EXPECT_EQ(items.get(0), c.rules[0].description);
    }
    EXPECT_EQ(shownNames(chooser), c.shown);
    screenshot(std::string("chooser_") + c.name);
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, ChooserSettings,
    ::testing::Values(
        // The open filter needs no dot, and compares with case.
        ChooserCase{"open", 9, u"Pick a lumcode file to read your lumcode", zid::FileChooser::Mode::OPEN,
                    zid::FileChooser::SelectionMode::FILES, {}, {"saves", "alice.lumcode", "xlumcode"}},
        // The save chooser's rule adds the dot.
        ChooserCase{"save", 10, u"Choose where to save your lumcode file", zid::FileChooser::Mode::SAVE,
                    zid::FileChooser::SelectionMode::FILES_AND_DIRECTORIES,
                    {{u"LUMCode Files (*.lumcode)", u"lumcode"}}, {"saves", "alice.lumcode"}}),
    [](const ::testing::TestParamInfo<ChooserCase>& p) { return std::string(p.param.name); });

TEST_F(SignInGL, cancellingEitherChooserShowsTheMenuAndTouchesNothing)
{
    writeBytes(root / "kept.lumcode", "old\n");
    for (const int32_t scene : {9, 10})
    {
        Skyloftball::lumcode.store(code16());
        zid::FileChooser& chooser = openChooser(scene, root);
        chooser.cancel();
        frame();
        EXPECT_EQ(Skyloftball::scene, 1) << scene;
        EXPECT_EQ(shownChooser(), nullptr);
        EXPECT_EQ(*Skyloftball::lumcode.load(), code16());
        EXPECT_TRUE(front->recordings().empty());
    }
    EXPECT_EQ(readAll(root / "kept.lumcode"), "old\n");
}

// --- Signing in through the open chooser.

struct FileCase
{
    const char* name;
    // The file's bytes around the account's code: before + code + after; `noCode` leaves it out.
    std::string before;
    std::string after;
    bool noCode;
    // Signed in as the account, else signed out with `notice`; `sent` when the check went out.
    bool signedIn;
    std::u16string_view notice;
    bool sent;
};

class FileSignIn : public SignInGL, public ::testing::WithParamInterface<FileCase>
{
};

TEST_P(FileSignIn, firstLineOfThePickedFileIsTheCode)
{
    const FileCase& c = GetParam();
    writeBytes(root / "mine.lumcode", c.before + (c.noCode ? "" : code()) + c.after);
    zid::FileChooser& chooser = openChooser(9, root);
    pick(chooser, u"mine.lumcode");
    // The chooser closed itself; the scene stays until the reply.
    EXPECT_EQ(shownChooser(), nullptr);
    ASSERT_TRUE(settle());
    EXPECT_EQ(Skyloftball::scene, 1);
    const auto held = Skyloftball::lumcode.load();
    if (c.signedIn)
    {
        EXPECT_EQ(*held, code16());
        EXPECT_EQ(*Skyloftball::name.load(), u"ann");
        EXPECT_EQ(Skyloftball::lumcodeError, u"");
    }
    else
    {
        EXPECT_EQ(*held, Skyloftball::UNSET);
        EXPECT_EQ(Skyloftball::lumcodeError, c.notice);
    }
    ASSERT_EQ(front->recordings().size(), c.sent ? 1u : 0u);
    if (c.sent && !c.signedIn)
    {
        // Blanks stay part of the code: the digest is of the whole line.
        EXPECT_EQ(lastDigest(), digestOf(zid::fromUtf8(c.before + code() + c.after.substr(0, c.after.find('\n')))));
    }
    EXPECT_FALSE(logsHold(code()));
    EXPECT_FALSE(logsHold(ann.digest));
}

INSTANTIATE_TEST_SUITE_P(
    Files, FileSignIn,
    ::testing::Values(
        FileCase{"lf", "", "\nsecond", false, true, u"", true}, FileCase{"cr", "", "\rsecond", false, true, u"", true},
        FileCase{"crLf", "", "\r\n", false, true, u"", true},
        FileCase{"lineSeparator", "", "\xE2\x80\xA8second", false, true, u"", true},
        FileCase{"noLineBreak", "", "", false, true, u"", true},
        FileCase{"blanksKept", " ", " \n", false, false, FileSignInReplyListener::REJECTED_NOTICE, true},
        FileCase{"firstLineOf5KiB", std::string(5 * 1024, 'k'), "\n", false, false, Skyloftball::UNREADABLE_ERROR,
                 false},
        FileCase{"empty", "", "", true, false, Skyloftball::UNREADABLE_ERROR, false}),
    [](const ::testing::TestParamInfo<FileCase>& p) { return std::string(p.param.name); });

TEST_F(SignInGL, aCheckThatFailsLeadsBackToTheMenuAsBefore)
{
    Skyloftball::lumcode.store(code16());
    writeBytes(root / "mine.lumcode", "other\n");
    zid::FileChooser& chooser = openChooser(9, root);
    // No service to answer: the check fails without a reply.
    front->stop();
    pick(chooser, u"mine.lumcode");
    ASSERT_TRUE(settle(2 * TIME_OUT_MILLIS + 2000));
    EXPECT_EQ(Skyloftball::scene, 1);
    EXPECT_EQ(*Skyloftball::lumcode.load(), code16());
    EXPECT_EQ(Skyloftball::lumcodeError, u"");
    ASSERT_EQ(app.lines.size(), 1u);
    EXPECT_TRUE(app.lines[0].message.starts_with(u"Failed: ")) << zid::toUtf8(app.lines[0].message);
}

// --- The typed code and the replies of the check.

struct ReplyCase
{
    const char* name;
    // A scripted answer to the check; status 0: the service's own.
    int status;
    const char* body;
    bool typedAccountCode;
    std::u16string_view user;
    std::u16string_view notice;
};

class TypedSignIn : public SignInGL, public ::testing::WithParamInterface<ReplyCase>
{
};

TEST_P(TypedSignIn, replyDecidesFromStatusAndBody)
{
    const ReplyCase& c = GetParam();
    if (c.status != 0)
    {
        front->addScript(server::Script{"/getinfo", "", 1, ScriptedFault::Answer, c.status, c.body});
    }
    zid::TextField field(c.typedAccountCode ? code16() : std::u16string(), zid::Kit::getSkin());
    Skyloftball::LUMCodeTextField = &field;
    EnterCodeListener listener;
    zid::ChangeListener::ChangeEvent event;
    listener.changed(event, nullptr);
    EXPECT_EQ(Skyloftball::loadingData, std::vector<std::u16string>{u"username from enterCodeListener"});
    // Typing after the press changes nothing of the check on its way.
    field.setText(u"typed later");
    ASSERT_TRUE(settle());
    EXPECT_EQ(lastDigest(), c.typedAccountCode ? ann.digest : digestOf(u""));
    EXPECT_EQ(Skyloftball::scene, 1);
    EXPECT_EQ(field.getText(), u"typed later");
    if (c.notice.empty())
    {
        EXPECT_EQ(*Skyloftball::lumcode.load(), c.typedAccountCode ? code16() : u"");
        EXPECT_EQ(*Skyloftball::name.load(), c.user);
        EXPECT_EQ(Skyloftball::lumcodeError, u"");
    }
    else
    {
        EXPECT_EQ(*Skyloftball::lumcode.load(), Skyloftball::UNSET);
        EXPECT_EQ(Skyloftball::lumcodeError, c.notice);
        EXPECT_EQ(*Skyloftball::name.load(), u"");
    }
    EXPECT_FALSE(logsHold(code()));
    EXPECT_FALSE(logsHold(ann.digest));
}

INSTANTIATE_TEST_SUITE_P(
    Replies, TypedSignIn,
    ::testing::Values(ReplyCase{"accountCode", 0, "", true, u"ann", u""},
                      // The empty field is sent too: the digest of the empty text, unknown.
                      ReplyCase{"emptyField", 0, "", false, u"", FileSignInReplyListener::REJECTED_NOTICE},
                      ReplyCase{"locked", 403, "Your account is locked", true, u"", u"Locked\nAccount"},
                      ReplyCase{"lockedWithTrailingBlank", 403, "Your account is locked ", true, u"",
                                FileSignInReplyListener::REJECTED_NOTICE},
                      // Only the status decides: this is a user name.
                      ReplyCase{"lockedAt200", 200, "Your account is locked", true, u"Your account is locked", u""}),
    [](const ::testing::TestParamInfo<ReplyCase>& p) { return std::string(p.param.name); });

TEST_F(SignInGL, lockedAccountIsLoggedAsARefusedRead)
{
    front->addScript(server::Script{"/getinfo", "", 1, ScriptedFault::Answer, 403, "Your account is locked"});
    client->getUser(code16(), std::make_unique<EnterCodeListener::Reply>(code16()));
    ASSERT_TRUE(settle());
    ASSERT_EQ(app.lines.size(), 1u);
    EXPECT_EQ(app.lines[0].tag, u"getData");
    EXPECT_EQ(app.lines[0].message, u"Error: Your account is locked when getting username from enterCodeListener");
}

// --- Hand-over to the main thread.

TEST_F(SignInGL, replyUnlistsAndChangesTheSceneInOneTask)
{
    Skyloftball::scene = 12;
    client->getUser(code16(), std::make_unique<EnterCodeListener::Reply>(code16()));
    // The worker has posted; nothing of the reply is applied before its task runs.
    ASSERT_TRUE(app.waitForPosted());
    EXPECT_EQ(Skyloftball::loadingData, std::vector<std::u16string>{u"username from enterCodeListener"});
    EXPECT_EQ(Skyloftball::scene, 12);
    EXPECT_EQ(app.runPosted(), 1u);
    EXPECT_TRUE(Skyloftball::loadingData.empty());
    EXPECT_EQ(Skyloftball::scene, 1);
    EXPECT_EQ(*Skyloftball::lumcode.load(), code16());
}

// A listener that notes on which thread, and whether before getUser returned, it failed.
class ThreadNotingReply : public ReplyListener
{
public:
    ThreadNotingReply(std::thread::id& where_, bool& inside_, bool& returned_)
        : ReplyListener(u"username from enterCodeListener"), where(where_), inside(inside_), returned(returned_)
    {
    }
    void replied(int32_t, std::u16string_view) override {}
    void failed() override
    {
        where = std::this_thread::get_id();
        inside = !returned;
        ReplyListener::failed();
    }

private:
    std::thread::id& where;
    bool& inside;
    bool& returned;
};

TEST_F(SignInGL, requestThatCannotStartFailsOnTheCallingThread)
{
    // An address the HTTP client cannot parse, and a client already shut down.
    OnlineClient malformed(*net, OnlineSettings{u"https://bad host", TIME_OUT_MILLIS});
    for (const bool shutDown : {false, true})
    {
        OnlineClient& used = shutDown ? *client : malformed;
        if (shutDown)
        {
            net->client.dispose();
        }
        std::thread::id where;
        bool inside = false;
        bool returned = false;
        used.getUser(code16(), std::make_unique<ThreadNotingReply>(where, inside, returned));
        returned = true;
        EXPECT_EQ(where, std::this_thread::get_id()) << shutDown;
        EXPECT_TRUE(inside) << shutDown;
        app.runPending();
        EXPECT_TRUE(Skyloftball::loadingData.empty());
        ASSERT_FALSE(app.lines.empty());
        EXPECT_TRUE(app.lines.back().message.starts_with(u"Failed: ")) << zid::toUtf8(app.lines.back().message);
    }
    EXPECT_TRUE(front->recordings().empty());
}

// --- Saving the code file.

TEST_F(SignInGL, savingOverAnExistingFileWritesTheCodeAndOneLineFeedPrivately)
{
    Skyloftball::lumcode.store(code16());
    const fs::path target = root / "mine.lumcode";
    writeBytes(target, "an older and much longer code\nwith a second line\n");
    ::chmod(target.c_str(), 0644);
    zid::FileChooser& chooser = openChooser(10, root);
    screenshot("chooser_save_listing");
    chooser.getNameField()->setText(u"mine.lumcode");
    chooser.approve();
    // The overwrite question first.
    ASSERT_NE(chooser.getShownDialog(), nullptr);
    EXPECT_TRUE(fs::exists(target));
    EXPECT_EQ(readAll(target), "an older and much longer code\nwith a second line\n");
    screenshot("chooser_save_overwrite");
    answerYes(chooser);
    frame();
    EXPECT_EQ(Skyloftball::scene, 1);
    EXPECT_EQ(readAll(target), code() + "\n");
    struct stat info
    {
    };
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // No temporary file stays beside it.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root))
    {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"mine.lumcode"});
    EXPECT_EQ(Skyloftball::notSavedFrames, 0);
    EXPECT_FALSE(logsHold(code()));
}

struct UnwritableCase
{
    const char* name;
    // Makes the folder to show below `root` and returns it with the name to type.
    std::pair<fs::path, std::u16string> (*prepare)(const fs::path& root);
    // Spoils the folder once it is listed, or nothing.
    void (*spoil)(const fs::path& root);
    bool needsPlainUser;
    bool signedIn = true;
    std::u16string_view linePrefix = u"Couldn't save ";
};

class UnwritableSave : public SignInGL, public ::testing::WithParamInterface<UnwritableCase>
{
};

TEST_P(UnwritableSave, nothingWrittenNotSavedAndTheMenu)
{
    const UnwritableCase& c = GetParam();
    if (c.needsPlainUser && ::geteuid() == 0)
    {
        GTEST_SKIP() << "the superuser writes in any folder";
    }
    Skyloftball::lumcode.store(c.signedIn ? code16() : std::u16string(Skyloftball::UNSET));
    const auto [shown, chosen] = c.prepare(root);
    zid::FileChooser& chooser = openChooser(10, shown);
    if (c.spoil != nullptr)
    {
        c.spoil(root);
    }
    std::vector<std::string> before;
    for (const auto& entry : fs::recursive_directory_iterator(root))
    {
        before.push_back(entry.path().string());
    }
    chooser.getNameField()->setText(chosen);
    chooser.approve();
    if (chooser.getShownDialog() != nullptr)
    {
        answerYes(chooser);
    }
    frame();
    EXPECT_EQ(Skyloftball::scene, 1);
    EXPECT_EQ(Skyloftball::notSavedFrames, Skyloftball::NOT_SAVED_FRAMES);
    ::chmod((root / "locked").c_str(), 0700);
    std::vector<std::string> after;
    for (const auto& entry : fs::recursive_directory_iterator(root))
    {
        after.push_back(entry.path().string());
    }
    EXPECT_EQ(after, before);
    if (fs::exists(root / "mine.lumcode"))
    {
        EXPECT_EQ(readAll(root / "mine.lumcode"), "earlier\n");
    }
    ASSERT_EQ(app.lines.size(), 1u);
    EXPECT_EQ(app.lines[0].tag, u"lumcode file");
    EXPECT_TRUE(app.lines[0].message.starts_with(c.linePrefix)) << zid::toUtf8(app.lines[0].message);
    EXPECT_FALSE(logsHold(code()));
}

INSTANTIATE_TEST_SUITE_P(
    Targets, UnwritableSave,
    ::testing::Values(UnwritableCase{"directory",
                                     [](const fs::path& r)
                                     {
                                         fs::create_directories(r / "folder.lumcode");
                                         return std::make_pair(r, std::u16string(u"folder.lumcode"));
                                     },
                                     nullptr, false},
                      UnwritableCase{"readOnlyFolder",
                                     [](const fs::path& r)
                                     {
                                         fs::create_directories(r / "locked");
                                         ::chmod((r / "locked").c_str(), 0500);
                                         return std::make_pair(r / "locked", std::u16string(u"mine.lumcode"));
                                     },
                                     nullptr, true},
                      // The folder shown is removed before OK.
                      UnwritableCase{"vanishedFolder",
                                     [](const fs::path& r)
                                     {
                                         fs::create_directories(r / "gone");
                                         return std::make_pair(r / "gone", std::u16string(u"mine.lumcode"));
                                     },
                                     [](const fs::path& r) { fs::remove_all(r / "gone"); }, false},
                      // Signed out: an earlier code file chosen is not replaced by "unset".
                      UnwritableCase{"signedOut",
                                     [](const fs::path& r)
                                     {
                                         writeBytes(r / "mine.lumcode", "earlier\n");
                                         return std::make_pair(r, std::u16string(u"mine.lumcode"));
                                     },
                                     nullptr, false, false, u"No sign-in code to save in "}),
    [](const ::testing::TestParamInfo<UnwritableCase>& p) { return std::string(p.param.name); });

// --- The end of the program.

TEST_F(SignInGL, disposeSendsTheLobbyLeaveAndPendingWritesThenStopsTheClient)
{
    Skyloftball::lumcode.store(code16());
    Skyloftball::scene = 23;
    Skyloftball::currentMatchId = 77;
    Skyloftball::matchHost = true;
    // A write still on its way when the player quits.
    front->addScript(server::Script{"/updateinfo", "", 1, ScriptedFault::Hang, 200, ""});
    client->updateData(u"teamsize", 5);
    ASSERT_TRUE(front->waitForRecordings(1, 3000));
    std::thread release(
        [this]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            front->releaseHangs();
        });
    game->dispose();
    release.join();
    // Both writes reached the service before dispose returned, the leave among them.
    const auto recorded = front->recordings();
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_NE(recorded[1].body.find("\"match_id\": 77,\n        \"column\": \"dropplayer1\"\n"), std::string::npos)
        << recorded[1].body;
    EXPECT_EQ(net->disposals, 1);
    // The client is stopped: a later request fails at once, on this thread.
    std::thread::id where;
    bool inside = false;
    bool returned = false;
    client->getUser(code16(), std::make_unique<ThreadNotingReply>(where, inside, returned));
    EXPECT_TRUE(inside);
    EXPECT_EQ(front->recordings().size(), 2u);
    zid::Kit::load();
}

} // namespace
} // namespace skyloftball

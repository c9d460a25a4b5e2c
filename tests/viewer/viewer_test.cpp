// kdx view under Xvfb: the tests start their own X server on a free display,
// drive the viewer with synthetic SDL events, and compare what its window
// shows with the PNG of the drawing window in the same state.
#include <SDL.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "kdx/host.h"
#include "kdx/win32_gdi.h"
#include "modules_present.h"
#include "run_command.h"
#include "runner.h"
#include "scratch.h"
#include "session.h"
#include "viewer.h"

namespace kdx::tool {
namespace {

namespace fs = std::filesystem;

bool ModulesPresent() {
    return kdx::test::ModulesPresent(KDX_TOOL_MODULE_DIR);
}

// An Xvfb of the test's own: it chooses a free display itself and writes the
// number to a pipe (-displayfd), so parallel tests never share one.
class Xvfb {
  public:
    Xvfb() {
        int fds[2];
        if (pipe(fds) != 0) {
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24",
                   "-nolisten", "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        char c = 0;
        while (pid_ > 0 && read(fds[0], &c, 1) == 1 && c != '\n') {
            number += c;
        }
        close(fds[0]);
        if (!number.empty()) {
            display_ = ":" + number;
        }
    }
    ~Xvfb() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& Display() const { return display_; }

  private:
    pid_t pid_ = -1;
    std::string display_;
};

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> rgb;  // 0xRRGGBB
    uint32_t At(int x, int y) const { return rgb[static_cast<size_t>(y * width + x)]; }
};

Picture ReadPng(const std::string& path) {
    Picture p;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        return p;
    }
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr) == 0) {
        return p;
    }
    p.width = static_cast<int>(image.width);
    p.height = static_cast<int>(image.height);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        p.rgb.push_back(uint32_t{bytes[i]} << 16 | uint32_t{bytes[i + 1]} << 8 | bytes[i + 2]);
    }
    return p;
}

// The drawing window as its PNG shows it.
Picture WindowPng(Session& session, const std::string& name) {
    const std::string path = kdx::test::ScratchPath(name);
    EXPECT_EQ(session.SavePng(path), "");
    return ReadPng(path);
}

Picture Shot(Viewer& viewer, Session& session) {
    Picture p;
    p.rgb = viewer.Screenshot(session, p.width, p.height);
    return p;
}

constexpr int kWidth = 160;
constexpr int kHeight = 120;
constexpr const char* kScene = R"(@window 160 120
GINIT 0 0 0 0 0
SPALRGB 0 0 0 0
SPALRGB 1 255 255 255
SPALRGB 2 255 0 0
SPALRGB 3 0 200 0
REALIZEPAL
DL_SET_PICKID id=-1
BOX 2 2 157 117 1
LN 2 2 157 117 2
BAR 100 10 150 40 3
QPGRES 0
)";

void RunView(const std::string& text, Session& session, Viewer& viewer) {
    const ParsedScript script = ParseScript(text);
    ASSERT_FALSE(script.error) << script.error->message;
    const auto error = RunScript(script, session, &viewer);
    ASSERT_FALSE(error) << error->message;
}

std::vector<std::pair<uint32_t, intptr_t>> g_messages;  // message, lParam
// The input messages the drawing window receives.
intptr_t RecordMessage(uint32_t, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    const bool input = message == win32::WM_KEYDOWN || message == win32::WM_KEYUP ||
                       (message >= win32::WM_MOUSEMOVE && message <= win32::WM_LBUTTONUP);
    if (!input) {
        return 0;
    }
    g_messages.emplace_back(message,
                            message == win32::WM_KEYDOWN ? static_cast<intptr_t>(wParam) : lParam);
    return 0;
}

}  // namespace
}  // namespace kdx::tool

// libdbus keeps a few allocations of its own for the life of the process
// (SDL opens it for the screen saver); the leak checker is told so.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}

namespace kdx::tool {
namespace {

// SDL loads the X and D-Bus libraries at run time and unloads them at quit;
// their own start-up allocations would then look lost to the leak checker.
// Kept loaded for the whole process, they stay reachable.
void KeepDisplayLibrariesLoaded() {
    for (const char* name :
         {"libdbus-1.so.3", "libX11.so.6", "libXext.so.6", "libXcursor.so.1", "libXi.so.6",
          "libXrandr.so.2", "libXss.so.1", "libXfixes.so.3", "libXinerama.so.1",
          "libxkbcommon.so.0", "libX11-xcb.so.1", "libXrender.so.1"}) {
        dlopen(name, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
    }
}

class ViewerTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        KeepDisplayLibrariesLoaded();
        if (system("command -v Xvfb > /dev/null 2>&1") != 0) {
            return;
        }
        xvfb_ = new Xvfb;
        if (!xvfb_->Display().empty()) {
            setenv("DISPLAY", xvfb_->Display().c_str(), 1);
            unsetenv("WAYLAND_DISPLAY");
            setenv("SDL_VIDEODRIVER", "x11", 1);
        }
    }
    static void TearDownTestSuite() {
        delete xvfb_;
        xvfb_ = nullptr;
    }
    void SetUp() override {
        if (xvfb_ == nullptr || xvfb_->Display().empty()) {
            GTEST_SKIP() << "Xvfb is not installed or did not start (apt-get install xvfb)";
        }
        if (!ModulesPresent()) {
            GTEST_SKIP() << "the server path is not built";
        }
        ASSERT_EQ(viewer_.Init(), "");
        viewer_.SetCloseAtEnd(true);
    }

    static Xvfb* xvfb_;
    std::ostringstream out_;
    Session session_{out_};
    Viewer viewer_;
};
Xvfb* ViewerTest::xvfb_ = nullptr;

TEST_F(ViewerTest, TheWindowShowsThePngOfTheSameState) {
    RunView(kScene, session_, viewer_);
    const Picture png = WindowPng(session_, "state.png");
    const Picture shot = Shot(viewer_, session_);
    ASSERT_EQ(shot.width, kWidth);
    ASSERT_EQ(shot.height, kHeight);
    EXPECT_EQ(shot.rgb, png.rgb);
    // The scene is really there: white border, green bar.
    EXPECT_EQ(png.At(2, 60), 0xFFFFFFu);
    EXPECT_EQ(png.At(120, kHeight - 20), 0x00C800u);
}

// A larger window shows the picture scaled to fit with its proportions, every
// window pixel taking the colour of the nearest picture pixel, and a border
// where the proportions leave room.
TEST_F(ViewerTest, AResizedWindowShowsThePictureScaledToFit) {
    RunView(kScene, session_, viewer_);
    SDL_SetWindowSize(viewer_.Window(), 2 * kWidth, 2 * kHeight + 40);
    SDL_Event event;
    for (int i = 0; i < 50 && SDL_WaitEventTimeout(&event, 20) != 0;) {
        ++i;  // let the window take its new size
    }
    viewer_.HandleEvents(session_);
    const Picture png = WindowPng(session_, "scaled.png");
    const Picture shot = Shot(viewer_, session_);
    ASSERT_EQ(shot.width, 2 * kWidth);
    ASSERT_EQ(shot.height, 2 * kHeight + 40);
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            const int row = y - 20;
            const uint32_t expected =
                row < 0 || row >= 2 * kHeight ? 0x202020u : png.At(x / 2, row / 2);
            ASSERT_EQ(shot.At(x, y), expected) << "at " << x << ", " << y;
        }
    }
}

TEST_F(ViewerTest, TheBoxCursorFollowsTheMouseAndInputReachesTheDrawingWindow) {
    RunView(kScene, session_, viewer_);
    kdx_host_pump_messages();
    const Picture without = WindowPng(session_, "without.png");
    RunView("BOXCUR 20 20 60 60 2\n", session_, viewer_);
    ASSERT_EQ(kdx_host_set_window_proc(session_.Window(), &RecordMessage), 0);
    g_messages.clear();

    SDL_Event move{};
    move.type = SDL_MOUSEMOTION;
    move.motion.windowID = SDL_GetWindowID(viewer_.Window());
    move.motion.x = 120;
    move.motion.y = 30;
    ASSERT_EQ(SDL_PushEvent(&move), 1);
    SDL_Event press{};
    press.type = SDL_MOUSEBUTTONDOWN;
    press.button.windowID = move.motion.windowID;
    press.button.button = SDL_BUTTON_LEFT;
    press.button.x = 50;
    press.button.y = 60;
    ASSERT_EQ(SDL_PushEvent(&press), 1);
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.windowID = move.motion.windowID;
    key.key.keysym.sym = SDLK_PAGEDOWN;
    ASSERT_EQ(SDL_PushEvent(&key), 1);
    viewer_.HandleEvents(session_);

    const std::vector<std::pair<uint32_t, intptr_t>> expected = {
        {win32::WM_MOUSEMOVE, 30 << 16 | 120},
        {win32::WM_MOUSEMOVE, 60 << 16 | 50},
        {win32::WM_LBUTTONDOWN, 60 << 16 | 50},
        {win32::WM_KEYDOWN, 0x22},  // Page Down
    };
    EXPECT_EQ(g_messages, expected);
    kdx_host_set_window_proc(session_.Window(), nullptr);

    // The box now spans the host's first corner (20, 20) and the mouse: x from
    // 20 to 120, rows from 30 (the mouse) to the row of host y 20, which is
    // the page height H less 20, with H the page query's ymax + 1. Only its
    // outline changed.
    const std::string answers = out_.str();
    const auto at = answers.rfind("QPGRES");
    int xmax = 0, ymax = 0;
    ASSERT_EQ(
        std::sscanf(answers.c_str() + at, "QPGRES xmin=0 ymin=0 xmax=%d ymax=%d", &xmax, &ymax), 2);
    const Picture with = WindowPng(session_, "with.png");
    const int left = 20, right = 120, top = 30, bottom = ymax + 1 - 20;
    int outlineChanged = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const bool inside = x >= left && x <= right && y >= top && y <= bottom;
            const bool edge = inside && (x == left || x == right || y == top || y == bottom);
            if (!edge) {
                ASSERT_EQ(with.At(x, y), without.At(x, y))
                    << "off the outline at " << x << ", " << y;
            } else if (with.At(x, y) != without.At(x, y)) {
                ++outlineChanged;
            }
        }
    }
    EXPECT_GT(outlineChanged, 2 * (right - left) + 2 * (bottom - top) - 8);
    for (const auto& [x, y] :
         {std::pair{left, top}, {right, top}, {left, bottom}, {right, bottom}}) {
        EXPECT_NE(with.At(x, y), without.At(x, y)) << "corner " << x << ", " << y;
    }
    // And the SDL window shows exactly that.
    EXPECT_EQ(Shot(viewer_, session_).rgb, with.rgb);
}

// SDL's timer thread pushes an event again and again until the test has seen
// what it waits for: the pause takes whichever comes first after it began.
struct Pusher {
    SDL_TimerID timer = 0;
    Uint32 type;
    explicit Pusher(Uint32 eventType) : type(eventType) {
        timer = SDL_AddTimer(20, &Pusher::Push, this);
    }
    ~Pusher() { SDL_RemoveTimer(timer); }
    static Uint32 Push(Uint32 interval, void* self) {
        SDL_Event e{};
        e.type = static_cast<Pusher*>(self)->type;
        if (e.type == SDL_KEYDOWN) {
            e.key.keysym.sym = SDLK_SPACE;
        }
        SDL_PushEvent(&e);
        return interval;
    }
};

TEST_F(ViewerTest, PauseWaitsForAKeyAndClosingTheWindowStopsTheScript) {
    const std::string after = kdx::test::ScratchPath("after-pause.png");
    {
        const Pusher keys(SDL_KEYDOWN);
        RunView(std::string(kScene) + "@pause\n@png " + after + "\n", session_, viewer_);
    }
    EXPECT_TRUE(fs::exists(after));
    EXPECT_FALSE(viewer_.Closed());

    const std::string never = kdx::test::ScratchPath("never.png");
    {
        const Pusher quit(SDL_QUIT);
        RunView("@pause\n@png " + never + "\n", session_, viewer_);
    }
    EXPECT_TRUE(viewer_.Closed());
    EXPECT_FALSE(fs::exists(never));
}

TEST(ViewerProgram, WithoutADisplayItSaysSoAndFails) {
    const std::string script = kdx::test::ScratchPath("view.kdx");
    std::FILE* f = std::fopen(script.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(kScene, f);
    std::fclose(f);
    const kdx::test::CommandResult r =
        kdx::test::RunCommand("env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER " +
                              std::string(KDX_TOOL_PATH) + " view " + script);
    const std::string& output = r.output;
    EXPECT_EQ(r.exitCode, kExitNoDisplay);
    EXPECT_NE(output.find("kdx view: no display"), std::string::npos) << output;
}

}  // namespace
}  // namespace kdx::tool

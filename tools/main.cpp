// kdx: the host program. Runs scripts of host calls through the adapter,
// thunk and server into a window, and shows a built-in demo scene.
#include <CLI/CLI.hpp>

#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>

#include "dump.h"
#include "font_tool.h"
#include "recorder.h"
#include "replay.h"
#include "runner.h"
#ifdef KDX_HAVE_VIEWER
#include "viewer.h"
#endif

namespace {

constexpr int kExitScriptError = 1;
constexpr int kExitRunError = 3;

int Report(const std::string& source, const kdx::tool::RunError& error) {
    std::cerr << "kdx: " << source;
    if (error.line > 0) {
        std::cerr << ':' << error.line;
    }
    std::cerr << ": " << error.message << '\n';
    return error.line > 0 ? kExitScriptError : kExitRunError;
}

// Parses the whole text before anything is opened, so a script with a syntax error runs no calls
// and leaves no recording. `source` only labels messages; `hooks` may be null.
int RunText(const std::string& source, const std::string& text, const std::string& recordPath,
            kdx::tool::RunHooks* hooks = nullptr) {
    const kdx::tool::ParsedScript script = kdx::tool::ParseScript(text);
    if (script.error) {
        return Report(source, {script.error->line, script.error->message});
    }
    // Declared outside the block below so that it outlives the session, which is given a pointer
    // to it.
    kdx::tool::Recorder recorder;
    if (!recordPath.empty()) {
        if (auto error = recorder.Open(recordPath); !error.empty()) {
            std::cerr << "kdx: " << error << '\n';
            return kExitRunError;
        }
    }
    int result = 0;
    {
        // The inner block destroys the session before Finish runs, so the recording is completed
        // when no session can add to it any more.
        kdx::tool::Session session(std::cout);
        session.SetRecorder(recordPath.empty() ? nullptr : &recorder);
        if (auto error = kdx::tool::RunScript(script, session, hooks)) {
            result = Report(source, *error);
        }
    }
    // Runs after a failed script too, so the recording of a failed run is also finished, and it
    // runs even when Open was not called. Both errors are printed, but the script's exit code wins
    // over the recorder's.
    if (auto error = recorder.Finish(); !error.empty()) {
        std::cerr << "kdx: " << error << '\n';
        return result != 0 ? result : kExitRunError;
    }
    return result;
}

// Binary mode keeps line ends as they are in the file. nullopt means the file could not be opened;
// an empty file gives an empty string instead.
std::optional<std::string> ReadText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

int RunFile(const std::string& path, const std::string& recordPath,
            kdx::tool::RunHooks* hooks = nullptr) {
    const auto text = ReadText(path);
    if (!text) {
        std::cerr << "kdx: cannot read '" << path << "'\n";
        return kExitRunError;
    }
    return RunText(path, *text, recordPath, hooks);
}

// The viewer is handed to the ordinary run as its hooks, so a viewed script is parsed, recorded
// and reported on as under `run`. It is initialised first: if that fails, the script is not even
// read. In a build without the viewer the verb still exists, but prints a message and returns 3.
int View(const std::string& path, const std::string& recordPath, bool closeAtEnd) {
#ifdef KDX_HAVE_VIEWER
    kdx::tool::Viewer viewer;
    if (auto error = viewer.Init(); !error.empty()) {
        std::cerr << "kdx view: " << error << '\n';
        return kdx::tool::kExitNoDisplay;
    }
    viewer.SetCloseAtEnd(closeAtEnd);
    return RunFile(path, recordPath, &viewer);
#else
    (void)path;
    (void)recordPath;
    (void)closeAtEnd;
    std::cerr << "kdx view: this kdx was built without SDL2 (install libsdl2-dev)\n";
    return kExitRunError;
#endif
}

int Dump(const std::string& path, bool raw, const std::string& code) {
    kdx::tool::DumpOptions options;
    options.raw = raw;
    // An empty code leaves the filter at its default. A name or number the record table lacks
    // fails here, before the recording is loaded.
    if (!code.empty()) {
        options.only = kdx::tool::FindRecordCode(code);
        if (options.only == nullptr) {
            std::cerr << "kdx: no record code named '" << code << "'\n";
            return kExitScriptError;
        }
    }
    return kdx::tool::DumpRecording(kdx::tool::rec::Load(path), path, options, std::cout,
                                    std::cerr);
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"kdx: runs host calls through the kdx display-driver stack"};
    // Exactly one verb is accepted per run. That lets verbs share variables: recordPath serves
    // run, demo and view, streamPath serves dump and replay, fontFile serves font check and font
    // show. The options hold references to these locals, so they must stay alive until the parse
    // is over.
    app.require_subcommand(1);

    std::string scriptPath;
    std::string recordPath;
    CLI::App* run = app.add_subcommand("run", "run a script of host calls, one call a line");
    run->add_option("script", scriptPath, "the script file")->required();
    run->add_option("--record", recordPath, "record every batch the server receives to FILE");

    // The default must be set before the option is added, since capture_default_str copies the
    // value for the help text at that point.
    std::string demoPath = "kdx-demo.png";
    CLI::App* demo = app.add_subcommand("demo", "draw the built-in demo scene and save it");
    demo->add_option("-o,--output", demoPath, "where the picture goes")->capture_default_str();
    demo->add_option("--record", recordPath, "record every batch the server receives to FILE");

    bool closeAtEnd = false;
    CLI::App* view = app.add_subcommand("view", "run a script with its window shown live");
    view->add_option("script", scriptPath, "the script file")->required();
    view->add_option("--record", recordPath, "record every batch the server receives to FILE");
    view->add_flag("--close", closeAtEnd, "close the window when the script ends");

    std::string streamPath;
    bool raw = false;
    std::string code;
    CLI::App* dump = app.add_subcommand("dump", "print a recording record by record");
    dump->add_option("file", streamPath, "the recording")->required();
    dump->add_flag("--raw", raw, "add the bytes of every record and answer");
    dump->add_option("--code", code, "show only the records of this code (name or number)");

    std::string outPath;
    std::string checkPath;
    CLI::App* replay =
        app.add_subcommand("replay", "play a recording into a fresh server and save the picture");
    replay->add_option("file", streamPath, "the recording")->required();
    replay->add_option("-o,--output", outPath, "where the picture goes")->required();
    replay->add_option("--check", checkPath, "compare with this PNG; differences exit with 5");

    // kdx font build | check | show
    CLI::App* font = app.add_subcommand("font", "build, check and show font resource files");
    font->require_subcommand(1);
    std::string manifestPath;
    std::string fontOutput = "KDX_FONT.RSC";
    CLI::App* fontBuild =
        font->add_subcommand("build", "make a font file from the fonts a manifest names");
    fontBuild->add_option("manifest", manifestPath, "lines of: number source size name")
        ->required();
    fontBuild->add_option("-o,--output", fontOutput, "the font file to write")
        ->capture_default_str();
    std::string fontFile;
    CLI::App* fontCheck = font->add_subcommand("check", "name every malformation of a font file");
    fontCheck->add_option("file", fontFile, "the font file")->required();
    int fontNumber = 0;
    std::string showText;
    std::string showPath = "kdx-font.png";
    CLI::App* fontShow =
        font->add_subcommand("show", "draw a string in one font through the drawing library");
    fontShow->add_option("file", fontFile, "the font file")->required();
    fontShow->add_option("number", fontNumber, "the font number")->required();
    fontShow->add_option("text", showText, "the string to draw")->required();
    fontShow->add_option("-o,--output", showPath, "where the picture goes")->capture_default_str();

    // The macro returns from main on a parse error and for --help, so the code below runs with one
    // verb parsed and its required options filled in.
    CLI11_PARSE(app, argc, argv);

    if (run->parsed()) {
        return RunFile(scriptPath, recordPath);
    }
    if (fontBuild->parsed()) {
        return kdx::tool::RunFontBuild(manifestPath, fontOutput, std::cout, std::cerr);
    }
    if (fontCheck->parsed()) {
        return kdx::tool::RunFontCheck(fontFile, std::cout, std::cerr);
    }
    if (fontShow->parsed()) {
        return kdx::tool::RunFontShow(fontFile, fontNumber, showText, showPath, std::cout,
                                      std::cerr);
    }
    if (view->parsed()) {
        return View(scriptPath, recordPath, closeAtEnd);
    }
    if (dump->parsed()) {
        return Dump(streamPath, raw, code);
    }
    if (replay->parsed()) {
        return kdx::tool::ReplayRecording(streamPath, outPath, checkPath, std::cout, std::cerr);
    }
    // demo has no test of its own: it is the one verb left when none above matched. The saved
    // message waits for a zero result, so a failed run does not claim a picture.
    const int result = RunText("demo", kdx::tool::DemoScript(demoPath), recordPath);
    if (result == 0) {
        std::cout << "saved " << demoPath << '\n';
    }
    return result;
}

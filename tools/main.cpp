// kdx: the host program. Runs scripts of host calls through the adapter,
// thunk and server into a window, and shows a built-in demo scene.
#include <CLI/CLI.hpp>

#include <fstream>
#include <iostream>
#include <sstream>

#include "font_tool.h"
#include "runner.h"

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

int RunText(const std::string& source, const std::string& text) {
    const kdx::tool::ParsedScript script = kdx::tool::ParseScript(text);
    if (script.error) {
        return Report(source, {script.error->line, script.error->message});
    }
    kdx::tool::Session session(std::cout);
    if (auto error = kdx::tool::RunScript(script, session)) {
        return Report(source, *error);
    }
    return 0;
}

int RunFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::cerr << "kdx: cannot read '" << path << "'\n";
        return kExitRunError;
    }
    std::ostringstream text;
    text << file.rdbuf();
    return RunText(path, text.str());
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"kdx: runs host calls through the kdx display-driver stack"};
    app.require_subcommand(1);

    std::string scriptPath;
    CLI::App* run = app.add_subcommand("run", "run a script of host calls, one call a line");
    run->add_option("script", scriptPath, "the script file")->required();

    std::string demoPath = "kdx-demo.png";
    CLI::App* demo = app.add_subcommand("demo", "draw the built-in demo scene and save it");
    demo->add_option("-o,--output", demoPath, "where the picture goes")->capture_default_str();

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

    CLI11_PARSE(app, argc, argv);

    if (run->parsed()) {
        return RunFile(scriptPath);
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
    const int result = RunText("demo", kdx::tool::DemoScript(demoPath));
    if (result == 0) {
        std::cout << "saved " << demoPath << '\n';
    }
    return result;
}

// kdx: the host program. Runs scripts of host calls through the adapter,
// thunk and server into a window, and shows a built-in demo scene.
#include <CLI/CLI.hpp>

#include <fstream>
#include <iostream>
#include <sstream>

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

    CLI11_PARSE(app, argc, argv);

    if (run->parsed()) {
        return RunFile(scriptPath);
    }
    const int result = RunText("demo", kdx::tool::DemoScript(demoPath));
    if (result == 0) {
        std::cout << "saved " << demoPath << '\n';
    }
    return result;
}

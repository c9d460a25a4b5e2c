// Running a parsed script against a session, and the built-in demo scene.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "script.h"
#include "session.h"

namespace kdx::tool {

// Runs every statement in order; stops at the first failure.
std::optional<RunError> RunScript(const ParsedScript& script, Session& session);

// The demo scene as a script whose pictures go to `pngPath`.
std::string DemoScript(std::string_view pngPath);

}  // namespace kdx::tool

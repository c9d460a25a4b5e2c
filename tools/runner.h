// Running a parsed script against a session, and the built-in demo scene.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "script.h"
#include "session.h"

namespace kdx::tool {

// What a front end (the live viewer) does between the statements of a run.
class RunHooks {
  public:
    virtual ~RunHooks() = default;
    // After each statement that ran; false stops the run without an error.
    virtual bool AfterStatement(const Statement& statement, Session& session) = 0;
    // At @pause; false stops the run without an error.
    virtual bool Pause(Session& session) = 0;
    // When every statement ran.
    virtual void End(Session& session) = 0;
};

// Runs every statement in order; stops at the first failure.
std::optional<RunError> RunScript(const ParsedScript& script, Session& session,
                                  RunHooks* hooks = nullptr);

// The demo scene as a script whose pictures go to `pngPath`.
std::string DemoScript(std::string_view pngPath);

}  // namespace kdx::tool

// Whether the modules a test of the host path needs have been built; such
// tests skip, saying so, while they are not.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>

namespace kdx::test {

inline bool ModulesPresent(const std::filesystem::path& dir,
                           std::initializer_list<const char*> stems = {
                               "tavow2w", "tavoth32", "zt_serv", "kdx_lib", "kdx_hw"}) {
    for (const char* stem : stems) {
        if (!std::filesystem::exists(dir / (std::string(stem) + ".so"))) {
            return false;
        }
    }
    return true;
}

}  // namespace kdx::test

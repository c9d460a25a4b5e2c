// Module folders and logs for the tests of binding and attach.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace bindingtest {

// The module directory the tests were started with (the real modules) and the
// directory that holds the folders of test modules.
std::filesystem::path RealModuleDir();
std::filesystem::path TestModuleDir();

// Points the loader at another module directory for the life of the object.
class ScopedModuleDir {
  public:
    explicit ScopedModuleDir(const std::filesystem::path& dir);
    ~ScopedModuleDir();
    ScopedModuleDir(const ScopedModuleDir&) = delete;
    ScopedModuleDir& operator=(const ScopedModuleDir&) = delete;

  private:
    std::string previous_;
    bool hadPrevious_;
};

// A fresh, empty folder removed with everything in it at the end.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Puts a link named `name` to `target` into the folder.
    void Link(const std::string& name, const std::filesystem::path& target) const;
    void Write(const std::string& name, const std::string& contents) const;

  private:
    std::filesystem::path path_;
};

// The lines the test modules wrote to the debug output since the logs were
// last cleared ("<folder>/<stem>: process attach"), in order.
std::vector<std::string> TestModuleEvents();
// Every message box since the logs were last cleared.
std::string MessageLog();

}  // namespace bindingtest

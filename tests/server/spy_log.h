// A call log shared by the stand-in modules of the server tests: each stand-in
// appends one line per call; the test reads the lines through the stand-in's
// exported Spy_ entries.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

namespace spy {

class CallLog {
  public:
    void Add(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        char line[256];
        va_list args;
        va_start(args, format);
        std::vsnprintf(line, sizeof(line), format, args);
        va_end(args);
        text_ += line;
        text_ += '\n';
    }
    const char* Text() const { return text_.c_str(); }
    void Clear() { text_.clear(); }

  private:
    std::string text_;
};

}  // namespace spy

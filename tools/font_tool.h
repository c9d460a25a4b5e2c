// The font verbs of kdx: build a font resource file from public fonts
// through FreeType, check a font file for malformations, and show a string
// drawn through the drawing library.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace kdx::tool {

// One line of a font manifest: "number source size name...".
struct ManifestFont {
    int line = 0;
    int number = 0;
    std::string source;  // a font file FreeType reads (PCF, BDF, TrueType, ...)
    int size = 0;        // pixel height: a bitmap font's strike, an outline font's size
    std::string name;
};

struct FontToolError {
    std::string place;  // "file" or "file:line"
    std::string message;
};

// Parses a manifest: one font a line, '#' starts a comment, blank lines skip.
// Relative sources are taken from the manifest's folder.
bool ParseManifest(const std::string& path, std::vector<ManifestFont>& fonts, FontToolError& error);

// Rasterises every font of the manifest and writes the font file; the
// directory has an entry for every number up to the highest one used.
bool BuildFontFile(const std::vector<ManifestFont>& fonts, const std::string& output,
                   FontToolError& error);

// Every malformation of a font file, one line each ("entry 3 (font 7): ...");
// empty when the file is sound. An unreadable file is one problem too.
std::vector<std::string> CheckFontFile(const std::string& path);
std::vector<std::string> CheckFontBytes(const std::vector<uint8_t>& bytes);

// Draws `text` with font `number` of `fontFile` through the drawing library
// into a window of its own and saves the window as PNG.
bool ShowFont(const std::string& fontFile, int number, const std::string& text,
              const std::string& png, FontToolError& error);

// The verbs, with their exit codes (0 done, 1 bad input, 3 could not run).
int RunFontBuild(const std::string& manifest, const std::string& output, std::ostream& out,
                 std::ostream& err);
int RunFontCheck(const std::string& file, std::ostream& out, std::ostream& err);
int RunFontShow(const std::string& file, int number, const std::string& text,
                const std::string& png, std::ostream& out, std::ostream& err);

}  // namespace kdx::tool

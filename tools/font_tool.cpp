#include "font_tool.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "kdx/command_stream.h"
#include "kdx/font_file.h"
#include "kdx/host.h"
#include "kdx/kdx_lib.h"
#include "kdx/win32.h"

namespace kdx::tool {
namespace {

namespace fs = std::filesystem;

constexpr int kExitDone = 0;
constexpr int kExitBadInput = 1;
constexpr int kExitCannotRun = 3;
constexpr int kMaxNumber = 255;     // font numbers a manifest may use
constexpr int kMaxPixelSize = 128;  // the largest size rasterised
constexpr int kMaxCellWidth = 128;  // glyph cells wider than this are cut
constexpr size_t kMaxFontFileBytes = 64u << 20;
constexpr FT_Pos kOneSixtyFourth = 64;  // FreeType's 26.6 fixed point
constexpr uint8_t kGreyInk = 128;       // a grey pixel this dark or darker is ink

// ---- Manifest -------------------------------------------------------------------------------

bool ParseLine(const std::string& text, ManifestFont& font, std::string& problem) {
    std::istringstream in(text);
    std::string number, size;
    if (!(in >> number >> font.source >> size)) {
        problem = "expected: number source size name";
        return false;
    }
    try {
        size_t used = 0;
        font.number = std::stoi(number, &used);
        if (used != number.size()) {
            throw std::invalid_argument(number);
        }
        font.size = std::stoi(size, &used);
        if (used != size.size()) {
            throw std::invalid_argument(size);
        }
    } catch (const std::exception&) {
        problem = "number and size must be whole numbers";
        return false;
    }
    std::getline(in >> std::ws, font.name);
    font.name.erase(font.name.find_last_not_of(" \t\r") + 1);  // blanks before a comment
    if (font.number < 0 || font.number > kMaxNumber) {
        problem = "font number " + number + " is outside 0.." + std::to_string(kMaxNumber);
        return false;
    }
    if (font.size <= 0 || font.size > kMaxPixelSize) {
        problem = "size " + size + " is outside 1.." + std::to_string(kMaxPixelSize);
        return false;
    }
    if (font.name.size() >= fontfile::kNameRoom) {
        problem = "name longer than " + std::to_string(fontfile::kNameRoom - 1) + " characters";
        return false;
    }
    return true;
}

// ---- Rasterising --------------------------------------------------------------------------------

struct FtLibrary {
    FT_Library library = nullptr;
    FtLibrary() { FT_Init_FreeType(&library); }
    ~FtLibrary() {
        if (library != nullptr) {
            FT_Done_FreeType(library);
        }
    }
};

struct FtFace {
    FT_Face face = nullptr;
    ~FtFace() {
        if (face != nullptr) {
            FT_Done_Face(face);
        }
    }
};

// A rasterised font: the directory entry and its glyphs, codes 0 to 255.
struct Raster {
    fontfile::Entry entry;
    std::vector<uint8_t> glyphs;
};

int Round26(FT_Pos v) {
    return static_cast<int>((v + kOneSixtyFourth / 2) / kOneSixtyFourth);
}

// Picks the size: the strike of that pixel height for a bitmap font (the
// nearest when none matches exactly), the pixel size for an outline font.
bool SetSize(FT_Face face, int size, std::string& problem) {
    if (FT_IS_SCALABLE(face)) {
        if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size)) != 0) {
            problem = "cannot set pixel size " + std::to_string(size);
            return false;
        }
        return true;
    }
    if (face->num_fixed_sizes <= 0) {
        problem = "the font has neither outlines nor bitmap strikes";
        return false;
    }
    int best = 0;
    for (int i = 1; i < face->num_fixed_sizes; ++i) {
        if (std::abs(face->available_sizes[i].height - size) <
            std::abs(face->available_sizes[best].height - size)) {
            best = i;
        }
    }
    if (FT_Select_Size(face, best) != 0) {
        problem = "cannot select the bitmap strike";
        return false;
    }
    return true;
}

bool InkAt(const FT_Bitmap& b, unsigned x, unsigned y) {
    const uint8_t* row = b.buffer + static_cast<ptrdiff_t>(y) * b.pitch;
    if (b.pixel_mode == FT_PIXEL_MODE_MONO) {
        return ((row[x / 8] >> (7 - x % 8)) & 1) != 0;
    }
    return row[x] >= kGreyInk;
}

struct Metrics {
    int ascent = 0;
    int height = 0;
    int cellWidth = 0;
    bool proportional = false;
};

// Cell height from the size's ascender and descender; cell width the widest
// of advance and ink over all codes (all advances for a fixed-width font).
Metrics Measure(FT_Face face) {
    Metrics m;
    m.ascent = Round26(face->size->metrics.ascender);
    m.height = m.ascent + Round26(-face->size->metrics.descender);
    if (!FT_IS_SCALABLE(face) && face->num_fixed_sizes > 0) {
        m.height = std::max(m.height, static_cast<int>(face->available_sizes[0].height));
    }
    m.proportional = !FT_IS_FIXED_WIDTH(face);
    for (FT_ULong c = 0; c < fontfile::kCharacterCodes; ++c) {
        const FT_UInt index = FT_Get_Char_Index(face, c);
        if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) != 0) {
            continue;
        }
        const FT_GlyphSlot g = face->glyph;
        m.cellWidth = std::max({m.cellWidth, Round26(g->advance.x),
                                Round26(g->metrics.horiBearingX + g->metrics.width)});
    }
    m.cellWidth = std::clamp(m.cellWidth, 1, kMaxCellWidth);
    m.height = std::clamp(m.height, 1, kMaxPixelSize * 2);
    return m;
}

// Copies the glyph's ink into its cell: the pen at the cell's left edge,
// the baseline `ascent` rows down; ink outside the cell is cut.
void PlaceGlyph(const FT_GlyphSlot g, const Metrics& m, int rowBytes, uint8_t* cell) {
    const FT_Bitmap& b = g->bitmap;
    for (unsigned y = 0; y < b.rows; ++y) {
        const int row = m.ascent - g->bitmap_top + static_cast<int>(y);
        if (row < 0 || row >= m.height) {
            continue;
        }
        for (unsigned x = 0; x < b.width; ++x) {
            const int col = g->bitmap_left + static_cast<int>(x);
            if (col < 0 || col >= m.cellWidth || !InkAt(b, x, y)) {
                continue;
            }
            cell[row * rowBytes + col / 8] |= static_cast<uint8_t>(0x80 >> (col % 8));
        }
    }
}

bool Rasterise(FT_Library library, const ManifestFont& font, Raster& raster, std::string& problem) {
    FtFace face;
    if (FT_New_Face(library, font.source.c_str(), 0, &face.face) != 0) {
        problem = "FreeType cannot read '" + font.source + "'";
        return false;
    }
    if (!SetSize(face.face, font.size, problem)) {
        return false;
    }
    FT_Select_Charmap(face.face, FT_ENCODING_UNICODE);  // codes 0..255 as Latin-1
    const Metrics m = Measure(face.face);
    fontfile::Entry& e = raster.entry;
    e.number = static_cast<int16_t>(font.number);
    std::copy_n(font.name.begin(), std::min(font.name.size(), fontfile::kNameRoom - 1),
                e.name.begin());
    e.cellWidth = static_cast<int16_t>(m.cellWidth);
    e.proportional = m.proportional ? 1 : 0;
    e.height = static_cast<int16_t>(m.height);
    e.rowBytes = static_cast<int16_t>(fontfile::RowBytesFor(m.cellWidth));
    e.first = 0;
    e.last = static_cast<int16_t>(fontfile::kCharacterCodes - 1);
    e.descriptorA = static_cast<int16_t>(m.ascent);             // baseline: rows above it
    e.descriptorB = static_cast<int16_t>(m.height - m.ascent);  // rows below it
    const size_t glyphBytes = static_cast<size_t>(e.rowBytes) * static_cast<size_t>(e.height);
    raster.glyphs.assign(glyphBytes * fontfile::kCharacterCodes, 0);
    for (FT_ULong c = 0; c < fontfile::kCharacterCodes; ++c) {
        const FT_UInt index = FT_Get_Char_Index(face.face, c);
        const bool loaded = index != 0 && FT_Load_Glyph(face.face, index,
                                                        FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) == 0;
        if (m.proportional) {
            e.widths[c] = loaded ? static_cast<int16_t>(
                                       std::min(Round26(face.face->glyph->advance.x), m.cellWidth))
                                 : int16_t{0};
        }
        if (loaded) {
            PlaceGlyph(face.face->glyph, m, e.rowBytes, raster.glyphs.data() + c * glyphBytes);
        }
    }
    return true;
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// A font for the numbers the manifest leaves out: the directory must reach
// the highest number, as a font is found only below the entry count.
Raster Placeholder(int number) {
    Raster r;
    r.entry.number = static_cast<int16_t>(number);
    const char name[] = "unused";
    std::copy(std::begin(name), std::end(name), r.entry.name.begin());
    r.entry.cellWidth = 1;
    r.entry.height = 1;
    r.entry.rowBytes = 1;
    r.entry.first = 0;
    r.entry.last = 0;
    r.glyphs.assign(1, 0);
    return r;
}

std::vector<uint8_t> Assemble(std::vector<Raster>& rasters) {
    const size_t directory = fontfile::kHeaderSize + fontfile::kEntrySize * rasters.size();
    std::vector<uint8_t> bytes(directory, 0);
    fontfile::Header header;
    header.count = static_cast<int16_t>(rasters.size());
    fontfile::EncodeHeader(header, bytes.data());
    for (size_t i = 0; i < rasters.size(); ++i) {
        rasters[i].entry.glyphOffset = static_cast<uint32_t>(bytes.size());
        fontfile::EncodeEntry(rasters[i].entry,
                              bytes.data() + fontfile::kHeaderSize + i * fontfile::kEntrySize);
        bytes.insert(bytes.end(), rasters[i].glyphs.begin(), rasters[i].glyphs.end());
    }
    return bytes;
}

// ---- Checking -----------------------------------------------------------------------------------

std::string EntryPlace(size_t i, const fontfile::Entry& e) {
    return "entry " + std::to_string(i) + " (font " + std::to_string(e.number) + "): ";
}

void CheckGlyphBlock(size_t i, const fontfile::Entry& e, size_t fileSize,
                     std::vector<std::string>& problems) {
    if (e.glyphOffset > fileSize) {
        problems.push_back(EntryPlace(i, e) + "glyph offset " + std::to_string(e.glyphOffset) +
                           " lies past the end of the file (" + std::to_string(fileSize) +
                           " bytes)");
        return;
    }
    const uint64_t need = fontfile::GlyphBlockBytes(e);
    const uint64_t have = fileSize - e.glyphOffset;
    if (need > have) {
        problems.push_back(EntryPlace(i, e) + "glyph block at offset " +
                           std::to_string(e.glyphOffset) + " needs " + std::to_string(need) +
                           " bytes, the file holds " + std::to_string(have) + " from there");
    }
}

// ---- Showing ------------------------------------------------------------------------------------

struct Module {
    void* handle;
    explicit Module(const char* name) : handle(kdx_host_load_module(name)) {}
    ~Module() {
        if (handle != nullptr) {
            kdx_host_free_module(handle);
        }
    }
    template <typename F>
    F Get(const char* name) const {
        return reinterpret_cast<F>(kdx_host_get_proc(handle, name));
    }
};

struct TwoColours {
    uint16_t version = 0x300;
    uint16_t count = 2;
    std::array<win32::PALETTEENTRY, 2> entries{{{255, 255, 255, 0}, {16, 24, 48, 0}}};
};

constexpr int kMargin = 4;
constexpr int kPaper = 0;
constexpr int kInk = 1;

}  // namespace

bool ParseManifest(const std::string& path, std::vector<ManifestFont>& fonts,
                   FontToolError& error) {
    std::ifstream in(path);
    if (!in) {
        error = {path, "cannot read the manifest"};
        return false;
    }
    const fs::path folder = fs::path(path).parent_path();
    std::string text;
    for (int line = 1; std::getline(in, text); ++line) {
        const size_t hash = text.find('#');
        if (hash != std::string::npos) {
            text.resize(hash);
        }
        if (text.find_first_not_of(" \t\r") == std::string::npos) {
            continue;
        }
        ManifestFont font;
        font.line = line;
        std::string problem;
        if (!ParseLine(text, font, problem)) {
            error = {path + ":" + std::to_string(line), problem};
            return false;
        }
        if (fs::path(font.source).is_relative()) {
            font.source = (folder / font.source).string();
        }
        for (const ManifestFont& earlier : fonts) {
            if (earlier.number == font.number) {
                error = {path + ":" + std::to_string(line), "font " + std::to_string(font.number) +
                                                                " already given on line " +
                                                                std::to_string(earlier.line)};
                return false;
            }
        }
        fonts.push_back(font);
    }
    if (fonts.empty()) {
        error = {path, "the manifest names no font"};
        return false;
    }
    return true;
}

bool BuildFontFile(const std::vector<ManifestFont>& fonts, const std::string& output,
                   FontToolError& error) {
    FtLibrary ft;
    if (ft.library == nullptr) {
        error = {output, "FreeType cannot start"};
        return false;
    }
    int highest = 0;
    for (const ManifestFont& f : fonts) {
        highest = std::max(highest, f.number);
    }
    std::vector<Raster> rasters;
    for (int n = 0; n <= highest; ++n) {
        rasters.push_back(Placeholder(n));
    }
    for (const ManifestFont& f : fonts) {
        std::string problem;
        if (!Rasterise(ft.library, f, rasters[static_cast<size_t>(f.number)], problem)) {
            error = {"font " + std::to_string(f.number) + " (manifest line " +
                         std::to_string(f.line) + ")",
                     problem};
            return false;
        }
    }
    if (!WriteBytes(output, Assemble(rasters))) {
        error = {output, "cannot write the font file"};
        return false;
    }
    return true;
}

std::vector<std::string> CheckFontBytes(const std::vector<uint8_t>& bytes) {
    std::vector<std::string> problems;
    if (bytes.size() < fontfile::kHeaderSize) {
        problems.push_back("the file has " + std::to_string(bytes.size()) +
                           " bytes, fewer than the 6-byte header");
        return problems;
    }
    const fontfile::Header h = fontfile::DecodeHeader(bytes.data());
    if (h.magic != fontfile::kMagic) {
        char text[64];
        std::snprintf(text, sizeof text, "bad magic 0x%04X (0xABBA expected)", h.magic);
        problems.push_back(text);
    }
    if (h.version != fontfile::kVersion) {
        char text[64];
        std::snprintf(text, sizeof text, "bad version 0x%04X (0x0200 expected)", h.version);
        problems.push_back(text);
    }
    if (h.count <= 0) {
        problems.push_back("the directory holds " + std::to_string(h.count) + " entries");
    }
    for (int32_t i = 0; i < h.count; ++i) {
        const size_t at = fontfile::kHeaderSize + static_cast<size_t>(i) * fontfile::kEntrySize;
        if (at + fontfile::kEntrySize > bytes.size()) {
            problems.push_back(
                "directory entry " + std::to_string(i) + " (bytes " + std::to_string(at) + ".." +
                std::to_string(at + fontfile::kEntrySize - 1) +
                ") lies past the end of the file (" + std::to_string(bytes.size()) + " bytes)");
            break;
        }
        const fontfile::Entry e = fontfile::DecodeEntry(bytes.data() + at);
        for (const std::string& p : fontfile::EntryProblems(e)) {
            problems.push_back(EntryPlace(static_cast<size_t>(i), e) + p);
        }
        if (fontfile::EntrySizesUsable(e)) {
            CheckGlyphBlock(static_cast<size_t>(i), e, bytes.size(), problems);
        }
    }
    return problems;
}

std::vector<std::string> CheckFontFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return {"cannot read the file"};
    }
    std::vector<uint8_t> bytes;
    std::array<char, 65536> chunk{};
    while (in.read(chunk.data(), chunk.size()) || in.gcount() > 0) {
        bytes.insert(bytes.end(), chunk.data(), chunk.data() + in.gcount());
        if (bytes.size() > kMaxFontFileBytes) {
            return {"the file is larger than " + std::to_string(kMaxFontFileBytes) + " bytes"};
        }
    }
    return CheckFontBytes(bytes);
}

bool ShowFont(const std::string& fontFile, int number, const std::string& text,
              const std::string& png, FontToolError& error) {
    if (!fs::is_regular_file(fontFile)) {
        error = {fontFile, "no such font file"};
        return false;
    }
    const Module lib("kdx_lib.dll");
    if (lib.handle == nullptr) {
        error = {"kdx_lib.dll", "the drawing library cannot be loaded"};
        return false;
    }
    const auto registerWindow = lib.Get<kdx::lib::RegisterWindow>("LIB_RegisterWindow");
    const auto unregister = lib.Get<kdx::lib::UnregisterWindow>("LIB_UnregisterWindow");
    const auto setFontFile = lib.Get<kdx::lib::SetFontFile>("LIB_SetFontFile");
    const auto load = lib.Get<kdx::lib::LoadinstFont>("LIB_LoadinstFont");
    const auto info = lib.Get<kdx::lib::GetFontInfo>("LIB_GetFontInfo");
    const auto textWidth = lib.Get<kdx::lib::TextWidth>("LIB_TextWidth");
    const auto textOut = lib.Get<kdx::lib::TextOut>("LIB_TextOut");
    const auto setPalette = lib.Get<kdx::lib::SetPaletExt>("LIB_SetPaletExt");
    const auto clearSystem = lib.Get<kdx::lib::ClearSystemPalet>("LIB_ClearSystemPalet");
    const auto setColours = lib.Get<kdx::lib::SetColorsExt>("LIB_SetColorsExt");
    const auto setFore = lib.Get<kdx::lib::SetFcolorExt>("LIB_SetFcolorExt");
    const auto fill = lib.Get<kdx::lib::FillRect>("LIB_FillRect");
    const auto show = lib.Get<kdx::lib::ShowDrawing>("LIB_ShowDrawing");
    if (registerWindow == nullptr || textOut == nullptr || info == nullptr || fill == nullptr) {
        error = {"kdx_lib.dll", "the drawing library lacks its font and text entries"};
        return false;
    }
    // A scratch window first, to measure the text in the font.
    const uint16_t probe = kdx_host_create_window(16, 16, 0);
    LibWindow* pw = registerWindow(probe, 0x10);
    setFontFile(pw, fs::absolute(fontFile).c_str());
    const int32_t loaded = pw != nullptr ? load(pw, number) : -6;
    std::array<uint8_t, fontfile::kInfoSize> record{};
    const bool described = loaded == number && info(pw, -1, record.data()) == 1;
    const int width = described ? textWidth(pw, text.c_str()) : 0;
    unregister(pw);
    kdx_host_destroy_window(probe);
    if (!described) {
        error = {fontFile, "font " + std::to_string(number) + " cannot be loaded (result " +
                               std::to_string(loaded) + ")"};
        return false;
    }
    const int cell = stream::ReadI16(record.data(), fontfile::kInfoCellWidth);
    const int height = stream::ReadI16(record.data(), fontfile::kInfoHeight);
    const int lines = 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    const uint16_t window = kdx_host_create_window(std::max(width, cell) + cell + 2 * kMargin,
                                                   lines * height + 2 * kMargin, 0);
    LibWindow* w = registerWindow(window, 0x10);
    bool saved = false;
    if (w != nullptr && load(w, number) == number) {
        TwoColours colours;
        const win32::HPALETTE palette =
            win32::CreatePalette(reinterpret_cast<const win32::LOGPALETTE*>(&colours));
        clearSystem(w, 1);
        setPalette(w, palette, reinterpret_cast<const win32::LOGPALETTE*>(&colours), 0, 0);
        setFore(w, kPaper);
        fill(w, 4096, 4096, 0, 0);
        setColours(w, kInk, kPaper);
        textOut(w, kMargin, kMargin, text.c_str());
        show(w, nullptr);
        saved = kdx_host_save_png(window, png.c_str()) == 0;
        unregister(w);
        win32::DeleteObject(palette);
    }
    kdx_host_destroy_window(window);
    if (!saved) {
        error = {png, "cannot draw or save the picture"};
    }
    return saved;
}

int RunFontBuild(const std::string& manifest, const std::string& output, std::ostream& out,
                 std::ostream& err) {
    std::vector<ManifestFont> fonts;
    FontToolError error;
    if (!ParseManifest(manifest, fonts, error)) {
        err << "kdx font build: " << error.place << ": " << error.message << '\n';
        return kExitBadInput;
    }
    if (!BuildFontFile(fonts, output, error)) {
        err << "kdx font build: " << error.place << ": " << error.message << '\n';
        return kExitBadInput;
    }
    out << "wrote " << output << " (" << fonts.size() << " fonts)\n";
    return kExitDone;
}

int RunFontCheck(const std::string& file, std::ostream& out, std::ostream& err) {
    const std::vector<std::string> problems = CheckFontFile(file);
    for (const std::string& p : problems) {
        err << file << ": " << p << '\n';
    }
    if (!problems.empty()) {
        return kExitBadInput;
    }
    out << file << ": sound\n";
    return kExitDone;
}

int RunFontShow(const std::string& file, int number, const std::string& text,
                const std::string& png, std::ostream& out, std::ostream& err) {
    FontToolError error;
    if (!ShowFont(file, number, text, png, error)) {
        err << "kdx font show: " << error.place << ": " << error.message << '\n';
        return kExitCannotRun;
    }
    out << "saved " << png << '\n';
    return kExitDone;
}

}  // namespace kdx::tool

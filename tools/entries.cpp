// The catalogue of host entry points for scripts: how each line's parameters
// are read, and how the entry is called and its answers printed.
#include <array>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "kdx/command_stream.h"
#include "kdx/tavow2w.h"
#include "script.h"
#include "session.h"

namespace kdx::tool {
namespace {

namespace blk = kdx::tavow2w;
using P = ParamKind;

void PrintAnswers(Session& s, std::string_view name,
                  std::initializer_list<std::pair<const char*, int64_t>> answers) {
    s.Out() << name;
    for (const auto& [field, value] : answers) {
        s.Out() << ' ' << field << '=' << value;
    }
    s.Out() << '\n';
}

// ---- Entries of word parameters only -----------------------------------------

template <typename Fn>
struct WordEntry;
template <typename... A>
struct WordEntry<void (*)(A...)> {
    static void Run(Session& s, const Statement& st) {
        Call(s.Entry<void (*)(A...)>(st.entry->name), st.words, std::index_sequence_for<A...>{});
    }
    template <size_t... I>
    static void Call(void (*fn)(A...), const std::vector<int32_t>& w, std::index_sequence<I...>) {
        // Ignored parameters left out of the script are passed as 0.
        fn(static_cast<A>(I < w.size() ? w[I] : 0)...);
    }
    static std::vector<ParamKind> Params() {
        return std::vector<ParamKind>(sizeof...(A), P::kWord);
    }
};

template <typename Fn>
EntrySpec Words(std::string_view name, bool ignored = false) {
    return {name, WordEntry<Fn>::Params(), ignored, {}, false, &WordEntry<Fn>::Run};
}

EntrySpec Special(std::string_view name, std::vector<ParamKind> params, Runner run) {
    return {name, std::move(params), false, {}, false, run};
}

// ---- Queries and entries with strings or bytes --------------------------------------

void RunGinit(Session& s, const Statement& st) {
    int16_t status = 0;
    char text[256] = {};
    s.Entry<decltype(&GINIT)>("GINIT")(
        static_cast<int16_t>(st.words[0]), static_cast<int16_t>(st.words[1]),
        static_cast<int16_t>(st.words[2]), static_cast<int16_t>(st.words[3]),
        static_cast<int16_t>(st.words[4]), &status, text);
    PrintAnswers(s, "GINIT", {{"status", status}});
}

void RunQpalcap(Session& s, const Statement&) {
    int16_t v[5] = {};
    s.Entry<decltype(&QPALCAP)>("QPALCAP")(&v[0], &v[1], &v[2], &v[3], &v[4]);
    PrintAnswers(s, "QPALCAP",
                 {{"kind", v[0]},
                  {"defined", v[1]},
                  {"max_red", v[2]},
                  {"max_green", v[3]},
                  {"max_blue", v[4]}});
}

void RunQpalrgb(Session& s, const Statement& st) {
    int16_t r = 0, g = 0, b = 0;
    const auto index = static_cast<int16_t>(st.words[0]);
    s.Entry<decltype(&QPALRGB)>("QPALRGB")(index, &r, &g, &b);
    PrintAnswers(s, "QPALRGB", {{"index", index}, {"red", r}, {"green", g}, {"blue", b}});
}

void RunQpalidx(Session& s, const Statement&) {
    int16_t out = 0;
    s.Entry<decltype(&QPALIDX)>("QPALIDX")(&out, 0, 0, 0);
    PrintAnswers(s, "QPALIDX", {{"value", out}});
}

void RunQpgn(Session& s, const Statement&) {
    int16_t n = 0;
    s.Entry<decltype(&QPGN)>("QPGN")(&n);
    PrintAnswers(s, "QPGN", {{"pages", n}});
}

void RunQpgres(Session& s, const Statement& st) {
    int16_t v[4] = {};
    s.Entry<decltype(&QPGRES)>("QPGRES")(static_cast<int16_t>(st.words[0]), &v[0], &v[1], &v[2],
                                         &v[3]);
    PrintAnswers(s, "QPGRES", {{"xmin", v[0]}, {"ymin", v[1]}, {"xmax", v[2]}, {"ymax", v[3]}});
}

void RunQpgcap(Session& s, const Statement&) {
    int16_t out = 0;
    s.Entry<decltype(&QPGCAP)>("QPGCAP")(&out);
    PrintAnswers(s, "QPGCAP", {{"value", out}});
}

void RunPgsave(Session& s, const Statement&) {
    int16_t v[5] = {};
    s.Entry<decltype(&PGSAVE)>("PGSAVE")(&v[0], &v[1], &v[2], &v[3], &v[4]);
    PrintAnswers(s, "PGSAVE", {{"a", v[0]}, {"b", v[1]}, {"c", v[2]}, {"d", v[3]}, {"e", v[4]}});
}

struct Corners {
    int16_t x1, y1, x2, y2;
    int64_t Width() const { return std::abs(int32_t{x2} - x1) + 1; }
    int64_t Height() const { return std::abs(int32_t{y2} - y1) + 1; }
};
Corners CornersOf(const Statement& st) {
    return {static_cast<int16_t>(st.words[0]), static_cast<int16_t>(st.words[1]),
            static_cast<int16_t>(st.words[2]), static_cast<int16_t>(st.words[3])};
}

// Prints the block row by row in hexadecimal, as the adapter copied it back
// (rows of the width rounded up to even).
void RunGetbits(Session& s, const Statement& st) {
    const Corners c = CornersOf(st);
    const int64_t stride = (c.Width() + 1) & ~int64_t{1};
    if (stride * c.Height() > static_cast<int64_t>(kdx::stream::kBufferSize)) {
        s.Out() << "GETBITS refused: " << c.Width() << "x" << c.Height()
                << " is more than one batch holds\n";
        return;
    }
    std::vector<uint8_t> pixels(static_cast<size_t>(stride * c.Height()));
    s.Entry<decltype(&GETBITS)>("GETBITS")(c.x1, c.y1, c.x2, c.y2, pixels.data());
    s.Out() << "GETBITS width=" << c.Width() << " height=" << c.Height() << '\n';
    static constexpr char kHex[] = "0123456789abcdef";
    for (int64_t row = 0; row < c.Height(); ++row) {
        s.Out() << ' ';
        for (int64_t x = 0; x < c.Width(); ++x) {
            const uint8_t b = pixels[static_cast<size_t>(row * stride + x)];
            s.Out() << kHex[b >> 4] << kHex[b & 0xF];
        }
        s.Out() << '\n';
    }
}

void RunPutbits(Session& s, const Statement& st) {
    const Corners c = CornersOf(st);
    const auto expected = static_cast<size_t>(c.Width() * c.Height());
    if (st.bytes.size() != expected) {
        s.Out() << "PUTBITS skipped: " << st.bytes.size() << " bytes given for a block of "
                << expected << '\n';
        return;
    }
    s.Entry<decltype(&PUTBITS)>("PUTBITS")(c.x1, c.y1, c.x2, c.y2, st.bytes.data());
}

void RunTxt(Session& s, const Statement& st) {
    std::vector<uint8_t> text(st.text.size() + 1);
    text[0] = static_cast<uint8_t>(st.text.size());
    std::memcpy(text.data() + 1, st.text.data(), st.text.size());
    s.Entry<decltype(&TXT)>("TXT")(
        static_cast<int16_t>(st.words[0]), static_cast<int16_t>(st.words[1]), text.data(),
        static_cast<int16_t>(st.words[2]), static_cast<int16_t>(st.words[3]),
        static_cast<int16_t>(st.words[4]), static_cast<int16_t>(st.words[5]));
}

void RunQtxtn(Session& s, const Statement&) {
    int16_t n = 0;
    s.Entry<decltype(&QTXTN)>("QTXTN")(&n);
    PrintAnswers(s, "QTXTN", {{"fonts", n}});
}

void RunQtxtres(Session& s, const Statement& st) {
    int16_t w = 0, h = 0;
    s.Entry<decltype(&QTXTRES)>("QTXTRES")(static_cast<int16_t>(st.words[0]), &w, &h);
    PrintAnswers(s, "QTXTRES", {{"width", w}, {"height", h}});
}

void RunQdrwmode(Session& s, const Statement&) {
    int16_t mode = 0;
    s.Entry<decltype(&QDRWMODE)>("QDRWMODE")(&mode);
    PrintAnswers(s, "QDRWMODE", {{"mode", mode}});
}

void RunQpolygncap(Session& s, const Statement&) {
    int16_t a = 0, b = 0;
    s.Entry<decltype(&QPOLYGNCAP)>("QPOLYGNCAP")(&a, &b);
    PrintAnswers(s, "QPOLYGNCAP", {{"a", a}, {"b", b}});
}

// ---- Parameter-block entries ----------------------------------------------------------

struct Answer {
    const char* name;
    size_t offset;
    bool dword;
};

struct BlockCall {
    std::array<uint8_t, 32> block{};
    std::array<int16_t, blk::kDlQdrvcapWordCount> caps{};
};
static_assert(blk::kMaxBlockSize <= sizeof(BlockCall::block));

void FillBlock(BlockCall& call, const Statement& st) {
    for (const BlockField& field : st.entry->fields) {
        const auto found = st.fieldValues.find(field.name);
        const int64_t value = found == st.fieldValues.end() ? 0 : found->second;
        switch (field.kind) {
            case FieldKind::kWord:
                kdx::stream::WriteU16(call.block.data(), field.offset,
                                      static_cast<uint16_t>(value));
                break;
            case FieldKind::kDword:
                kdx::stream::WriteU32(call.block.data(), field.offset,
                                      static_cast<uint32_t>(value));
                break;
            case FieldKind::kPoints: {
                kdx::stream::WriteU16(call.block.data(), blk::kDlPolylineCount,
                                      static_cast<uint16_t>(st.points.size() / 2));
                const void* points = st.points.empty() ? nullptr : st.points.data();
                std::memcpy(call.block.data() + blk::kDlPolylinePointsPointer, &points,
                            sizeof points);
                break;
            }
            case FieldKind::kData: {
                kdx::stream::WriteU32(call.block.data(), blk::kLev3ZfByteCount,
                                      static_cast<uint32_t>(st.data.size()));
                const void* data = st.data.empty() ? nullptr : st.data.data();
                std::memcpy(call.block.data() + blk::kLev3ZfDataPointer, &data, sizeof data);
                break;
            }
        }
    }
}

template <const Answer* Answers, size_t Count>
void RunBlockWithAnswers(Session& s, const Statement& st) {
    BlockCall call;
    FillBlock(call, st);
    s.Entry<void (*)(void*)>(st.entry->name)(call.block.data());
    s.Out() << st.entry->name;
    for (size_t i = 0; i < Count; ++i) {
        const Answer& a = Answers[i];
        s.Out() << ' ' << a.name << '='
                << (a.dword ? int64_t{kdx::stream::ReadI32(call.block.data(), a.offset)}
                            : int64_t{kdx::stream::ReadI16(call.block.data(), a.offset)});
    }
    s.Out() << '\n';
}

void RunBlock(Session& s, const Statement& st) {
    BlockCall call;
    FillBlock(call, st);
    s.Entry<void (*)(void*)>(st.entry->name)(call.block.data());
}

void RunBlockless(Session& s, const Statement& st) {
    s.Entry<void (*)()>(st.entry->name)();
}

void RunDlQdrvcap(Session& s, const Statement& st) {
    BlockCall call;
    const void* caps = call.caps.data();
    std::memcpy(call.block.data() + blk::kDlQdrvcapWordsPointer, &caps, sizeof caps);
    s.Entry<decltype(&DL_QDRVCAP)>("DL_QDRVCAP")(call.block.data());
    s.Out() << st.entry->name << " value=" << kdx::stream::ReadI16(call.block.data(), 4)
            << " caps=";
    for (size_t i = 0; i < call.caps.size(); ++i) {
        s.Out() << (i == 0 ? "" : ",") << call.caps[i];
    }
    s.Out() << '\n';
}

constexpr Answer kListAnswer[] = {{"list", 4, false}};
constexpr Answer kViewAnswer[] = {{"view", 4, false}};
constexpr Answer kStatusAnswers[] = {{"memory1", 4, false}, {"memory2", 6, false}};
constexpr Answer kPickAnswer[] = {{"id", 4, true}};
constexpr Answer kValueAnswer[] = {{"value", 6, true}};
constexpr Answer kResultAnswer[] = {{"result", 6, true}};

EntrySpec Block(std::string_view name, std::vector<BlockField> fields, Runner run = &RunBlock) {
    return {name, {}, false, std::move(fields), true, run};
}

EntrySpec Blockless(std::string_view name) {
    return {name, {}, false, {}, false, &RunBlockless};
}

constexpr auto W = FieldKind::kWord;
constexpr auto D = FieldKind::kDword;

std::vector<EntrySpec> MakeEntries() {
    return {
        Special("GINIT", {P::kWord, P::kWord, P::kWord, P::kWord, P::kWord}, &RunGinit),
        Words<decltype(&GCLOSE)>("GCLOSE"),
        Special("QPALCAP", {}, &RunQpalcap),
        Words<decltype(&SPALRGB)>("SPALRGB"),
        Special("QPALRGB", {P::kWord}, &RunQpalrgb),
        {"QPALIDX", {P::kWord, P::kWord, P::kWord}, true, {}, false, &RunQpalidx},
        Words<decltype(&REALIZEPAL)>("REALIZEPAL"),
        Words<decltype(&UPDATECOL)>("UPDATECOL"),
        Words<decltype(&CPYMEM2SCR)>("CPYMEM2SCR"),
        Special("QPGN", {}, &RunQpgn),
        Special("QPGRES", {P::kWord}, &RunQpgres),
        Special("QPGCAP", {}, &RunQpgcap),
        Special("PGSAVE", {}, &RunPgsave),
        Words<decltype(&PGREST)>("PGREST", true),
        Words<decltype(&GPORT)>("GPORT", true),
        Words<decltype(&GADDR)>("GADDR", true),
        Special("GETBITS", {P::kWord, P::kWord, P::kWord, P::kWord}, &RunGetbits),
        Special("PUTBITS", {P::kWord, P::kWord, P::kWord, P::kWord, P::kHexBytes}, &RunPutbits),
        Words<decltype(&CALCBITS)>("CALCBITS", true),
        Words<decltype(&PUTPIX)>("PUTPIX", true),
        Words<decltype(&CPYBITS)>("CPYBITS", true),
        Special("TXT", {P::kWord, P::kWord, P::kString, P::kWord, P::kWord, P::kWord, P::kWord},
                &RunTxt),
        Special("QTXTN", {}, &RunQtxtn),
        Words<decltype(&STXT)>("STXT"),
        Special("QTXTRES", {P::kWord}, &RunQtxtres),
        Words<decltype(&HLN)>("HLN"),
        Words<decltype(&BOX)>("BOX"),
        Words<decltype(&DOT)>("DOT"),
        Words<decltype(&LN)>("LN"),
        Words<decltype(&BAR)>("BAR"),
        Words<decltype(&SDRWMODE)>("SDRWMODE"),
        Special("QDRWMODE", {}, &RunQdrwmode),
        Words<decltype(&HLNDTH)>("HLNDTH", true),
        Words<decltype(&DEFDTH)>("DEFDTH", true),
        Special("QPOLYGNCAP", {}, &RunQpolygncap),
        Words<decltype(&POLYGN)>("POLYGN", true),
        Words<decltype(&SETDRAWMODE)>("SETDRAWMODE", true),
        Words<decltype(&SETDC2PRN)>("SETDC2PRN", true),
        Words<decltype(&BLITBITS)>("BLITBITS"),
        Words<decltype(&CPYSCR2MEM)>("CPYSCR2MEM"),
        Words<decltype(&SETDC2SCR)>("SETDC2SCR"),
        Words<decltype(&SETDC2MEM)>("SETDC2MEM"),
        Words<decltype(&CHCUR)>("CHCUR", true),
        Words<decltype(&RMCHCUR)>("RMCHCUR"),
        Words<decltype(&BOXCUR)>("BOXCUR"),
        Words<decltype(&RMBOXCUR)>("RMBOXCUR"),
        Words<decltype(&LNCUR)>("LNCUR"),
        Words<decltype(&RMLNCUR)>("RMLNCUR"),
        Words<decltype(&ARROWCUR)>("ARROWCUR", true),
        Words<decltype(&RMARROWCUR)>("RMARROWCUR"),
        Block("DL_OPEN", {{"budget", 8, W}, {"w10", 10, W}}),
        Blockless("DL_CLOSE"),
        Block("DL_STATUS", {}, &RunBlockWithAnswers<kStatusAnswers, 2>),
        Block("DL_QDRVCAP", {}, &RunDlQdrvcap),
        Block("DL_CREATE_DL", {}, &RunBlockWithAnswers<kListAnswer, 1>),
        Block("DL_SELECT", {{"list", 4, W}}),
        Block("DL_CLEAR", {{"list", 4, W}}, &RunBlockWithAnswers<kListAnswer, 1>),
        Blockless("DL_START"),
        Blockless("DL_STOP"),
        Block("DL_SET_COLOR", {{"colour", 4, W}}),
        Block("DL_SET_PICKID", {{"id", 4, D}}),
        Block("DL_DEL_PICKID", {{"id", 4, D}}),
        Block("DL_POLYLINE", {{"points", 4, FieldKind::kPoints}}),
        Block("DL_CREATE_WINVWP", {}, &RunBlockWithAnswers<kViewAnswer, 1>),
        Block("DL_WINVWP_ACTIVE", {{"view", 4, W}}),
        Block("DL_WINVWP_REPLAY", {{"view", 4, W}}),
        Block("DL_WINVWP_FROZEN", {{"view", 4, W}}),
        Block("DL_SET_WINVWP", {{"wx0", 6, W},
                                {"wy0", 8, W},
                                {"wx1", 10, W},
                                {"wy1", 12, W},
                                {"vx0", 14, W},
                                {"vy0", 16, W},
                                {"vx1", 18, W},
                                {"vy1", 20, W}}),
        Block("DL_WINVWP_CLEAR", {{"view", 4, W}, {"w6", 6, W}}),
        Block("DL_SET_PICKBOX", {{"x0", 4, W}, {"y0", 6, W}, {"x1", 8, W}, {"y1", 10, W}}),
        Block("DL_PICK", {}, &RunBlockWithAnswers<kPickAnswer, 1>),
        Block("DL_SET_INTR", {}),
        Block("LEV3_INIT", {{"mode", 4, W}, {"value", 6, D}},
              &RunBlockWithAnswers<kValueAnswer, 1>),
        Block("LEV3_INIT_INTER", {{"mode", 4, W}, {"value", 6, D}, {"w10", 10, W}, {"w12", 12, W}},
              &RunBlockWithAnswers<kValueAnswer, 1>),
        Block("LEV3_ZF", {{"op", 4, W}, {"data", 10, FieldKind::kData}},
              &RunBlockWithAnswers<kResultAnswer, 1>),
    };
}

}  // namespace

const std::vector<EntrySpec>& Entries() {
    static const std::vector<EntrySpec> entries = MakeEntries();
    return entries;
}

const EntrySpec* FindEntry(std::string_view name) {
    for (const EntrySpec& entry : Entries()) {
        if (entry.name == name) {
            return &entry;
        }
    }
    return nullptr;
}

}  // namespace kdx::tool

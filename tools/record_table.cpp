/*
 * Describes the records of the command stream as data, so that code printing or filtering them
 * needs no layout knowledge of its own. BuildTable lists code, name and fields, each field with
 * its offset, type and direction. RecordCodes sorts that list once, on first use, and keeps it.
 * Lookup by number is a binary search that relies on the sort; lookup by text tries a number first
 * and then scans the names.
 */
#include "record_table.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>

#include "kdx/command_stream.h"

namespace kdx::tool {
namespace {

namespace s = kdx::stream;
using T = FieldType;
using D = Direction;

// The small makers below fix the field type so that table rows stay short. A field counts as input
// unless a direction is given: kOut marks an answer, kInOut a slot used both ways.
RecordField W(std::string_view name, size_t offset, D d = D::kIn) {
    return {name, offset, T::kWord, d};
}
RecordField Dw(std::string_view name, size_t offset, D d = D::kIn) {
    return {name, offset, T::kDword, d};
}
RecordField Addr(std::string_view name, size_t offset) {
    return {name, offset, T::kAddress, D::kIn};
}

// x1, y1, x2, y2 from `first`, then (when given) a colour.
std::vector<RecordField> Corners(size_t first, std::optional<size_t> colour = std::nullopt) {
    // Four adjacent 16-bit words: a `first` of 10 puts x1, y1, x2 and y2 at 10, 12, 14 and 16. The
    // colour takes an offset of its own, so it need not follow them directly.
    std::vector<RecordField> f = {W("x1", first), W("y1", first + 2), W("x2", first + 4),
                                  W("y2", first + 6)};
    if (colour) {
        f.push_back(W("colour", *colour));
    }
    return f;
}

// Rows may stand in any order, since RecordCodes sorts them. Two rules hold for new rows: codes
// must be unique, or the numeric search finds just one of the duplicates, and names must be upper
// case, because the name search converts the typed text alone.
std::vector<RecordCode> BuildTable() {
    // Layouts that extend Corners are put together before the table, as an initialiser list cannot
    // append to a vector. This one serves both PUTBITS and PUTPIX, so a change to it alters both.
    std::vector<RecordField> putbits = Corners(s::kPutbitsX1);
    putbits.push_back(Addr("address", s::kPutbitsAddress));
    putbits.push_back({"pixels", s::kPutbitsPixels, T::kBytes});
    std::vector<RecordField> getbits = Corners(s::kGetbitsX1);
    getbits.push_back(Addr("address", s::kGetbitsAddress));
    getbits.push_back({"pixels", s::kGetbitsPixels, T::kBytes, D::kOut});
    std::vector<RecordField> calcbits = Corners(s::kCalcbitsX1);
    calcbits.push_back(Dw("size", s::kCalcbitsSize, D::kOut));
    std::vector<RecordField> qdrvcap = {W("word", s::kDlQdrvcapWord, D::kOut)};
    // The words lie two bytes apart, so cap3 is at kDlQdrvcapWords + 4. The bound 9 must match the
    // length of kNames. The names are views of string literals, which outlive the table.
    for (size_t i = 0; i < 9; ++i) {
        static constexpr std::string_view kNames[] = {"cap1", "cap2", "cap3", "cap4", "cap5",
                                                      "cap6", "cap7", "cap8", "cap9"};
        qdrvcap.push_back(W(kNames[i], s::kDlQdrvcapWords + 2 * i, D::kOut));
    }

    // An empty field list means that the record has no described fields. A fifth value in a field
    // is the offset of its length: the DL_POLYLINE points refer to the count word and the LEV3_ZF
    // data to the 32-bit byte count, so that offset must be the one of a field in the same record.
    return {
        {s::kCodeGinit,
         "GINIT",
         {W("mode", s::kGinitMode), W("status", s::kGinitStatus, D::kInOut),
          W("arg2", s::kGinitArg2), W("arg3", s::kGinitArg3), W("arg4", s::kGinitArg4),
          W("arg5", s::kGinitArg5)}},
        {s::kCodeGclose, "GCLOSE", {}},
        {s::kCodeGport, "GPORT", {}},
        {s::kCodeGaddr, "GADDR", {}},
        {s::kCodeQpalcap,
         "QPALCAP",
         {W("kind", s::kQpalcapKind, D::kOut), W("defined", s::kQpalcapDefined, D::kOut),
          W("max_red", s::kQpalcapMaxRed, D::kOut), W("max_green", s::kQpalcapMaxGreen, D::kOut),
          W("max_blue", s::kQpalcapMaxBlue, D::kOut)}},
        {s::kCodeSpalrgb,
         "SPALRGB",
         {W("index", s::kSpalrgbIndex), W("red", s::kSpalrgbRed), W("green", s::kSpalrgbGreen),
          W("blue", s::kSpalrgbBlue)}},
        {s::kCodeQpalrgb,
         "QPALRGB",
         {W("index", s::kQpalrgbIndex), W("red", s::kQpalrgbRed, D::kOut),
          W("green", s::kQpalrgbGreen, D::kOut), W("blue", s::kQpalrgbBlue, D::kOut)}},
        {s::kCodeQpalidx, "QPALIDX", {W("value", s::kQpalidxAnswer, D::kOut)}},
        {s::kCodeQpgn, "QPGN", {W("pages", s::kQpgnAnswer, D::kOut)}},
        {s::kCodeQpgres,
         "QPGRES",
         {W("page", s::kQpgresPage), W("xmin", s::kQpgresX0, D::kOut),
          W("ymin", s::kQpgresY0, D::kOut), W("xmax", s::kQpgresXMax, D::kOut),
          W("ymax", s::kQpgresYMax, D::kOut)}},
        {s::kCodeQpgcap, "QPGCAP", {}},
        {s::kCodePgsave, "PGSAVE", {W("value", s::kPgsaveAnswer, D::kOut)}},
        {s::kCodeGetbits, "GETBITS", getbits},
        {s::kCodePutbits, "PUTBITS", putbits},
        {s::kCodeCalcbits, "CALCBITS", calcbits},
        {s::kCodeCpybits,
         "CPYBITS",
         {W("source_page", s::kCpybitsSourcePage), W("x1", s::kCpybitsX1), W("y1", s::kCpybitsY1),
          W("x2", s::kCpybitsX2), W("y2", s::kCpybitsY2),
          W("destination_page", s::kCpybitsDestinationPage),
          W("destination_x", s::kCpybitsDestinationX),
          W("destination_y", s::kCpybitsDestinationY)}},
        {s::kCodePutpix, "PUTPIX", putbits},
        {s::kCodePgrest, "PGREST", {W("value", s::kPgrestAnswer, D::kOut)}},
        {s::kCodeTxt,
         "TXT",
         {W("x", s::kTxtX),
          W("y", s::kTxtY),
          Addr("address", s::kTxtAddress),
          W("foreground", s::kTxtForeground),
          W("background", s::kTxtBackground),
          W("opaque", s::kTxtOpaque),
          W("flush", s::kTxtFlushRequest),
          {"text", s::kTxtCharacters, T::kChars}}},
        {s::kCodeQtxtn, "QTXTN", {}},
        {s::kCodeStxt, "STXT", {W("font", s::kStxtFont)}},
        {s::kCodeQtxtres,
         "QTXTRES",
         {W("font", s::kQtxtresFont), W("cell_width", s::kQtxtresCellWidth, D::kOut),
          W("cell_height", s::kQtxtresCellHeight, D::kOut)}},
        {s::kCodeHln,
         "HLN",
         {W("x1", s::kHlnX1), W("x2", s::kHlnX2), W("y", s::kHlnY), W("colour", s::kHlnColour)}},
        {s::kCodeBox, "BOX", Corners(s::kBoxX1, s::kBoxColour)},
        {s::kCodeDot, "DOT", {W("x", s::kDotX), W("y", s::kDotY), W("colour", s::kDotColour)}},
        {s::kCodeLn, "LN", Corners(s::kLnX1, s::kLnColour)},
        {s::kCodeBar, "BAR", Corners(s::kBarX1, s::kBarColour)},
        {s::kCodeHlndth, "HLNDTH", {}},
        {s::kCodeDefdth, "DEFDTH", {}},
        {s::kCodeQpolygncap, "QPOLYGNCAP", {W("value", s::kQpolygncapAnswer, D::kOut)}},
        {s::kCodePolygn, "POLYGN", {}},
        {s::kCodeSdrwmode, "SDRWMODE", {W("mode", s::kSdrwmodeMode)}},
        {s::kCodeQdrwmode, "QDRWMODE", {W("mode", s::kQdrwmodeAnswer, D::kOut)}},
        {s::kCodeChcur,
         "CHCUR",
         {W("x", s::kChcurX), W("y", s::kChcurY), W("width", s::kChcurWidth),
          W("height", s::kChcurHeight), W("colour", s::kChcurColour)}},
        {s::kCodeRmchcur, "RMCHCUR", {}},
        {s::kCodeBoxcur, "BOXCUR", Corners(s::kBoxcurX1, s::kBoxcurColour)},
        {s::kCodeRmboxcur, "RMBOXCUR", {}},
        {s::kCodeLncur, "LNCUR", Corners(s::kLncurX1, s::kLncurColour)},
        {s::kCodeRmlncur, "RMLNCUR", {}},
        {s::kCodeArrowcur,
         "ARROWCUR",
         {W("x", s::kArrowcurX), W("y", s::kArrowcurY), W("colour", s::kArrowcurColour)}},
        {s::kCodeRmarrowcur, "RMARROWCUR", {}},
        {s::kCodeDlCreateDl, "DL_CREATE_DL", {W("list", s::kDlCreateDlAnswer, D::kOut)}},
        {s::kCodeDlSelect, "DL_SELECT", {W("list", s::kDlSelectList)}},
        {s::kCodeDlCreateWinvwp,
         "DL_CREATE_WINVWP",
         {W("view", s::kDlCreateWinvwpAnswer, D::kOut)}},
        {s::kCodeDlWinvwpReplay, "DL_WINVWP_REPLAY", {W("view", s::kDlWinvwpReplayView)}},
        {s::kCodeDlWinvwpActive, "DL_WINVWP_ACTIVE", {W("view", s::kDlWinvwpActiveView)}},
        {s::kCodeDlSetPickid, "DL_SET_PICKID", {Dw("id", s::kDlSetPickidId)}},
        {s::kCodeDlSetColor, "DL_SET_COLOR", {W("colour", s::kDlSetColorColour)}},
        {s::kCodeDlPolyline,
         "DL_POLYLINE",
         {W("count", s::kDlPolylineCount),
          Addr("address", s::kDlPolylineAddress),
          {"points", s::kDlPolylinePoints, T::kPoints, D::kIn, s::kDlPolylineCount}}},
        {s::kCodeDlSetWinvwp,
         "DL_SET_WINVWP",
         {W("wx0", s::kDlSetWinvwpFirst), W("wy0", s::kDlSetWinvwpFirst + 2),
          W("wx1", s::kDlSetWinvwpFirst + 4), W("wy1", s::kDlSetWinvwpFirst + 6),
          W("vx0", s::kDlSetWinvwpSecond), W("vy0", s::kDlSetWinvwpSecond + 2),
          W("vx1", s::kDlSetWinvwpSecond + 4), W("vy1", s::kDlSetWinvwpSecond + 6)}},
        {s::kCodeDlSetPickbox,
         "DL_SET_PICKBOX",
         {W("x0", s::kDlSetPickboxWords), W("y0", s::kDlSetPickboxWords + 2),
          W("x1", s::kDlSetPickboxWords + 4), W("y1", s::kDlSetPickboxWords + 6)}},
        {s::kCodeDlStart, "DL_START", {}},
        {s::kCodeDlStop, "DL_STOP", {}},
        {s::kCodeDlDelPickid, "DL_DEL_PICKID", {Dw("id", s::kDlDelPickidId)}},
        {s::kCodeDlClear, "DL_CLEAR", {W("list", s::kDlClearList, D::kInOut)}},
        {s::kCodeDlPick, "DL_PICK", {Dw("id", s::kDlPickAnswer, D::kOut)}},
        {s::kCodeDlWinvwpFrozen, "DL_WINVWP_FROZEN", {W("view", s::kDlWinvwpFrozenWord)}},
        {s::kCodeDlWinvwpClear,
         "DL_WINVWP_CLEAR",
         {W("view", s::kDlWinvwpClearWord1), W("w6", s::kDlWinvwpClearWord2)}},
        {s::kCodeDlReserved59, "DL_RESERVED_59", {}},
        {s::kCodeDlStatus,
         "DL_STATUS",
         {W("memory1", s::kDlStatusWord1, D::kOut), W("memory2", s::kDlStatusWord2, D::kOut)}},
        {s::kCodeDlOpen, "DL_OPEN", {W("budget", s::kDlOpenWord1), W("w10", s::kDlOpenWord2)}},
        {s::kCodeDlClose, "DL_CLOSE", {}},
        {s::kCodeDlQdrvcap, "DL_QDRVCAP", qdrvcap},
        {64, "DL_RESERVED_64", {}},
        {65, "DL_RESERVED_65", {}},
        {66, "DL_RESERVED_66", {}},
        {67, "DL_RESERVED_67", {}},
        {68, "DL_RESERVED_68", {}},
        {s::kCodeDlReservedLast, "DL_RESERVED_69", {}},
        {s::kCodeLev3Init,
         "LEV3_INIT",
         {W("mode", s::kLev3InitWord), Dw("value", s::kLev3InitValue, D::kInOut)}},
        {s::kCodeLev3InitInter,
         "LEV3_INIT_INTER",
         {W("mode", s::kLev3InitInterWord1), Dw("value", s::kLev3InitInterValue, D::kInOut),
          W("w10", s::kLev3InitInterWord2), W("w12", s::kLev3InitInterWord3)}},
        {s::kCodeLev3Reserved102, "LEV3_RESERVED_102", {}},
        {s::kCodeLev3Reserved105, "LEV3_RESERVED_105", {}},
        {s::kCodeLev3Reserved106, "LEV3_RESERVED_106", {}},
        {s::kCodeLev3Zf,
         "LEV3_ZF",
         {W("op", s::kLev3ZfOperation),
          Dw("result", s::kLev3ZfResult, D::kInOut),
          Dw("bytes", s::kLev3ZfByteCount),
          Addr("address", s::kLev3ZfAddress),
          {"data", s::kLev3ZfData, T::kData, D::kIn, s::kLev3ZfByteCount}}},
        {s::kCodeLev3Reserved108, "LEV3_RESERVED_108", {}},
        {s::kCodeLev3Reserved109, "LEV3_RESERVED_109", {}},
        {s::kCodeRealizepal, "REALIZEPAL", {}},
        {s::kCodeUpdatecol, "UPDATECOL", {}},
        {s::kCodeCpymem2scr, "CPYMEM2SCR", {}},
    };
}

}  // namespace

const std::vector<RecordCode>& RecordCodes() {
    // Built on the first call, once even with several threads, and not changed afterwards.
    // Pointers into it, such as FindRecordCode hands out, therefore stay valid until the program
    // ends.
    static const std::vector<RecordCode> table = [] {
        auto t = BuildTable();
        std::sort(t.begin(), t.end(),
                  [](const RecordCode& a, const RecordCode& b) { return a.code < b.code; });
        return t;
    }();
    return table;
}

const RecordCode* FindRecordCode(int16_t code) {
    const auto& table = RecordCodes();
    // Finds the first row whose code is not less than the one asked for, which may be a larger
    // one: with codes 5 and 8, asking for 6 lands on 8.
    const auto it = std::lower_bound(table.begin(), table.end(), code,
                                     [](const RecordCode& c, int16_t v) { return c.code < v; });
    // The end test comes first, as a code above the last row gives end(), which must not be
    // dereferenced. The equality test then turns a near miss into null.
    return it != table.end() && it->code == code ? &*it : nullptr;
}

// Text that is a number throughout is looked up by code; other text is compared with the names.
// Null means no match, which the dump verb reports as an unknown code.
const RecordCode* FindRecordCode(std::string_view name) {
    int code = 0;
    // Parsing into an int, wider than a code, lets 65537 be seen as out of range; cast straight to
    // int16_t it would wrap to 1. from_chars takes a minus sign, but no plus sign and no leading
    // spaces.
    const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), code);
    // Both tests are needed: "12x" parses as 12 but stops before the end, so it goes on to the
    // name search. Empty text goes there too, as it fails to parse, and matches no name.
    if (ec == std::errc() && end == name.data() + name.size()) {
        return code >= INT16_MIN && code <= INT16_MAX ? FindRecordCode(static_cast<int16_t>(code))
                                                      : nullptr;
    }
    for (const RecordCode& c : RecordCodes()) {
        // With both ends given, equal also requires the same length, so LN does not match LNCUR.
        // The typed side is raised to upper case, so dl_pick finds DL_PICK.
        if (std::equal(c.name.begin(), c.name.end(), name.begin(), name.end(), [](char a, char b) {
                // toupper is undefined for negative values other than EOF, and a plain char above
                // 127 can be negative; hence the cast.
                return a == std::toupper(static_cast<unsigned char>(b));
            })) {
            return &c;
        }
    }
    return nullptr;
}

// The switch has no default, so a compiler that checks switches can point out a new type without a
// name. The returned views are of literals and stay valid.
std::string_view FieldTypeName(FieldType type) {
    switch (type) {
        case T::kWord:
            return "i16";
        case T::kDword:
            return "i32";
        case T::kAddress:
            return "addr";
        case T::kChars:
            return "chars";
        case T::kBytes:
            return "bytes";
        case T::kPoints:
            return "points";
        case T::kData:
            return "data";
    }
    return "?";
}

}  // namespace kdx::tool

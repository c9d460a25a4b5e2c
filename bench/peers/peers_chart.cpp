// Draws the peer table as a bar chart PNG with cairo.
//
//   peers_chart TABLE.tsv OUT.png "title"
//
// TABLE.tsv: a header line naming the series ("operation<TAB>series 1<TAB>...")
// and one line per operation with each series' ratio to the reference (the X
// server at 8 bits); "-" marks a value not measured. Bars run on a logarithmic
// scale from the reference line at 1.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One operation's line of the table. ReadTable gives values one entry per series, in header order,
// so an index into it also indexes Table::series; an empty optional is a ratio that was not
// measured or not usable.
struct Row {
    std::string label;
    std::vector<std::optional<double>> values;
};

struct Table {
    std::vector<std::string> series;
    std::vector<Row> rows;
};

// An empty line gives no fields and a tab at the very end adds none, while two tabs in a row give
// an empty field between them, so later columns keep their positions.
std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream in(line);
    std::string field;
    while (std::getline(in, field, '\t')) {
        fields.push_back(field);
    }
    return fields;
}

// Appends to the table and returns false if the file cannot be read, the header names no series,
// or no row has a label. Draw relies on at least one series and one row.
bool ReadTable(const char* path, Table& table) {
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line)) {
        return false;
    }
    const auto header = SplitTabs(line);
    if (header.size() < 2) {
        return false;
    }
    table.series.assign(header.begin() + 1, header.end());
    while (std::getline(in, line)) {
        const auto fields = SplitTabs(line);
        if (fields.empty() || fields[0].empty()) {
            continue;
        }
        Row row{fields[0], {}};
        // The header sets the column count: a short line is padded with empty values and surplus
        // fields are ignored.
        for (size_t i = 1; i <= table.series.size(); ++i) {
            std::optional<double> value;
            if (i < fields.size() && fields[i] != "-") {
                char* end = nullptr;
                const double v = std::strtod(fields[i].c_str(), &end);
                // Draw takes log2 of each value, so zero, negative, infinite and NaN ratios are
                // left empty, as is text that does not start with a number.
                if (end != fields[i].c_str() && v > 0 && std::isfinite(v)) {
                    value = v;
                }
            }
            row.values.push_back(value);
        }
        table.rows.push_back(std::move(row));
    }
    return !table.rows.empty();
}

constexpr double kWidth = 1000;
constexpr double kLabelWidth = 150;
// The top margin holds the title and the legend; kBottom leaves space for the grid labels and the
// caption.
constexpr double kTop = 60;
constexpr double kBarHeight = 9;
constexpr double kRowGap = 8;
constexpr double kRight = 40;
constexpr double kBottom = 50;
// Bars and legend both pick by series index modulo the array size, so a fifth series takes the
// first colour again.
constexpr double kColours[][3] = {
    {0.16, 0.44, 0.75}, {0.90, 0.49, 0.13}, {0.30, 0.65, 0.30}, {0.60, 0.35, 0.70}};

// Uses the font and colour current in cr, with y as the baseline. align is the share of the text's
// width lying left of x: 0 starts at x, 0.5 centres on it, 1 ends there.
void Text(cairo_t* cr, double x, double y, const std::string& text, double align) {
    cairo_text_extents_t e;
    cairo_text_extents(cr, text.c_str(), &e);
    cairo_move_to(cr, x - align * e.x_advance, y);
    cairo_show_text(cr, text.c_str());
}

int Draw(const Table& table, const char* out, const std::string& title) {
    // Starting both at 1 keeps the reference line inside the plot even when every ratio lies on
    // one side of it.
    double lo = 1;
    double hi = 1;
    for (const Row& row : table.rows) {
        for (const auto& v : row.values) {
            if (v) {
                lo = std::min(lo, *v);
                hi = std::max(hi, *v);
            }
        }
    }
    // Whole powers of two around the data, so the grid lines read as ratios.
    const int lo2 = static_cast<int>(std::floor(std::log2(lo)));
    // At least one power of two wide, since xOf divides by hi2 - lo2: if all ratios are 1, the
    // range is 0 to 1.
    const int hi2 = std::max(lo2 + 1, static_cast<int>(std::ceil(std::log2(hi))));
    const double plotLeft = kLabelWidth;
    const double plotWidth = kWidth - kLabelWidth - kRight;
    // Ratios from 0.3 to 5 give lo2 = -2 and hi2 = 3, so with a plot 810 wide, 1 lands at 150 +
    // 2/5 * 810 = 474 and 0.5 at 312.
    const auto xOf = [&](double v) {
        return plotLeft + (std::log2(v) - lo2) / (hi2 - lo2) * plotWidth;
    };
    // Three series make a row 9 * 3 + 8 = 35 high.
    const double rowHeight = kBarHeight * static_cast<double>(table.series.size()) + kRowGap;
    const double height = kTop + rowHeight * static_cast<double>(table.rows.size()) + kBottom;

    cairo_surface_t* surface = cairo_image_surface_create(
        CAIRO_FORMAT_RGB24, static_cast<int>(kWidth), static_cast<int>(height));
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 14);
    cairo_set_source_rgb(cr, 0, 0, 0);
    Text(cr, 10, 22, title, 0);

    // Grid: one line per power of two, the reference at 1 drawn darker.
    cairo_set_font_size(cr, 11);
    const double plotBottom = height - kBottom;
    for (int p = lo2; p <= hi2; ++p) {
        const double v = std::pow(2.0, p);
        // The half offset centres a line of width 1 on a pixel column instead of smearing it over
        // two.
        const double x = std::round(xOf(v)) + 0.5;
        cairo_set_source_rgb(cr, p == 0 ? 0.2 : 0.85, p == 0 ? 0.2 : 0.85, p == 0 ? 0.2 : 0.85);
        cairo_set_line_width(cr, p == 0 ? 1.5 : 1);
        cairo_move_to(cr, x, kTop - 6);
        cairo_line_to(cr, x, plotBottom);
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
        char label[32];
        if (p >= 0) {
            std::snprintf(label, sizeof label, "%g", v);
        } else {
            // Below 1 the label is a fraction: p = -2 gives v = 0.25 and "1/4".
            std::snprintf(label, sizeof label, "1/%g", 1 / v);
        }
        Text(cr, x, plotBottom + 14, label, 0.5);
    }
    Text(cr, plotLeft + plotWidth / 2, plotBottom + 32,
         "rate relative to the X server (Xvfb) at 8 bits, logarithmic", 0.5);

    for (size_t r = 0; r < table.rows.size(); ++r) {
        const Row& row = table.rows[r];
        const double y0 = kTop + rowHeight * static_cast<double>(r);
        cairo_set_source_rgb(cr, 0, 0, 0);
        Text(cr, plotLeft - 8, y0 + rowHeight / 2 + 2, row.label, 1);
        if (std::none_of(row.values.begin(), row.values.end(),
                         [](const auto& v) { return v.has_value(); })) {
            cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
            Text(cr, xOf(1) + 6, y0 + rowHeight / 2 + 2, "not measured yet", 0);
            continue;
        }
        for (size_t s = 0; s < row.values.size(); ++s) {
            // A missing value leaves its slot blank, so the other bars keep their places.
            if (!row.values[s]) {
                continue;
            }
            const double y = y0 + kBarHeight * static_cast<double>(s);
            const double x1 = xOf(1);
            const double x2 = xOf(*row.values[s]);
            const auto& c = kColours[s % std::size(kColours)];
            cairo_set_source_rgb(cr, c[0], c[1], c[2]);
            // Ratios below 1 run left from the reference line, hence min and abs. The bar is one
            // unit shorter than its slot to separate neighbours.
            cairo_rectangle(cr, std::min(x1, x2), y, std::abs(x2 - x1), kBarHeight - 1);
            cairo_fill(cr);
        }
    }
    // Legend.
    double lx = kWidth - kRight;
    // Placed from the right edge leftwards, last series first, so the legend reads in header
    // order. The 30 covers the 12 wide swatch, 4 before the text and 14 after it.
    for (size_t s = table.series.size(); s-- > 0;) {
        cairo_text_extents_t e;
        cairo_text_extents(cr, table.series[s].c_str(), &e);
        lx -= e.x_advance + 30;
        const auto& c = kColours[s % std::size(kColours)];
        cairo_set_source_rgb(cr, c[0], c[1], c[2]);
        cairo_rectangle(cr, lx, 32, 12, 10);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        Text(cr, lx + 16, 41, table.series[s], 0);
    }
    cairo_destroy(cr);
    // Also returns an error the surface already carries, so a failed creation is reported here
    // too.
    const cairo_status_t status = cairo_surface_write_to_png(surface, out);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        std::cerr << "peers_chart: cannot write " << out << ": " << cairo_status_to_string(status)
                  << "\n";
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: peers_chart TABLE.tsv OUT.png TITLE\n";
        return 2;
    }
    Table table;
    if (!ReadTable(argv[1], table)) {
        std::cerr << "peers_chart: " << argv[1] << ": no table (header and rows of ratios)\n";
        return 1;
    }
    return Draw(table, argv[2], argv[3]);
}

#!/usr/bin/env python3
"""Puts one run of the peer suite into one table (standard library only).

Reads Google Benchmark JSON of peers_bench (kdx, cairo, memset/memcpy), the
x11perf outputs of Xvfb at 8 and 24 bits, and the JSON of the flush and host
line benchmarks; prints the table of ratios, and writes it as Markdown and as
the TSV that peers_chart draws.
"""
import argparse
import json
import re
import statistics
import sys
from pathlib import Path

# operation label, x11perf test, kdx direct, kdx host, cairo, physical limit
OPERATIONS = [
    ("points", "dot", "kdx_direct/points", "kdx_host/points", "cairo/points", None),
    ("line 10 px", "seg10", "kdx_direct/line/10", "kdx_host/line/10", "cairo/line/10", None),
    ("line 100 px", "seg100", "kdx_direct/line/100", "kdx_host/line/100", "cairo/line/100",
     None),
    ("line 500 px", "seg500", "kdx_direct/line/500", "kdx_host/line/500", "cairo/line/500",
     None),
    ("horizontal 100", "hseg100", "kdx_direct/hline100", "kdx_host/hline100", "cairo/hline100",
     None),
    ("vertical 100", "vseg100", "kdx_direct/vline100", "kdx_host/vline100", "cairo/vline100",
     None),
    ("dashed 100", "dseg100", "kdx_direct/dashed100", None, "cairo/dashed100", None),
    ("rect 100 filled", "rect100", "kdx_direct/rect100", "kdx_host/rect100", "cairo/rect100",
     "limit/memset100"),
    ("rect 100 outline", "orect100", "kdx_direct/orect100", "kdx_host/orect100",
     "cairo/orect100", None),
    ("circle 100", "circle100", "kdx_direct/circle100", None, "cairo/circle100", None),
    ("circle 100 filled", "fcircle100", "kdx_direct/fcircle100", None, "cairo/fcircle100", None),
    ("ellipse 100", "ellipse100", "kdx_direct/ellipse100", None, "cairo/ellipse100", None),
    ("ellipse 100 filled", "fellipse100", "kdx_direct/fellipse100", None, "cairo/fellipse100",
     None),
    ("text 8x13 (chars)", "f8text", "kdx_direct/text8x13", "kdx_host/text8x13", None, None),
    ("put image 100", "putimage100", "kdx_direct/putimage100", "kdx_host/putimage100",
     "cairo/putimage100", "limit/memcpy100"),
    ("get image 100", "getimage100", "kdx_direct/getimage100", "kdx_host/getimage100",
     "cairo/getimage100", "limit/memcpy100"),
    ("copy area 100", "copywinwin100", "kdx_direct/copyarea100", None, "cairo/copyarea100",
     "limit/memcpy100"),
    ("tiled fill 100", "tilerect100", "kdx_direct/tiledfill100", None, "cairo/tiledfill100",
     "limit/memset100"),
]

X11PERF_TESTS = [op[1] for op in OPERATIONS]

# Depth-tested Gouraud triangles of about 100 pixels (peers_triangles): label, benchmark.
TRIANGLES = [
    ("kdx direct (KZF_Z_FillPolygon)", "kdx_direct/triangles100"),
    ("kdx host (LEV3_ZF records)", "kdx_host/triangles100"),
    ("Mesa llvmpipe, one thread", "llvmpipe/triangles100"),
    ("Mesa softpipe", "softpipe/triangles100"),
]
TRIANGLES_REFERENCE = "llvmpipe/triangles100"


class Figure:
    """The median of the repetitions and their spread (max - min) / median."""

    def __init__(self, values):
        self.values = sorted(values)
        self.median = statistics.median(self.values)
        self.spread = (self.values[-1] - self.values[0]) / self.median if self.median else 0


REAL_TIME = "/real_time"


def wall_rates(path):
    """Rates per benchmark name from Google Benchmark JSON, by wall-clock time."""
    rates = {}
    for entry in json.loads(Path(path).read_text())["benchmarks"]:
        if entry.get("run_type") != "iteration" or entry.get("error_occurred"):
            continue
        items = entry.get("items_per_second")
        if not items or not entry.get("real_time"):
            continue
        # items_per_second counts by processor time unless the benchmark measures real
        # time (its name then ends in /real_time); the X server's rates are by the clock.
        name = entry["run_name"]
        if name.endswith(REAL_TIME):
            rates.setdefault(name[:-len(REAL_TIME)], []).append(items)
        else:
            rates.setdefault(name, []).append(items * entry["cpu_time"] / entry["real_time"])
    return {name: Figure(values) for name, values in rates.items()}


def real_times(path):
    """Real times per benchmark name, "/real_time" left off the name."""
    times = {}
    for entry in json.loads(Path(path).read_text())["benchmarks"]:
        if entry.get("run_type") == "iteration" and not entry.get("error_occurred"):
            name = entry["run_name"]
            if name.endswith(REAL_TIME):
                name = name[:-len(REAL_TIME)]
            times.setdefault(name, []).append(entry["real_time"])
    return times


def cpu_times(path):
    times = {}
    for entry in json.loads(Path(path).read_text())["benchmarks"]:
        if entry.get("run_type") == "iteration" and not entry.get("error_occurred"):
            times.setdefault(entry["run_name"], []).append(entry["cpu_time"])
    return times


REP_LINE = re.compile(r"\breps? @ .*\(\s*([0-9.]+)/sec\):")


def x11perf_rates(directory, depth):
    rates = {}
    for test in X11PERF_TESTS:
        path = Path(directory) / f"x11perf-{depth}-{test}.txt"
        if not path.exists():
            continue
        values = [float(m.group(1)) for m in map(REP_LINE.search, path.read_text().splitlines())
                  if m and " trep " not in m.string]
        if values:
            rates[test] = Figure(values)
    return rates


def rate_text(figure):
    if figure is None:
        return "-"
    m = figure.median
    for unit, scale in (("G", 1e9), ("M", 1e6), ("k", 1e3)):
        if m >= scale:
            return f"{m / scale:.3g}{unit} ±{figure.spread * 50:.0f}%"
    return f"{m:.3g} ±{figure.spread * 50:.0f}%"


def ratio(a, b):
    return a.median / b.median if a is not None and b is not None and b.median else None


def ratio_text(r):
    return "-" if r is None else f"{r:.2f}"


def paired_ratios(times, numerator, denominator):
    a, b = times.get(numerator, []), times.get(denominator, [])
    pairs = [x / y for x, y in zip(a, b) if y]
    return Figure(pairs) if pairs else None


def goals(flush32, flush8, commands, kdx_rates):
    rows = []
    # A large copy to the window runs on two threads, so the flush rows compare real
    # times; the host rows compare processor times of one thread.
    for label, path, flush, goal in (
            ("flush 1920x1080 to a 32-bit screen / memcpy, real time", flush32,
             "BM_FlushWholeBuffer", 1.3),
            ("flush 1920x1080 to an 8-bit screen / memcpy, real time", flush8,
             "BM_FlushWholeBuffer", 2.0),
            ("the same, colour table = system palette / memcpy, real time", flush8,
             "BM_FlushSystemPaletteTable", 2.0)):
        if path and Path(path).exists():
            f = paired_ratios(real_times(path), flush, "BM_MemcpyWindowBytes")
            if f:
                rows.append((label, f, goal))
    if commands and Path(commands).exists():
        t = cpu_times(commands)
        rows.append(("host LN 100 px / direct line, 32-bit screen",
                     paired_ratios(t, "BM_HostLines", "BM_DirectLines"), 1.3))
        rows.append(("host LN 100 px / direct line and the same copies, 32-bit screen",
                     paired_ratios(t, "BM_HostLines", "BM_DirectLinesShown"), 1.0))
    # The peer table's own lines on its 8-bit screen: time per line is the
    # inverse of the rate, so host / direct time is direct / host rate.
    host = kdx_rates.get("kdx_host/line/100")
    direct = kdx_rates.get("kdx_direct/line/100")
    if host and direct:
        pairs = [d / h for d, h in zip(direct.values, host.values) if h]
        if pairs:
            rows.append(("host LN 100 px / direct line, 8-bit screen (peer table), real time",
                         Figure(pairs), 1.3))
    return rows


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--kdx", required=True)
    p.add_argument("--x11perf-dir", required=True)
    p.add_argument("--flush32")
    p.add_argument("--flush8")
    p.add_argument("--commands2d")
    p.add_argument("--triangles", nargs="*", default=[],
                   help="JSON of peers_triangles, one file for each Mesa driver")
    p.add_argument("--repetitions", type=int, default=5)
    p.add_argument("--commit", required=True)
    p.add_argument("--machine", default="")
    p.add_argument("--markdown", required=True)
    p.add_argument("--tsv", required=True)
    a = p.parse_args()

    rates = wall_rates(a.kdx)
    for path in a.triangles:
        if Path(path).exists():
            rates.update(wall_rates(path))

    def find(name):
        """The figure of a benchmark, its arguments ("/100/100") left off the name."""
        if name is None:
            return None
        for run_name, figure in rates.items():
            if run_name == name or run_name.startswith(name + "/"):
                return figure
        return None

    x8 = x11perf_rates(a.x11perf_dir, 8)
    x24 = x11perf_rates(a.x11perf_dir, 24)

    header = ["operation", "kdx direct", "kdx host", "Xvfb 8", "Xvfb 24", "cairo", "memset/cpy",
              "direct/X8", "host/X8", "cairo/X8"]
    rows = []
    chart = ["operation\tkdx direct / X 8-bit\tkdx host path / X 8-bit\tcairo / X 8-bit"]
    for label, test, direct, host, cairo, limit in OPERATIONS:
        d, h, c, lim = find(direct), find(host), find(cairo), find(limit)
        r8, r24 = x8.get(test), x24.get(test)
        ratios = [ratio(d, r8), ratio(h, r8), ratio(c, r8)]
        rows.append([f"{label} (x11perf -{test})", rate_text(d), rate_text(h), rate_text(r8),
                     rate_text(r24), rate_text(c), rate_text(lim)] + [ratio_text(r) for r in ratios])
        chart.append("\t".join([label] + [("-" if r is None else f"{r:.4g}") for r in ratios]))

    goal_rows = goals(a.flush32, a.flush8, a.commands2d, rates)

    reference = find(TRIANGLES_REFERENCE)
    triangle_rows = [[label, rate_text(find(name)), ratio_text(ratio(find(name), reference))]
                     for label, name in TRIANGLES]
    d, h = find("kdx_direct/triangles100"), find("kdx_host/triangles100")
    if reference is not None:
        chart.append("\t".join(["triangles / llvmpipe"] +
                               [("-" if r is None else f"{r:.4g}")
                                for r in (ratio(d, reference), ratio(h, reference), None)]))

    widths = [max(len(str(r[i])) for r in rows + [header]) for i in range(len(header))]
    def line(cells):
        return "  ".join(str(c).ljust(w) for c, w in zip(cells, widths))
    print(line(header))
    for r in rows:
        print(line(r))
    print()
    print("depth-tested Gouraud triangles, about 100 px (triangles/s, ratio to llvmpipe)")
    for r in triangle_rows:
        print("  " + "  ".join(r))
    for label, f, goal in goal_rows:
        print(f"{label}: {ratio_text(f.median if f else None)} "
              f"(spread ±{(f.spread * 50 if f else 0):.0f}%, goal at most {goal})")

    md = [
        "# kdx beside its peers",
        "",
        f"Measured on commit `{a.commit}` by `bench/peers/run`{(' on ' + a.machine) if a.machine else ''}.",
        "Rates are operations per second (text: characters per second), the median of "
        f"{a.repetitions}",
        "repetitions; ± is half the spread between the fastest and the slowest repetition.",
        "All rates are wall-clock rates, as x11perf measures them. Ratios above 1 are faster",
        "than the X server at 8 bits.",
        "",
        "- kdx direct: the drawing library called directly, no copy to the window.",
        "- kdx host: the whole host path (adapter, hand-over, thunk, server, library, and the",
        "  copy of the changed area to the window after each batch) on an 8-bit screen.",
        "- Xvfb 8 / 24: the X server at 8 and 24 bits, driven by x11perf over a local socket.",
        "- cairo: cairo over pixman into a 32-bit image (it has no 8-bit colour format),",
        "  antialiasing off; its copy area copies from a second image.",
        "- memset/cpy: memset (fills) or memcpy (images) of the same 100 x 100 bytes.",
        "- Text: font 8 of the built KDX_FONT.RSC (misc-fixed 8 x 13), transparent, as",
        "  x11perf's PolyText draws it; the host path sends one TXT per line.",
        "- `-` in a host column: the host has no entry point for that operation.",
        "",
        "| " + " | ".join(header) + " |",
        "|" + "---|" * len(header),
    ]
    md += ["| " + " | ".join(r) + " |" for r in rows]
    md += ["", "![kdx beside its peers](peers.png)", "",
           "## Depth-tested Gouraud triangles", "",
           f"{len(TRIANGLES)} ways of drawing the same 4096 random triangles of about 100 pixels "
           "(the scene of",
           "`bench/zfill`) into a 1024 x 768 frame with a depth test, after clearing the depth",
           "buffer; triangles per second of real time. Mesa draws through its off-screen",
           "interface (OSMesa), all triangles in one vertex array with one draw call and one",
           "glFinish a frame, into a 32-bit frame with a 16-bit depth buffer; llvmpipe with",
           "LP_NUM_THREADS=1. kdx draws one KZF_Z_FillPolygon call per triangle into its 8-bit",
           "frame, or sends one LEV3_ZF record per triangle through its whole host path.",
           "Mesa picks its driver once per process: llvmpipe is measured in the same process as",
           "kdx, softpipe in a second one straight after it.", "",
           "| triangles | rate | ratio to llvmpipe |", "|---|---|---|"]
    md += ["| " + " | ".join(r) + " |" for r in triangle_rows]
    md.append("")
    if goal_rows:
        md += ["## Copy to the window and the host path", "",
               f"Ratios of times in one process, median of {a.repetitions} "
               "(± half the spread): real time for the copies to the window (a large copy",
               "runs on two threads, the caller's and the platform's row worker), processor",
               "time of the one thread for the host path.", "",
               "| measure | ratio | goal |", "|---|---|---|"]
        for label, f, goal in goal_rows:
            md.append(f"| {label} | {ratio_text(f.median if f else None)}"
                      f"{f' ±{f.spread * 50:.0f}%' if f else ''} | at most {goal} |")
        md.append("")
    Path(a.markdown).write_text("\n".join(md))
    Path(a.tsv).write_text("\n".join(chart) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())

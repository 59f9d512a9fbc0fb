#!/usr/bin/env python3
"""Draws the ratios bench_runner wrote (--tsv) as a bar chart in SVG.

    bench/plot.py RATIOS.tsv OUT.svg

For each row, lodex's time against the probe floor (the files the query
reads, and nothing else) and against the scan floor (every search directory
scanned first), with lines at 1 and at the goal of 1.3."""
import sys

def main(tsv_path, svg_path):
    with open(tsv_path) as tsv:
        header = tsv.readline().rstrip("\n").split("\t")
        rows = [dict(zip(header, line.rstrip("\n").split("\t"))) for line in tsv if line.strip()]
    label_width, bar_height, gap, scale_max = 330, 9, 8, 2.0
    plot_width = 460
    top = 40
    height = top + len(rows) * (2 * bar_height + gap) + 50
    x = lambda ratio: label_width + min(ratio, scale_max) / scale_max * plot_width
    out = []
    out.append('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" font-family="sans-serif" font-size="11">'
               % (label_width + plot_width + 40, height))
    out.append('<rect width="100%" height="100%" fill="white"/>')
    out.append('<text x="10" y="18" font-size="13" font-weight="bold">lodex time / floor time, per row (medians of alternating runs)</text>')
    out.append('<rect x="%d" y="26" width="10" height="8" fill="#3b6ea5"/><text x="%d" y="34">probe floor: the files the query reads</text>'
               % (label_width, label_width + 14))
    out.append('<rect x="%d" y="26" width="10" height="8" fill="#c9a227"/><text x="%d" y="34">scan floor: every directory scanned first</text>'
               % (label_width + 230, label_width + 244))
    y = top + 6
    for row in rows:
        label = "%s: %s" % (row["tree"], row["query"])
        out.append('<text x="%d" y="%d" text-anchor="end">%s</text>'
                   % (label_width - 6, y + bar_height + 3, label.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")))
        for key, colour, offset in (("probe_ratio", "#3b6ea5", 0), ("scan_ratio", "#c9a227", bar_height)):
            ratio = float(row[key])
            out.append('<rect x="%d" y="%d" width="%.1f" height="%d" fill="%s"/>'
                       % (label_width, y + offset, x(ratio) - label_width, bar_height - 1, colour))
            out.append('<text x="%.1f" y="%d" font-size="9">%.2f</text>' % (x(ratio) + 3, y + offset + bar_height - 1, ratio))
        y += 2 * bar_height + gap
    for ratio, dash in ((1.0, "none"), (1.3, "4,3")):
        out.append('<line x1="%.1f" y1="%d" x2="%.1f" y2="%d" stroke="#444" stroke-dasharray="%s"/>'
                   % (x(ratio), top, x(ratio), y, dash))
        out.append('<text x="%.1f" y="%d" text-anchor="middle">%s</text>' % (x(ratio), y + 14, "%.1f" % ratio))
    out.append('<text x="%d" y="%d" text-anchor="middle">× the floor (bars stop at %.1f)</text>'
               % (label_width + plot_width / 2, y + 30, scale_max))
    out.append("</svg>")
    with open(svg_path, "w") as svg:
        svg.write("\n".join(out) + "\n")

if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])

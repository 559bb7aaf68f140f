#!/usr/bin/env bash
# Runs the display benchmarks once and prints each one's cost as a multiple of the frame floor
# (clear + present of 1280 x 720). The glow must stay at or below 1 x the floor. The desktop
# window's cost per presented frame is also given against the frame copy alone; without a
# display the window is measured on Xvfb (software rendering), when it is installed.
# Usage: bench/display_ratios.sh [path to bench_display]  (default: the release preset's)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bench="${1:-$here/build/release/bin/bench_display}"
json="$(mktemp)"
trap 'rm -f "$json"' EXIT
run=()
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  run=(xvfb-run -a -s "-screen 0 1600x1200x24")
fi
# The window prints its "[Window]" line on standard output, so the results go to a file.
"${run[@]}" "$bench" --benchmark_out="$json" --benchmark_out_format=json \
  --benchmark_min_time=0.5 --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
  >/dev/null
python3 - "$json" <<'PY'
import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
# Medians of the repetitions, in nanoseconds per iteration: CPU time, or wall time for the
# benchmarks measured in real time.
scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}
ns = {}
for r in runs:
    if r.get("aggregate_name") != "median" or r.get("error_occurred"):
        continue
    time = r["real_time"] if r["run_name"].endswith("/real_time") else r["cpu_time"]
    ns[r["run_name"].removesuffix("/real_time")] = time * scale[r["time_unit"]]
floor = ns["BM_Floor"]
print(f"floor (clear + present 1280x720): {floor / 1e3:10.1f} us")
for name, value in ns.items():
    if name != "BM_Floor":
        print(f"{name:24s} {value / 1e3:10.1f} us  = {value / floor:6.3f} x floor")
glow = ns["BM_Glow"] / floor
print(f"glow ratio: {glow:.3f} ({'ok' if glow <= 1.0 else 'ABOVE 1'})")
if "BM_WindowShowFrame" in ns:
    window = ns["BM_WindowShowFrame"] / ns["BM_FrameCopy"]
    print(f"window per presented frame: {window:.2f} x the frame copy")
else:
    print("window per presented frame: not measured (no display)")
PY

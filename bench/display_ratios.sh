#!/usr/bin/env bash
# Runs the display benchmarks once and prints each one's cost as a multiple of the frame floor
# (clear + present of 1280 x 720). The glow must stay at or below 1 x the floor. The desktop
# window's cost per presented frame is also given against the frame copy alone, with SDL's
# default renderer and with its software renderer; without a display the window is measured on
# Xvfb (no GPU), when it is installed.
# Usage: bench/display_ratios.sh [path to bench_display]  (default: the release preset's)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bench="${1:-$here/build/release/bin/bench_display}"
json="$(mktemp)"
software_json="$(mktemp)"
trap 'rm -f "$json" "$software_json"' EXIT
run=()
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  run=(xvfb-run -a -s "-screen 0 1600x1200x24")
fi
options=(--benchmark_min_time=0.5 --benchmark_repetitions=3 --benchmark_report_aggregates_only=true)
# The window prints its "[Window]" line on standard output, so the results go to files.
"${run[@]}" "$bench" --benchmark_out="$json" --benchmark_out_format=json "${options[@]}" >/dev/null
SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0 "${run[@]}" "$bench" \
  --benchmark_filter='Window|FrameCopy' --benchmark_out="$software_json" \
  --benchmark_out_format=json "${options[@]}" >/dev/null
python3 - "$json" "$software_json" <<'PY'
import json, sys

def medians(path):
    # Medians of the repetitions, in nanoseconds per iteration: CPU time, or wall time for the
    # benchmarks measured in real time.
    scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}
    ns = {}
    for r in json.load(open(path))["benchmarks"]:
        if r.get("aggregate_name") != "median" or r.get("error_occurred"):
            continue
        real = r["run_name"].endswith("/real_time")
        ns[r["run_name"].removesuffix("/real_time")] = (
            r["real_time"] if real else r["cpu_time"]) * scale[r["time_unit"]]
    return ns

ns = medians(sys.argv[1])
software = medians(sys.argv[2])
floor = ns["BM_Floor"]
print(f"floor (clear + present 1280x720): {floor / 1e3:10.1f} us")
for name, value in ns.items():
    if name != "BM_Floor":
        print(f"{name:24s} {value / 1e3:10.1f} us  = {value / floor:6.3f} x floor")
glow = ns["BM_Glow"] / floor
print(f"glow ratio: {glow:.3f} ({'ok' if glow <= 1.0 else 'ABOVE 1'})")
for label, runs in (("default renderer", ns), ("software renderer", software)):
    if "BM_WindowShowFrame" in runs:
        show = runs["BM_WindowShowFrame"]
        print(f"window per presented frame, {label}: {show / 1e3:8.1f} us"
              f" = {show / runs['BM_FrameCopy']:6.2f} x the frame copy;"
              f" idle event poll {runs['BM_WindowIdlePoll'] / 1e3:.1f} us")
    else:
        print(f"window per presented frame, {label}: not measured (no display)")
PY

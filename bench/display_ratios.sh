#!/usr/bin/env bash
# Runs the display benchmarks once and prints each one's cost as a multiple of the frame floor
# (clear + present of 1280 x 720). The glow must stay at or below 1 x the floor.
# Usage: bench/display_ratios.sh [path to bench_display]  (default: the release preset's)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bench="${1:-$here/build/release/bin/bench_display}"
json="$(mktemp)"
trap 'rm -f "$json"' EXIT
"$bench" --benchmark_format=json --benchmark_min_time=0.5 --benchmark_repetitions=3 \
  --benchmark_report_aggregates_only=true >"$json"
python3 - "$json" <<'PY'
import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
# Medians of the repetitions, in nanoseconds of CPU time per iteration.
ns = {r["run_name"]: r["cpu_time"] * {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[r["time_unit"]]
      for r in runs if r.get("aggregate_name") == "median"}
floor = ns["BM_Floor"]
print(f"floor (clear + present 1280x720): {floor / 1e3:10.1f} us")
for name, value in ns.items():
    if name != "BM_Floor":
        print(f"{name:24s} {value / 1e3:10.1f} us  = {value / floor:6.3f} x floor")
glow = ns["BM_Glow"] / floor
print(f"glow ratio: {glow:.3f} ({'ok' if glow <= 1.0 else 'ABOVE 1'})")
PY

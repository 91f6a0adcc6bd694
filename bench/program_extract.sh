#!/usr/bin/env bash
# The program's own cost of an extraction, under Wine: "bramble.exe /x" of a
# TAR of small files against the engine alone (arcdrv.exe extract) on the
# same archive. The program's start-up and close are measured apart, with
# "/x" of a TAR of one file, and taken off its figure.
#
#   bench/program_extract.sh [-n ROUNDS] [-f FILES] [-d FOLDERS] [-p PROGRAM] [BUILD]
#
# BUILD is a Windows build folder holding app/bramble.exe and
# tests/tools/arcdrv.exe (default build/win64); -p measures another
# bramble.exe (an older one, say) against the same engine. Needs a display for the
# program's window (DISPLAY, e.g. a Xvfb of your own). Prints min, median
# and max seconds of each and the ratio of the medians, per file and whole.
set -uo pipefail
here="$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd)"
. "$here/tools/wine-env"

rounds=5 files=5000 folders=50 program=
while getopts "n:f:d:p:" o; do
    case "$o" in
    n) rounds="$OPTARG" ;;
    f) files="$OPTARG" ;;
    d) folders="$OPTARG" ;;
    p) program="$(readlink -f "$OPTARG")" ;;
    *) echo "usage: $0 [-n ROUNDS] [-f FILES] [-d FOLDERS] [-p PROGRAM] [BUILD]" >&2; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
build="$(cd "${1:-$here/build/win64}" && pwd)"
bramble="${program:-$build/app/bramble.exe}"
arcdrv="$build/tests/tools/arcdrv.exe"
for p in "$bramble" "$arcdrv"; do [ -f "$p" ] || { echo "missing $p" >&2; exit 2; }; done
[ -n "${DISPLAY:-}" ] || { echo "DISPLAY is not set: the program needs one" >&2; exit 2; }

target="$(pe_target "$bramble")"
export WINEPREFIX="${WINEPREFIX:-$build/wineprefix}"
wine_prepare_prefix "$target" || exit 1
loader="$(wine_loader "$target")"
# The default-program question would wait for an answer.
"$loader" reg add 'HKCU\Software\Quillmar\Bramble\Options' /v DefaultCheck /d No /f >/dev/null 2>&1
server="$(dirname "$loader")/wineserver"
work="$(mktemp -d /tmp/program_extract.XXXXXX)"
trap '"$server" -k 2>/dev/null || true; rm -rf "$work"' EXIT
# One server for the whole run, so no round pays for starting it.
"$server" -p
mkdir -p "$work/src"
per=$(( (files + folders - 1) / folders ))
for ((d = 0; d < folders; d++)); do
    mkdir -p "$work/src/dir$d"
    for ((i = 0; i < per && d * per + i < files; i++)); do
        printf 'file %d of folder %d\n' "$i" "$d" >"$work/src/dir$d/f$i.txt"
    done
done
tar -C "$work/src" -cf "$work/many.tar" .
echo "one file" >"$work/one.txt"
tar -C "$work" -cf "$work/one.tar" one.txt

winpath() { echo "Z:${1//\//\\}"; }
now() { date +%s.%N; }

# run_program ARCHIVE: seconds from the start of "bramble.exe /x" to its end.
run_program() {
    local out="${1%.tar}" t0 t1
    rm -rf "$out"
    t0=$(now)
    "$loader" "$bramble" /x "$(winpath "$1")" >/dev/null 2>&1 || true
    t1=$(now)
    echo "$t1 - $t0" | bc -l
    # A run that stopped short would pass for a fast one.
    if [ "$1" = "$work/many.tar" ] && [ "$(find "$out" -type f | wc -l)" -ne "$files" ]; then
        echo "warning: bramble.exe wrote $(find "$out" -type f | wc -l) of $files files" >&2
    fi
}

run_engine() {
    local out="$work/engine" t0 t1
    rm -rf "$out"; mkdir -p "$out"
    t0=$(now)
    (cd "$out" && "$loader" "$arcdrv" extract "$(winpath "$1")" . >/dev/null 2>&1) || true
    t1=$(now)
    echo "$t1 - $t0" | bc -l
}

# stats: min median max of the numbers on stdin.
stats() { sort -g | awk '{v[NR]=$1} END {m = NR % 2 ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2; printf "%.3f %.3f %.3f\n", v[1], m, v[NR]}'; }

# A first run of each warms the caches and the prefix.
run_program "$work/one.tar" >/dev/null; run_engine "$work/many.tar" >/dev/null
start=() prog=() eng=()
for ((r = 0; r < rounds; r++)); do
    start+=("$(run_program "$work/one.tar")")
    prog+=("$(run_program "$work/many.tar")")
    eng+=("$(run_engine "$work/many.tar")")
done
read -r s_min s_med s_max < <(printf '%s\n' "${start[@]}" | stats)
read -r p_min p_med p_max < <(printf '%s\n' "${prog[@]}" | stats)
read -r e_min e_med e_max < <(printf '%s\n' "${eng[@]}" | stats)
net=()
for v in "${prog[@]}"; do net+=("$(echo "$v - $s_med" | bc -l)"); done
read -r n_min n_med n_max < <(printf '%s\n' "${net[@]}" | stats)
printf '%d files in %d folders, %d rounds, %s (min median max, seconds)\n' "$files" "$folders" "$rounds" "$target"
printf '  bramble.exe /x, one file (start-up)  %s %s %s\n' "$s_min" "$s_med" "$s_max"
printf '  bramble.exe /x                       %s %s %s\n' "$p_min" "$p_med" "$p_max"
printf '  bramble.exe /x less start-up         %s %s %s  (%.2f ms a file)\n' "$n_min" "$n_med" "$n_max" \
    "$(echo "$n_med * 1000 / $files" | bc -l)"
printf '  arcdrv.exe extract                   %s %s %s  (%.2f ms a file)\n' "$e_min" "$e_med" "$e_max" \
    "$(echo "$e_med * 1000 / $files" | bc -l)"
printf '  ratio of the medians (program less start-up / engine)  %.2fx\n' "$(echo "$n_med / $e_med" | bc -l)"

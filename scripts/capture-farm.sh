#!/usr/bin/env bash
# capture-farm.sh: one video of the show drawn by several machines.
#
# The range is cut into K parts; GNU parallel runs `m3917-capture frames
# --chunk I/K` for each part on the hosts given (over ssh, one part at a time
# per host, since each capture uses every core of its machine), sends each
# job the data with --transferfile, brings its part back with --return
# (a tar of the part's frames directory and manifest) and, when a host is
# lost or a part fails, runs that part again on another host (--retries).
# The parts are then joined here with `m3917-capture join`, which checks
# that they are one capture (same program, data, driver and options, every
# part once) and encodes the video and the song once.
#
# The hosts need m3917-capture (--program), ffmpeg is needed only here,
# GNU parallel and rsync on both sides, and an ssh login without a password
# (ports, users and keys in ~/.ssh/config, or PARALLEL_SSH="ssh -F FILE").
# A host without an X display runs its part under xvfb-run. The frames are
# identical only between machines with the same data.pak and the same GL
# driver (the same Mesa); join refuses parts whose manifests say otherwise.
#
# usage: scripts/capture-farm.sh --host HOST [--host HOST...] --parts K
#            --data PATH --out FILE.mp4|.mkv|.webm [--lossless]
#            [--program PATH] [--local-program PATH] [--retries N]
#            [--work DIR] [--keep] [-- FRAMES-OPTIONS...]
# FRAMES-OPTIONS go to every part's `m3917-capture frames` (--from, --to,
# --fps, --size, --low-res, --reduced-flashing, --aspect).
set -euo pipefail

usage() {
  sed -n '/^# usage:/,/^# --fps/p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit "${1:-2}"
}

die() {
  echo "capture-farm: $*" >&2
  exit 1
}

hosts=()
parts=""
data=""
out=""
program="m3917-capture"
local_program=""
retries=3
work=""
keep=0
join_options=()
frames_options=()

while [ $# -gt 0 ]; do
  case "$1" in
    --host) [ $# -ge 2 ] || usage; hosts+=("$2"); shift 2 ;;
    --parts) [ $# -ge 2 ] || usage; parts=$2; shift 2 ;;
    --data) [ $# -ge 2 ] || usage; data=$2; shift 2 ;;
    --out) [ $# -ge 2 ] || usage; out=$2; shift 2 ;;
    --program) [ $# -ge 2 ] || usage; program=$2; shift 2 ;;
    --local-program) [ $# -ge 2 ] || usage; local_program=$2; shift 2 ;;
    --retries) [ $# -ge 2 ] || usage; retries=$2; shift 2 ;;
    --work) [ $# -ge 2 ] || usage; work=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    --lossless) join_options+=("--lossless"); shift ;;
    --) shift; frames_options=("$@"); break ;;
    -h|--help) usage 0 ;;
    *) echo "capture-farm: unknown argument: $1" >&2; usage ;;
  esac
done

[ ${#hosts[@]} -gt 0 ] || die "give at least one --host"
[[ "$parts" =~ ^[1-9][0-9]*$ ]] || die "--parts wants a whole number of parts, 1 or more"
[[ "$retries" =~ ^[0-9]+$ ]] || die "--retries wants a whole number"
if [ -z "$data" ] || [ ! -f "$data" ]; then
  die "--data must name the show's data.pak"
fi
[ -n "$out" ] || die "give --out FILE.mp4, .mkv or .webm"
for h in "${hosts[@]}"; do
  # A name parallel would split or ssh would take as an option is refused,
  # not passed on.
  [[ "$h" =~ ^([A-Za-z0-9._-]+@)?[A-Za-z0-9._:-]+$ && "$h" != -* ]] ||
    die "not a host name: '$h' (put ports and users in ~/.ssh/config)"
done
for tool in parallel rsync ssh tar; do
  command -v "$tool" >/dev/null 2>&1 || die "$tool is needed (Debian: scripts/install-deps.sh)"
done
if [ -z "$local_program" ]; then
  local_program=$(command -v "$program" || true)
  [ -n "$local_program" ] || die "no m3917-capture here for the join; give --local-program"
fi

data=$(realpath -- "$data")
out_dir=$(dirname -- "$out")
[ -d "$out_dir" ] || die "no directory $out_dir for --out"
out=$(realpath -- "$out_dir")/$(basename -- "$out")
if [ -z "$work" ]; then
  work=$(mktemp -d -- "$out_dir/.capture-farm.XXXXXX")
else
  mkdir -p -- "$work"
fi
work=$(realpath -- "$work")
cleanup() {
  if [ "$keep" -eq 0 ]; then rm -rf -- "$work"; fi
}
trap cleanup EXIT

# What each job runs on its host, in the job's own directory (parallel's
# --workdir ...): a fixed text, its values only ever as "$@", so nothing in
# them is read by a shell. data.pak is there already (--transferfile).
# shellcheck disable=SC2016 # expanded by the host's shell, from "$@"
remote_part='
set -eu
program=$1 count=$2 index=$3
shift 3
part=part-$index-of-$count
rm -rf "$part" "$part.tar"
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null 2>&1; then
  xvfb-run -a -s "-screen 0 1920x1080x24" "$program" frames --chunk "$index/$count" --out "$part" --data data.pak "$@"
else
  "$program" frames --chunk "$index/$count" --out "$part" --data data.pak "$@"
fi
tar -cf "$part.tar" "$part"
rm -rf "$part"
'

sshlogins=()
for h in "${hosts[@]}"; do
  sshlogins+=(--sshlogin "1/$h")
done
data_to_send="$(dirname -- "$data")/./$(basename -- "$data")"
mapfile -t numbers < <(seq 1 "$parts")

echo "capture-farm: $parts parts on ${#hosts[@]} host(s), in $work" >&2
status=0
(
  cd -- "$work"
  parallel --will-cite -j 1 "${sshlogins[@]}" --retries "$retries" \
    --workdir ... --transferfile "$data_to_send" --return "part-{}-of-$parts.tar" --cleanup \
    --joblog "$work/joblog" --tagstring "part {}/$parts" \
    -q sh -c "$remote_part" sh "$program" "$parts" {} "${frames_options[@]}" \
    ::: "${numbers[@]}"
) || status=$?
if [ "$status" -ne 0 ]; then
  echo "capture-farm: $status part(s) failed on every try; see $work/joblog" >&2
  keep=1
  exit 1
fi

part_dirs=()
for i in "${numbers[@]}"; do
  tarball="$work/part-$i-of-$parts.tar"
  [ -f "$tarball" ] || { keep=1; die "part $i/$parts did not come back ($tarball)"; }
  tar -xf "$tarball" -C "$work"
  part_dirs+=("$work/part-$i-of-$parts")
done

join=("$local_program" join "${part_dirs[@]}" --out "$out" --data "$data" "${join_options[@]}")
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null 2>&1; then
  join=(xvfb-run -a -s "-screen 0 1920x1080x24" "${join[@]}")
fi
"${join[@]}" || { keep=1; die "join failed; the parts are kept in $work"; }

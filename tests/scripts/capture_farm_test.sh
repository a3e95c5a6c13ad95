#!/usr/bin/env bash
# capture_farm_test.sh SCRIPTS-DIR CAPTURE-PROGRAM DATA-PAK SCRATCH-DIR:
# scripts/capture-farm.sh over two "hosts" that are this machine, each an
# sshd of the test's own on the loopback address (its own port, host key and
# authorized key, run as the current user), one of which fails the first
# command it is asked to run. The farm must retry that part, and its joined
# video must be the very file one m3917-capture process writes for the same
# range. Skips (status 77) only when no sshd can be started at all.
set -uo pipefail
scripts=$1
program=$2
data=$3
scratch=$4
skip() {
  echo "SKIP: $*"
  exit 77
}
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

[ -n "${DISPLAY:-}" ] || skip "needs an X display (run under xvfb-run)"
[ -x /usr/sbin/sshd ] || skip "no /usr/sbin/sshd (Debian: openssh-server, scripts/install-deps.sh)"
for tool in ssh ssh-keygen parallel rsync ffmpeg; do
  command -v "$tool" >/dev/null 2>&1 || skip "no $tool (scripts/install-deps.sh)"
done
[ -f "$data" ] || skip "no $data (build the data_pak target)"

rm -rf "$scratch"
mkdir -p "$scratch/ssh"
chmod 700 "$scratch/ssh"
ssh_dir=$scratch/ssh
user=$(id -un)

# sshd started as root keeps its privilege-separation directory here.
if [ "$(id -u)" -eq 0 ] && [ ! -d /run/sshd ]; then
  mkdir -p /run/sshd && chmod 755 /run/sshd
fi

ssh-keygen -q -t ed25519 -N '' -f "$ssh_dir/client_key" || skip "ssh-keygen failed"
cp "$ssh_dir/client_key.pub" "$ssh_dir/authorized_keys"
chmod 600 "$ssh_dir/authorized_keys"

pids=()
stop_servers() {
  for p in "${pids[@]}"; do
    kill "$p" 2>/dev/null
  done
  for p in "${pids[@]}"; do
    wait "$p" 2>/dev/null
  done
}
trap stop_servers EXIT

# start_server NAME EXTRA-CONFIG: an sshd on a free loopback port, which is
# left in server_port. The remote commands see this test's display.
server_port=""
# The sessions the servers start get the display, and the sanitizer pass's
# options and preload when the tests run under it: ssh passes no environment
# of its own, and a sanitized capture without them reports the system
# libraries' leaks as its own.
session_env="DISPLAY=$DISPLAY XAUTHORITY=${XAUTHORITY:-}"
for v in ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS LD_PRELOAD NO_AT_BRIDGE; do
  if [ -n "${!v:-}" ]; then session_env+=" \"$v=${!v}\""; fi
done

start_server() {
  local name=$1 extra=$2 port config
  ssh-keygen -q -t ed25519 -N '' -f "$ssh_dir/${name}_host_key" || return 1
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    port=$((20000 + RANDOM % 40000))
    config=$ssh_dir/${name}_sshd_config
    cat >"$config" <<CONF
Port $port
ListenAddress 127.0.0.1
HostKey $ssh_dir/${name}_host_key
PidFile $ssh_dir/${name}.pid
AuthorizedKeysFile $ssh_dir/authorized_keys
StrictModes no
UsePAM no
PubkeyAuthentication yes
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
AllowUsers $user
X11Forwarding no
PrintMotd no
MaxStartups 100
SetEnv $session_env
$extra
CONF
    /usr/sbin/sshd -D -e -f "$config" </dev/null >/dev/null 2>>"$ssh_dir/${name}.log" &
    local pid=$!
    # Up once it answers; gone when the port was taken.
    for _ in $(seq 1 100); do
      if ! kill -0 "$pid" 2>/dev/null; then
        break
      fi
      if grep -q "Server listening on 127.0.0.1 port $port" "$ssh_dir/${name}.log"; then
        pids+=("$pid")
        server_port=$port
        return 0
      fi
      sleep 0.1
    done
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  return 1
}

: >"$ssh_dir/a.log"
: >"$ssh_dir/b.log"
start_server a "" || skip "sshd could not be started: $(tail -3 "$ssh_dir/a.log")"
port_a=$server_port
start_server b "" || skip "a second sshd could not be started: $(tail -3 "$ssh_dir/b.log")"
port_b=$server_port

cat >"$ssh_dir/client_config" <<CONF
Host farm-a farm-b
  HostName 127.0.0.1
  User $user
  IdentityFile $ssh_dir/client_key
  IdentitiesOnly yes
  BatchMode yes
  StrictHostKeyChecking no
  UserKnownHostsFile $ssh_dir/known_hosts
  LogLevel ERROR
  ConnectTimeout 10
Host farm-a
  Port $port_a
Host farm-b
  Port $port_b
CONF
ssh -F "$ssh_dir/client_config" farm-a true || skip "cannot log in to the test's own sshd: $(tail -3 "$ssh_dir/a.log")"

# On the flaky host the first part fails, as a capture on a machine that
# goes away does: the program the farm runs there is m3917-capture behind a
# wrapper that fails once when reached through host b's port.
# Each run is noted in runs.log: "failed PART" or "ran PART PORT".
cat >"$ssh_dir/flaky-capture.sh" <<SH
#!/bin/sh
port=\${SSH_CONNECTION##* }
if [ "\$port" = "$port_b" ] && [ ! -e "$ssh_dir/flaky.failed" ]; then
  : >"$ssh_dir/flaky.failed"
  echo "failed \$3" >>"$ssh_dir/runs.log"
  exit 1
fi
echo "ran \$3 \$port" >>"$ssh_dir/runs.log"
exec "$program" "\$@"
SH
chmod 755 "$ssh_dir/flaky-capture.sh"

range=(--fps 30 --from 14 --to 16 --size 96x54)
if ! "$program" video "${range[@]}" --data "$data" --out "$scratch/one.mp4" >"$scratch/one.log" 2>&1; then
  cat "$scratch/one.log"
  fail "the one-process capture failed"
fi

export PARALLEL_SSH="ssh -F $ssh_dir/client_config"
start=$(date +%s)
if ! bash "$scripts/capture-farm.sh" --host farm-a --host farm-b --parts 3 --retries 3 \
  --program "$ssh_dir/flaky-capture.sh" --local-program "$program" --data "$data" --out "$scratch/farm.mp4" \
  --work "$scratch/work" --keep -- "${range[@]}" >"$scratch/farm.log" 2>&1; then
  cat "$scratch/farm.log"
  fail "capture-farm.sh failed"
fi
echo "the farm took $(($(date +%s) - start)) s"

# The flaky host failed one part, which then ran again; both hosts drew.
runs=$(cat "$ssh_dir/runs.log" 2>/dev/null)
failed_part=$(awk '$1 == "failed" { print $2 }' <<<"$runs")
[ "$(wc -w <<<"$failed_part")" -eq 1 ] || fail "not one failed try: $runs"
[ -z "$failed_part" ] || grep -qx "ran $failed_part [0-9]*" <<<"$runs" || fail "part $failed_part was not tried again: $runs"
grep -q " $port_a\$" <<<"$runs" || fail "no part ran on host a: $runs"
grep -q " $port_b\$" <<<"$runs" || fail "no part ran on host b after its failure: $runs"
[ "$(grep -c '^ran ' <<<"$runs")" -eq 3 ] || fail "not three parts drawn: $runs"
if [ -f "$scratch/farm.mp4" ] && [ -f "$scratch/one.mp4" ]; then
  cmp -s "$scratch/one.mp4" "$scratch/farm.mp4" || fail "the farm's video differs from one process's"
else
  fail "a video is missing"
fi
for i in 1 2 3; do
  [ -f "$scratch/work/part-$i-of-3/manifest.json" ] || fail "part $i did not come back with its manifest"
done
# A host name that is an option is refused, not handed to ssh.
if bash "$scripts/capture-farm.sh" --host "-oProxyCommand=touch $scratch/pwned" --parts 1 \
  --program "$program" --local-program "$program" --data "$data" --out "$scratch/x.mp4" >"$scratch/bad.log" 2>&1; then
  fail "a host name starting with '-' was taken"
fi
[ ! -e "$scratch/pwned" ] || fail "a host name ran a command"
grep -q "not a host name" "$scratch/bad.log" || fail "the refusal does not say why: $(cat "$scratch/bad.log")"

if [ "$failures" -eq 0 ]; then
  echo "PASS"
  exit 0
fi
echo "--- farm log"
cat "$scratch/farm.log"
exit 1

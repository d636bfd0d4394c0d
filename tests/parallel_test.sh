#!/usr/bin/env bash
# Runs the record-by-record filters on the parts of one file with GNU parallel
# (--pipepart -k), with and without a title line, and over two "remote"
# machines: an sshd of the test's own on 127.0.0.1, reached with parallel -S.
# Every output must be byte for byte that of one run on the whole file.
#   parallel_test.sh BUILD_DIR
# Exits 77 (skipped) without parallel, ssh or sshd, unless KESTO_REQUIRE_PARALLEL=1
# (then it fails), and as root where sshd's folder /run/sshd is missing. Nothing
# outside its own folder is created or removed; the logs of a failed run are
# shown and kept.
set -uo pipefail
build=$(cd "$1" && pwd)
require=${KESTO_REQUIRE_PARALLEL:-0}

# Skips, or fails where the test is required, with the reason.
unavailable() {
    echo "$1"
    if [ "$require" = 1 ]; then
        echo "FAIL KESTO_REQUIRE_PARALLEL=1 and the test cannot run"
        exit 1
    fi
    echo "skipped (bash scripts/setup.sh --parallel installs what it needs; KESTO_REQUIRE_PARALLEL=1 makes it required)"
    exit 77
}

sshd=$(command -v sshd || echo /usr/sbin/sshd)
for tool in parallel ssh ssh-keygen "$sshd"; do
    command -v "$tool" >/dev/null || unavailable "$tool not found"
done

work=$(mktemp -d "${TMPDIR:-/tmp}/kesto_parallel.XXXXXX")
sshd_pid=""
failed=0
total=0
cleanup() {
    local status=$?
    if [ -n "$sshd_pid" ]; then
        kill "$sshd_pid" 2>/dev/null
        wait "$sshd_pid" 2>/dev/null
    fi
    if [ $status -ne 0 ] && [ $status -ne 77 ] || [ $failed -ne 0 ]; then
        for log in sshd.log ssh.err; do
            [ ! -s "$work/$log" ] || { echo "--- $log"; cat "$work/$log"; }
        done
        echo "kept $work"
    else
        rm -rf "$work"
    fi
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

fail() {
    echo "FAIL $1"
    failed=$((failed + 1))
}

# A file of several parts: CR LF and LF line ends, empty lines, short records,
# list fields, mixed case and one line longer than the programs' line limit.
awk 'BEGIN {
    long = "o"
    while (length(long) < 30000) long = long long
    split("Oslo,osaka,BERGEN,Bergen,,Oslo-Nord", city, ",")
    split("a, b ,c|x||,,y|hot, cheap|one", tags, "|")
    for (i = 1; i <= 30000; i++) {
        end = (i % 3 == 0) ? "\r\n" : "\n"
        if (i % 997 == 0) { printf "%s", end; continue }
        if (i % 1009 == 0) { printf "N%05d%s", i, end; continue }
        note = (i == 12345) ? long : "note " i % 13 " of the town"
        printf "N%05d\t%s\t%s\t%s%s", i, city[i % 6 + 1], tags[i % 5 + 1], note, end
    }
}' >"$work/plain.tsv"
{ printf 'Name\tCity\tTags\tNote\r\n'; cat "$work/plain.tsv"; } >"$work/titled.tsv"
printf 'Oslo\tOSL\nosaka\tKIX\nBERGEN\tBGO\nnote 7 of the town\tseven\n' >"$work/table.tsv"
block=128k

# program|arguments without a title line|arguments with one (TABLE is the
# translation table's absolute path)
cases=$(cat <<'CASES'
coldeal|3 1 3|/F note name name
rowhound|/P 2 "os*"|/F /P city "os*" /N name "*7"
splayrow|3|/F "/D, " tags
cellpress|1 "%q%-8.5s%q"|/F city "[%s]"
wordmill|2 /T TABLE|/F city note /T TABLE
wordmill|/W /T TABLE|/F /P city /L "*o*" "<\1+\2>"
CASES
)

# Runs COMMAND on the whole FILE and through parallel with the further
# arguments; the outputs must be equal. The command is the same shell text in
# both; with a title line (--header 1) every part writes it, and all but the
# first part's drop it.
compare() { # compare NAME FILE COMMAND PARALLEL-ARGUMENT...
    local name=$1 file=$2 command=$3 jobs
    shift 3
    total=$((total + 1))
    bash -c "$command" <"$file" >"$work/single" 2>"$work/single.err" ||
        { fail "$name: one run failed: $(cat "$work/single.err")"; return; }
    if [[ $* == *--header* ]]; then
        command="$command | tail -n +\$(({#} > 1 ? 2 : 1))"
    fi
    parallel --will-cite --joblog "$work/joblog" --pipepart -a "$file" --block $block -k "$@" \
        "$command" >"$work/parts" 2>"$work/parts.err" </dev/null ||
        { fail "$name: parallel failed: $(cat "$work/parts.err")"; return; }
    jobs=$(tail -n +2 "$work/joblog" | wc -l)
    [ "$jobs" -ge 4 ] || { fail "$name: only $jobs parts"; return; }
    cmp -s "$work/single" "$work/parts" ||
        fail "$name: parts differ from one run ($(cmp "$work/single" "$work/parts" 2>&1))"
}

while IFS='|' read -r program plain titled; do
    exe=$(printf '%q' "$build/$program/$program")
    table=$(printf '%q' "$work/table.tsv")
    compare "$program ${plain//TABLE/table.tsv}" "$work/plain.tsv" "$exe ${plain//TABLE/$table}"
    compare "$program ${titled//TABLE/table.tsv} (title line)" "$work/titled.tsv" \
        "$exe ${titled//TABLE/$table}" --header 1
done <<<"$cases"

# Two "machines" behind one sshd on the loopback address, with keys made here.
# Run as root, sshd wants its privilege separation folder /run/sshd, which the
# system's sshd keeps (scripts/setup.sh --parallel makes it where no sshd has run);
# this test never makes or removes it.
if [ "$(id -u)" -eq 0 ] && [ ! -d /run/sshd ]; then
    unavailable "sshd as root needs its folder /run/sshd, which is missing (bash scripts/setup.sh --parallel makes it)"
fi
ssh-keygen -q -t ed25519 -N '' -C kesto-test-host -f "$work/host_key" </dev/null >/dev/null &&
    ssh-keygen -q -t ed25519 -N '' -C kesto-test-client -f "$work/client_key" </dev/null >/dev/null ||
    { echo "FAIL ssh-keygen"; exit 1; }
cp "$work/client_key.pub" "$work/authorized_keys"
started=0
for attempt in 1 2 3 4 5; do
    port=$((20000 + RANDOM % 40000))
    cat >"$work/sshd_config" <<EOF
ListenAddress 127.0.0.1
Port $port
HostKey $work/host_key
AuthorizedKeysFile $work/authorized_keys
PidFile none
PermitRootLogin prohibit-password
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
LogLevel VERBOSE
EOF
    cat >"$work/ssh_config" <<EOF
Host kesto-a kesto-b
    HostName 127.0.0.1
    Port $port
    User $(id -un)
    IdentityFile $work/client_key
    IdentitiesOnly yes
    StrictHostKeyChecking no
    UserKnownHostsFile /dev/null
    BatchMode yes
    LogLevel ERROR
EOF
    "$sshd" -D -f "$work/sshd_config" -E "$work/sshd.log" </dev/null &
    sshd_pid=$!
    for _ in $(seq 50); do
        kill -0 "$sshd_pid" 2>/dev/null || break
        if ssh -F "$work/ssh_config" kesto-a true </dev/null 2>"$work/ssh.err"; then
            started=1
            break
        fi
        sleep 0.1
    done
    [ $started -eq 0 ] || break
    kill "$sshd_pid" 2>/dev/null
    wait "$sshd_pid" 2>/dev/null
    sshd_pid=""
    if grep -q 'privilege separation directory' "$work/sshd.log" 2>/dev/null; then
        unavailable "sshd cannot start: $(cat "$work/sshd.log")"
    fi
done
if [ $started -eq 0 ]; then
    echo "FAIL no sshd answered on 127.0.0.1: $(cat "$work/sshd.log" "$work/ssh.err" 2>/dev/null)"
    exit 1
fi

# The parts spread over both machines, one job at a time on each.
remote() { # remote NAME FILE COMMAND PARALLEL-ARGUMENT...
    local name=$1 before=$failed hosts
    compare "$@" --ssh "ssh -F $work/ssh_config" -S 1/kesto-a,1/kesto-b
    [ $failed -eq $before ] || return
    hosts=$(tail -n +2 "$work/joblog" | cut -f 2 | sort -u | tr '\n' ' ')
    [ "$hosts" = "kesto-a kesto-b " ] || fail "$name: ran on: $hosts"
}
coldeal=$(printf '%q' "$build/coldeal/coldeal")
wordmill=$(printf '%q' "$build/wordmill/wordmill")
remote "coldeal /F over ssh (title line)" "$work/titled.tsv" "$coldeal /F note name name" --header 1
remote "wordmill /T over ssh" "$work/plain.tsv" "$wordmill 2 /T $(printf '%q' "$work/table.tsv")"

echo "$((total - failed)) passed, $failed failed"
[ $failed -eq 0 ]

#!/usr/bin/env bash
# End to end on real MIDI ports: a JACK server of our own on its dummy
# driver, two jack_midi_dump clients as the receiving ports (the APU's and
# the VRC6's, chosen through sorvel.ini's [MIDI] section), and sorvel-cli
# playing the midi_notes fixture in the MIDI engine. Every byte that arrives
# is compared with what the engine must send.
# Usage: jack_end_to_end.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)

for tool in jackd jack_midi_dump jack_lsp; do
    if ! command -v "$tool" >/dev/null; then
        echo "jack_end_to_end: SKIPPED: $tool is missing (package jackd2 could not be installed here)"
        exit 0
    fi
done

# One run at a time on a machine, under one server name: JACK keeps every
# server name it has seen in a registry of eight, so a name a run would
# make up for itself would be left there, and the ninth would not start.
exec 9>"${TMPDIR:-/tmp}/sorvel-jack-end-to-end.lock"
flock 9
export JACK_NO_START_SERVER=1
export JACK_DEFAULT_SERVER=sorvel-end-to-end

work=$(mktemp -d)
clients=()
server=
cleanup() {  # the clients first, so that the server sees them go before it stops
    for pid in "${clients[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${clients[@]}"; do wait "$pid" 2>/dev/null || true; done
    if [ -n "$server" ]; then
        kill "$server" 2>/dev/null || true
        wait "$server" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 44100 -p 256 >"$work/jackd.log" 2>&1 &
server=$!
wait_for() {  # what, command...
    local what=$1; shift
    for _ in $(seq 100); do
        if "$@" >/dev/null 2>&1; then return 0; fi
        sleep 0.1
    done
    echo "jack_end_to_end: FAILED: $what did not come up" >&2
    cat "$work/jackd.log" >&2
    exit 1
}
wait_for "the JACK server" jack_lsp
jack_midi_dump sorvel_apu_dump >"$work/apu.txt" 2>"$work/apu.err" &
clients+=($!)
jack_midi_dump sorvel_vrc6_dump >"$work/vrc6.txt" 2>"$work/vrc6.err" &
clients+=($!)
wait_for "the receiving ports" bash -c 'jack_lsp | grep -q sorvel_apu_dump && jack_lsp | grep -q sorvel_vrc6_dump'

home="$work/home"
mkdir -p "$home"
printf '[MIDI]\nAPU_PORT=sorvel_apu_dump\nVRC6_PORT=sorvel_vrc6_dump\n' >"$home/sorvel.ini"
SORVEL_HOME="$home" SDL_AUDIODRIVER=dummy "$build/sorvel-cli" play "$build/fixtures/midi_notes.nsf" \
    --engine midi --seconds 2 </dev/null >/dev/null 2>"$work/play.err"

# The bytes of each message received, one message a line.
received() {
    awk '{ line = ""; for (i = 2; i <= NF && $i ~ /^[0-9a-f][0-9a-f]$/; i++) line = line (line == "" ? "" : " ") $i; print line }' "$1"
}
reset_and_set_up() {
    for n in 0 1 2 3 4 5 6 7 8 9 a b c d e f; do printf 'b%s 79 00\nb%s 7b 00\nb%s 07 7f\n' "$n" "$n" "$n"; done
    for n in 0 1 2 3 4 5 6 7 8 9 a b c d e f; do
        if [ "$n" = 3 ] || [ "$n" = 4 ]; then
            printf 'b9 7f 00\nb%s 07 64\n' "$n"
        else
            printf 'b%s 7b 00\nc%s 00\nb%s 7e 00\nb%s 07 7f\n' "$n" "$n" "$n" "$n"
        fi
    done
}
all_notes_off() {
    for n in 0 1 2 3 4 5 6 7 8 9 a b c d e f; do printf 'b%s 7b 00\n' "$n"; done
}
{
    # Construction, the constructor's Reset, the song start's Reset; the song start's pause.
    reset_and_set_up; reset_and_set_up; reset_and_set_up; all_notes_off
    printf '%s\n' "90 45 7f" "b0 0b 7f" "80 45 00" "90 3c 7f" "b0 0b 7f" "80 3c 00" "92 39 5a" \
        "82 39 00" "99 2c 64" "99 24 64" "89 2c 00" "89 24 00"
    all_notes_off  # closing at the end
} >"$work/apu.expected"
{
    printf '%s\n' "c1 00" "c2 00" "c3 00"
    all_notes_off
    printf '%s\n' "91 45 7f" "b1 0b 7f" "81 45 00" "93 45 7f" "b3 0b 7f"
    all_notes_off
} >"$work/vrc6.expected"

# The last messages reach the dumps a little after the player ends; on a busy
# machine later still, so wait for the count rather than a fixed time.
for port in apu vrc6; do
    for _ in $(seq 100); do
        [ "$(received "$work/$port.txt" | wc -l)" -ge "$(wc -l <"$work/$port.expected")" ] && break
        sleep 0.1
    done
done
sleep 0.2  # anything beyond the expected messages arrives too, and fails the comparison

status=0
for port in apu vrc6; do
    if ! diff -u "$work/$port.expected" <(received "$work/$port.txt") >"$work/$port.diff"; then
        echo "jack_end_to_end: FAILED: the $port port received other bytes than expected:" >&2
        head -40 "$work/$port.diff" >&2
        cat "$work/$port.err" >&2
        status=1
    fi
done
if [ "$status" = 0 ]; then
    echo "jack_end_to_end: $(wc -l <"$work/apu.expected") APU and $(wc -l <"$work/vrc6.expected") VRC6 messages arrived as expected"
fi
exit "$status"

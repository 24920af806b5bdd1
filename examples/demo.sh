#!/usr/bin/env bash
# One change after another, from one process to two others. ./dev demo runs this in its Wine prefix, and the install
# test runs it with the programs that it built from the installed folder.
# usage: demo.sh BUILD_FOLDER [PROGRAM_FOLDER]
set -euo pipefail

# As in ./dev: with the address space laid out at random, a Wine start now and then fails for nothing.
if (((0x$(</proc/self/personality) & 0x0040000) == 0)) && setarch "$(uname -m)" -R true 2>/dev/null; then
    exec setarch "$(uname -m)" -R "$BASH" "$0" "$@"
fi

build=$1
programs=${2:-$build/examples}
settings='HKLM\Software\Corvane\CorvaneFXB\CorvaneSettings'
pipes=$(mktemp -d)
declare -A input output process

remove_settings() { wine reg delete "$settings" /f >/dev/null 2>&1 || true; }
trap 'rm -rf "$pipes"; remove_settings' EXIT

fail() { printf 'demo: %s\n' "$*" >&2; exit 1; }
show() { printf '  %-14s %s\n' "$1:" "${2%$'\r'}"; }

start() {
    local to from
    mkfifo "$pipes/$1.in" "$pipes/$1.out"
    wine "$programs/$1.exe" <"$pipes/$1.in" >"$pipes/$1.out" 2>&1 &
    process[$1]=$!
    exec {to}>"$pipes/$1.in" {from}<"$pipes/$1.out"
    input[$1]=$to output[$1]=$from
}

press_enter() { echo >&"${input[$1]}"; }

# expect PROGRAM TEXT...: shows what the program prints, until it has printed each of the texts, in any order.
expect() {
    local program=$1 line index
    local missing=("${@:2}")
    while ((${#missing[@]} > 0)); do
        read -r -t 60 -u "${output[$program]}" line || fail "$program never said: ${missing[*]}"
        show "$program" "$line"
        for index in "${!missing[@]}"; do
            [[ $line != *"${missing[index]}"* ]] || unset 'missing[index]'
        done
    done
}

# expect_gains PROGRAM WORDS BAND=GAIN...
expect_gains() {
    local pair texts=()
    for pair in "${@:3}"; do
        texts+=("kSet_EQ${pair%=*}GainDB $2 ${pair#*=}.")
    done
    expect "$1" "${texts[@]}"
}

echo "Registering the DLL and importing the default settings"
remove_settings
wine regsvr32 /s "$build/CorvaneFXBSettingsControl.dll" || fail "regsvr32 refused the DLL"
wine reg import "$(dirname "$0")/default-settings.reg" || fail "cannot import the default settings"

echo "One process owns a live stream, and another listens"
start stream_owner
expect stream_owner "is live"
start listener
expect listener "Live streams: 1."

echo "A third changes an EQ band"
start writer
expect writer "1 kHz"
press_enter writer
expect_gains stream_owner at 1kHz=3
expect_gains listener "is now" 1kHz=3

echo "It applies a preset"
expect writer "preset"
press_enter writer
expect_gains stream_owner at 31Hz=6 62Hz=5 125Hz=3 250Hz=1 1kHz=0
expect_gains listener "is now" 31Hz=6 62Hz=5 125Hz=3 250Hz=1 1kHz=0

echo "It switches the global profile"
expect writer "global profile"
press_enter writer
expect_gains stream_owner at 31Hz=0 62Hz=0 125Hz=0 250Hz=0
expect listener "the global profile is now Late night."
expect writer "Done."

press_enter listener
press_enter stream_owner
for program in writer listener stream_owner; do
    wait "${process[$program]}" || fail "$program ended with $?"
done

echo "And the first client from the README"
show first_client "$(wine "$programs/first_client.exe")"
wine reg query "$settings" /s /v kSet_EQ31HzGainDB | grep -q 0x40400000 || fail "first_client stored nothing"
echo "Every change arrived."

#!/usr/bin/env bash
# One change after another, from one process to two others. ./dev demo runs this in its Wine prefix, and the install
# test runs it with the programs that it built from the installed folder. It changes nothing in the prefix that it did
# not make: it refuses a prefix that holds settings without a product ID, or has another copy of the DLL registered.
# A demo that was killed leaves its settings behind. The next one says what that one made, and removes nothing itself:
# somebody may have imported settings of their own over them, or that demo may still be running.
# usage: demo.sh BUILD_FOLDER [PROGRAM_FOLDER]
set -euo pipefail

# As in ./dev: with the address space laid out at random, a Wine start now and then fails for nothing.
if (((0x$(</proc/self/personality) & 0x0040000) == 0)) && setarch "$(uname -m)" -R true 2>/dev/null; then
    exec setarch "$(uname -m)" -R "$BASH" "$0" "$@"
fi

build=$1
programs=${2:-$build/examples}
dll=$build/CorvaneFXBSettingsControl.dll
settings='HKLM\Software\Corvane\CorvaneFXB\CorvaneSettings'
parents=('HKLM\Software\Corvane\CorvaneFXB' 'HKLM\Software\Corvane')
server='HKCR\CLSID\{F9D104EC-B836-489F-9C77-42D7BD2EFB63}\InprocServer32'
# The demo's settings name in these values the highest key that it made and, if it registered the DLL, the DLL. Both
# are written before the demo makes anything else, so that a later demo can say what one that was killed has left.
# Anybody can write them, so a later demo names only a key that a demo makes, and quotes what it prints.
made_mark=MadeByTheDemo registered_mark=RegisteredByTheDemo
declare -A input output process
made='' unregister='' pipes=''

# remove HIGHEST: removes the settings, and each key above them up to the highest that the demo made, if nothing else
# has come into it.
remove() {
    local key listed
    wine reg delete "$settings" /f >/dev/null 2>&1 || true
    for key in "${parents[@]}"; do
        [[ $key == "$1"* ]] || return 0
        # A key that cannot be listed counts as one that holds something.
        listed=$(wine reg query "$key" 2>/dev/null) && [[ -z ${listed//[$'\r\n']/} ]] || return 0
        wine reg delete "$key" /f >/dev/null 2>&1 || true
    done
}

undo() {
    [[ -z $pipes ]] || rm -rf "$pipes"
    # The registration first, as its record is in the settings.
    [[ -z $unregister ]] || wine regsvr32 /u /s "$dll" >/dev/null 2>&1 || true
    [[ -z $made ]] || remove "$made"
}
trap undo EXIT

fail() { printf 'demo: %s\n' "$*" >&2; exit 1; }
# quoted TEXT: the text as one word of a POSIX shell's command.
quoted() { printf "'%s'" "${1//\'/\'\\\'\'}"; }
exists() { wine reg query "$1" >/dev/null 2>&1; }
# stored KEY /v NAME, or stored KEY /ve: the text of a REG_SZ value, empty if there is none.
stored() {
    local listed
    listed=$(wine reg query "$@" 2>/dev/null) || return 0
    sed -n 's/^.*    REG_SZ    //p' <<<"${listed//$'\r'/}"
}
show() { printf '  %-14s %s\n' "$1:" "${2%$'\r'}"; }
# real WINDOWS_PATH: the file that the path leads to, through whatever links.
real() { realpath -m -- "$(wine winepath -u "$1" | tr -d '\r')"; }

start() {
    local to from
    # Made only now, so that a demo killed before it starts a program leaves no folder behind.
    [[ -n $pipes ]] || pipes=$(mktemp -d)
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

prefix=${WINEPREFIX:-$HOME/.wine}
registered=$(stored "$server" /ve)
if exists "$settings"; then
    # Registry names are compared without regard to case, and the key is named as this script spells it.
    mark=$(stored "$settings" /v "$made_mark") earlier=''
    for key in "$settings" "${parents[@]}"; do
        [[ ${mark,,} != "${key,,}" ]] || earlier=$key
    done
    [[ -n $earlier ]] || fail "the Wine prefix $prefix holds settings in $settings, which the demo would replace and" \
        "then delete. Run it in a prefix without them, or remove them first if nothing needs them:" \
        "wine reg delete $(quoted "$settings") /f"
    removal="wine reg delete $(quoted "$earlier") /f"
    earlier_dll=$(stored "$settings" /v "$registered_mark")
    if [[ -n $earlier_dll && -n $registered && $(real "$registered") == "$(real "$earlier_dll")" ]]; then
        removal+=" && wine regsvr32 /u /s $(quoted "$earlier_dll")"
    fi
    fail "the Wine prefix $prefix holds settings in $settings that a demo which was killed left there, or that" \
        "another demo which is running there now uses, and maybe settings imported over them since: the demo deletes" \
        "only what it has made itself. If no other demo is running and nothing in $earlier needs keeping, remove" \
        "what that demo made, then run the demo again: $removal"
fi
ours=$(wine winepath -w "$dll" | tr -d '\r')
if [[ -n $registered && $(real "$registered") != "$(realpath -m -- "$dll")" ]]; then
    fail "the Wine prefix $prefix has another copy of the DLL registered, $registered, which the demo would replace." \
        "Run it in a prefix without one, or register this copy there first: wine regsvr32 /s $(quoted "$ours")"
fi

made=$settings
for key in "${parents[@]}"; do
    exists "$key" || made=$key
done
wine reg add "$settings" /v "$made_mark" /d "$made" /f >/dev/null || fail "cannot make $settings"
# A registration of this copy stays as it is, under whichever path leads to it.
if [[ -z $registered ]]; then
    echo "Registering the DLL"
    unregister=yes
    wine reg add "$settings" /v "$registered_mark" /d "$ours" /f >/dev/null || fail "cannot mark $settings"
    wine regsvr32 /s "$dll" || fail "regsvr32 refused the DLL"
fi
echo "Importing the default settings"
wine reg import "$(dirname "$0")/default-settings.reg" || fail "cannot import the default settings"
# Set by the demo's test alone, for a demo killed at a known point: after the import, and before it starts a program.
[[ -z ${CORVANE_DEMO_TEST_KILL_AFTER_IMPORT:-} ]] || kill -KILL $$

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

#!/usr/bin/env bash
# The core's seam, checked apart from the build's own layer targets: a file under the core's
# folders includes only C++ standard library headers and the core's own headers, and never a
# header of a layer above its own (console < game/world < game/commands < game/endgame,
# game/presentation < game/loop < session; assembly/, the composition root and its driver,
# is on the game and the console and nothing in the core includes it). Under front_ends/, a front end never includes
# another; the folders the front ends share (system/, media/) never include a front end;
# nothing but a program includes programs/; and no file of src/ includes by a path with ".."
# in it, which would climb out of its folder past all of these.
# Usage: seam_check.sh SRC_DIR    Prints every offending include; fails if there is one.
set -uo pipefail
src=${1:?usage: seam_check.sh SRC_DIR}

declare -A level=([console]=0 [game/world]=1 [game/commands]=2 [game/endgame]=3 [game/presentation]=3
                  [game/loop]=4 [session]=5 [assembly]=6)
# layer_of PATH: the core folder PATH lies in, or nothing.
layer_of() {
    local path=$1
    [[ "$path" == game/* ]] && path=${path#game/} && path="game/${path%%/*}" || path=${path%%/*}
    [[ -n "${level[$path]+set}" ]] && echo "$path"
}

# The C++20 standard library's headers (the C++ names of the C headers included).
standard=" algorithm any array atomic barrier bit bitset cassert cctype cerrno cfenv cfloat
charconv chrono cinttypes climits clocale cmath codecvt compare complex concepts
condition_variable coroutine csetjmp csignal cstdarg cstddef cstdint cstdio cstdlib cstring
ctime cuchar cwchar cwctype deque exception execution filesystem format forward_list fstream
functional future initializer_list iomanip ios iosfwd iostream istream iterator latch limits
list locale map memory memory_resource mutex new numbers numeric optional ostream queue random
ranges ratio regex scoped_allocator semaphore set shared_mutex source_location span sstream
stack stdexcept stop_token streambuf string string_view syncstream system_error thread tuple
type_traits typeindex typeinfo unordered_map unordered_set utility valarray variant vector
version "
standard=" ${standard//$'\n'/ } "

failures=0
fail() {
    echo "$1: $2" >&2
    failures=$((failures + 1))
}

for dir in "${!level[@]}"; do
    [[ -d "$src/$dir" ]] || continue
    while IFS= read -r -d '' file; do
        rel=${file#"$src/"}
        lineno=0
        while IFS= read -r line || [[ -n "$line" ]]; do
            lineno=$((lineno + 1))
            [[ "$line" =~ ^[[:space:]]*#[[:space:]]*include(.*)$ ]] || continue
            what=${BASH_REMATCH[1]}
            where="$rel:$lineno"
            if [[ "$what" =~ ^[[:space:]]*\<([^>]+)\> ]]; then
                header=${BASH_REMATCH[1]}
                [[ "$standard" == *" $header "* ]] ||
                    fail "$where" "<$header> is not a C++ standard library header"
            elif [[ "$what" =~ ^[[:space:]]*\"([^\"]+)\" ]]; then
                header=${BASH_REMATCH[1]}
                top=$(layer_of "$header")
                if [[ "$header" != */* || -z "$top" || ! -f "$src/$header" ||
                      "$header" == *..* ]]; then
                    fail "$where" "\"$header\" is not a header of the core"
                elif ((level[$top] > level[$dir])); then
                    fail "$where" "\"$header\" is above $dir/ (an include must not run upwards)"
                fi
            else
                fail "$where" "an include the check cannot read:$what"
            fi
        done <"$file"
    done < <(find "$src/$dir" -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.hpp' -o -name '*.cc' -o -name '*.inc' \) -print0)
done

# The front ends, each apart: "front_ends/<one>/..." is for <one>'s own files and the programs;
# "programs/<one>/..." for <one>'s own files and the program's entry.
frontEnds=" terminal plain window web audio "
while IFS= read -r -d '' file; do
    rel=${file#"$src/"}
    lineno=0
    while IFS= read -r line || [[ -n "$line" ]]; do
        lineno=$((lineno + 1))
        if [[ "$line" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"\<]([^\">]*\.\.[^\">]*) ]]; then
            fail "$rel:$lineno" "\"${BASH_REMATCH[1]}\" climbs out of its folder: include a header by its path from src/"
            continue
        fi
        [[ "$line" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"(front_ends|programs)/([^/\"]+)/ ]] || continue
        kind=${BASH_REMATCH[1]}
        other=${BASH_REMATCH[2]}
        [[ "$rel" == "$kind/$other/"* ]] && continue
        # The program's entry, programs/main.cpp, chooses among them all.
        [[ "$rel" == programs/* && "$rel" != programs/*/* ]] && continue
        if [[ "$kind" == front_ends && "$rel" == programs/* ]]; then
            continue
        elif [[ "$rel" == front_ends/* ]]; then
            own=${rel#front_ends/}
            fail "$rel:$lineno" "the ${own%%/*} front end includes $kind/$other/"
        elif [[ "$rel" == programs/* ]]; then
            own=${rel#programs/}
            fail "$rel:$lineno" "the ${own%%/*} program includes the $other program"
        else
            fail "$rel:$lineno" "shared code (${rel%%/*}/) includes $kind/$other/"
        fi
    done <"$file"
done < <(find "$src" -type f \( -name '*.h' -o -name '*.cpp' \) -print0)

if ((failures > 0)); then
    echo "seam check: $failures include(s) reach past the core" >&2
    exit 1
fi
echo "seam check: the core includes only the standard library and itself"

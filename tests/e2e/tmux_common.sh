# Shared by the tmux end-to-end scripts; source it after defining `t` (tmux on the script's
# own server) and `fail`. The game runs in the session named "game".

screen() { t capture-pane -p -t game; }

# Waits (up to $2 tenths of a second, default 100) until the pane shows a line matching $1.
wait_for() {
    local pattern=$1 tenths=${2:-100}
    for _ in $(seq 1 "$tenths"); do
        screen | grep -qE -- "$pattern" && return 0
        sleep 0.1
    done
    fail "timed out waiting for /$pattern/"
    screen | sed 's/^/    | /'
    return 1
}

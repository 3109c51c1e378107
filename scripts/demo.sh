#!/usr/bin/env bash
# The program's main job, in a browser: the fake cloud with its demo data and the panel page
# served by orvik-panel-dev against it. Ctrl-C stops both.
set -euo pipefail
build="${1:-build/demo}"
home="$(realpath -m "$build/demo-home")"
mkdir -p "$home"

cloud_out=$(mktemp)
panel_out=$(mktemp)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -f "$cloud_out" "$panel_out"
}
trap cleanup EXIT
trap 'exit 0' INT TERM

# Waits until the file has $2 lines (the program printed what it promised).
await_lines() {
  for _ in $(seq 100); do
    [ "$(wc -l < "$1")" -ge "$2" ] && return 0
    sleep 0.1
  done
  echo "demo: $3 did not start" >&2
  exit 1
}

# SLOW (KiB per second) sends the orvik build slowly: time to watch its progress and cancel it.
"$build/tests/fake-cloud" ${SLOW:+--slow-download "$SLOW"} > "$cloud_out" &
pids+=($!)
await_lines "$cloud_out" 3 fake-cloud
url=$(sed -n 's/^url: //p' "$cloud_out")
ca=$(sed -n 's/^ca: //p' "$cloud_out")
key=$(sed -n 's/^key: //p' "$cloud_out")

# The page is told the fake cloud is the built-in server: its login form is ready as it stands.
SSL_CERT_FILE="$ca" "$build/tools/panel-dev/orvik-panel-dev" --home "$home" --target darwin/arm64 \
  --default-server "$url" > "$panel_out" &
pids+=($!)
await_lines "$panel_out" 1 orvik-panel-dev
panel=$(sed -n 's/^panel: //p' "$panel_out")

cat <<MSG

  Orvik desktop demo

  Open the panel in a browser:   $panel

  Sign in (the cloud, under "云端地址", is already the demo's):
    账号密码:  demo  /  demo-password
    apikey:    $key

  Then "安装并初始化" installs a demo orvik into $home/.local/bin and runs its join.
  All of this stays in $home; remove that folder to start afresh.

  The cloud:  $url
  Its CA:     $ca
  (the program itself can sign in there too: the README says how, under "What a newcomer meets")

  Ctrl-C stops the demo.

MSG
wait

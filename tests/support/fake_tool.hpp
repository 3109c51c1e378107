#pragma once
// A stand-in for the `orvik` tool. It writes what it was given into $FAKE_ORVIK_RECORD
// (args: one per line, cwd, env, stdin), prints "joined", and on request:
//   FAKE_ORVIK_ECHO_KEY=1  echoes standard input back on standard error, twice; =json: once
//                          JSON-escaped (/ as \/) and once percent-encoded, in a JSON line
//   FAKE_ORVIK_BIG=N       prints N more bytes without reading standard input first
//   FAKE_ORVIK_EXIT=N      exits with status N
//   FAKE_ORVIK_FDS=1       lists the descriptors open in it into $FAKE_ORVIK_RECORD/fds, one of
//                          them the listing's own
//   FAKE_ORVIK_HELPER=1    leaves a helper behind (sleep 60) that holds its output open; the
//                          helper's pid goes to $FAKE_ORVIK_RECORD/helper
//   FAKE_ORVIK_HANG=1      after reading its input, waits until it is ended; its pid goes to
//                          $FAKE_ORVIK_RECORD/pid, and to the FIFO $FAKE_ORVIK_RECORD/ready if
//                          there is one, once it waits; =stubborn: and it ignores SIGTERM
#include <string>

namespace orvik::test {

inline std::string FakeToolScript() {
  return R"SH(#!/bin/sh
rec="${FAKE_ORVIK_RECORD:-/dev/null}"
if [ -n "$FAKE_ORVIK_BIG" ]; then head -c "$FAKE_ORVIK_BIG" /dev/zero | tr '\0' 'x'; fi
[ -d "$rec" ] && printf '%s\n' "$@" > "$rec/args" && pwd -P > "$rec/cwd" && env > "$rec/env"
[ -d "$rec" ] && [ -n "$FAKE_ORVIK_FDS" ] && ls /dev/fd/ > "$rec/fds"
if [ -d "$rec" ]; then cat > "$rec/stdin"; input=$(cat "$rec/stdin"); else input=$(cat); fi
echo "1 out"
echo "2 err" >&2
echo "joined"
if [ "$FAKE_ORVIK_ECHO_KEY" = json ]; then
  escaped=$(printf '%s' "$input" | sed 's,/,\\/,g')
  encoded=$(printf '%s' "$input" | od -An -tx1 -v | tr -d ' \n' | sed 's/../%&/g')
  printf '{"error":"bad key %s","retry":"https://cloud/?key=%s"}\n' "$escaped" "$encoded"
elif [ -n "$FAKE_ORVIK_ECHO_KEY" ]; then echo "bad key: $input (again: $input)" >&2; fi
if [ -n "$FAKE_ORVIK_HELPER" ]; then sleep 60 & [ -d "$rec" ] && echo $! > "$rec/helper"; fi
if [ -n "$FAKE_ORVIK_HANG" ]; then
  [ "$FAKE_ORVIK_HANG" = stubborn ] && trap '' TERM
  [ -d "$rec" ] && echo $$ > "$rec/pid"
  [ -p "$rec/ready" ] && echo $$ > "$rec/ready"
  while :; do sleep 1; done
fi
exit "${FAKE_ORVIK_EXIT:-0}"
)SH";
}

}  // namespace orvik::test

#!/usr/bin/env bash
# The self-check in one command: starts the test cloud (fake-cloud --self-check), runs the program's
# self-check against it with a home folder of its own, and stops the cloud again. Prints the report
# (one line per fact, then "N passed, M failed") and exits as the self-check did.
#   scripts/self-check.sh [--keychain] [BUILD_DIR [OPTION...]]
# BUILD_DIR: build/default; the options go to the self-check (--screenshot FILE).
# --keychain, for a Mac CI host (it runs sudo): the cloud's CA is trusted in the System keychain for
# the run instead of given as SSL_CERT_FILE, so that the program's TLS trusts what the Keychain does;
# the CA goes from the keychain again at the end. Not for a Mac anyone works on: while the run lasts
# the system trusts a CA whose key lies in a temporary folder.
# Written for the bash macOS ships (3.2) as well as Debian's.
set -euo pipefail
keychain=false
if [ "${1:-}" = --keychain ]; then
  keychain=true
  shift
fi
build="${1:-build/default}"
[ $# -gt 0 ] && shift
checker="$build/orvik-self-check"
# On a Mac the self-check runs from its app bundle, as Orvik.app does.
[ "$(uname)" = Darwin ] && checker="$build/OrvikSelfCheck.app/Contents/MacOS/orvik-self-check"
for needed in "$checker" "$build/tests/fake-cloud"; do
  [ -x "$needed" ] || { echo "self-check: $needed is not built (make self-check builds it)" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/orvik-self-check.XXXXXX")
cloud=""
trusted=""
finish() {
  if [ -n "$trusted" ]; then
    sudo -n security remove-trusted-cert -d "$work/ca.pem" || true
    sudo -n security delete-certificate -Z "$trusted" /Library/Keychains/System.keychain >/dev/null || true
  fi
  if [ -n "$cloud" ]; then
    kill "$cloud" 2>/dev/null || true
    wait "$cloud" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap finish EXIT

"$build/tests/fake-cloud" --self-check >"$work/cloud.txt" &
cloud=$!
for _ in $(seq 1 300); do
  grep -q '^key: ' "$work/cloud.txt" && break
  kill -0 "$cloud" 2>/dev/null || break
  sleep 0.1
done
url=$(sed -n 's/^url: //p' "$work/cloud.txt")
ca=$(sed -n 's/^ca: //p' "$work/cloud.txt")
key=$(sed -n 's/^key: //p' "$work/cloud.txt")
if [ -z "$key" ]; then
  echo "self-check: the test cloud did not start:" >&2
  cat "$work/cloud.txt" >&2
  exit 1
fi

trust=(--ca "$ca")
if $keychain; then
  cp "$ca" "$work/ca.pem"
  trusted=$(openssl x509 -noout -fingerprint -sha1 -in "$work/ca.pem" | sed 's/.*=//; s/://g')
  # sudo -n: a host that would ask for a password refuses at once instead of waiting for one. A host
  # whose keychain refuses still runs every other fact, the CA then given as before.
  if sudo -n security add-trusted-cert -d -r trustRoot -k /Library/Keychains/System.keychain "$work/ca.pem"; then
    trust=()
  else
    echo "self-check: the System keychain did not take the test cloud's CA; it is trusted through SSL_CERT_FILE instead" >&2
  fi
fi
set +e
"$checker" --cloud "$url" --key "$key" ${trust[@]+"${trust[@]}"} "$@"
status=$?
set -e
exit "$status"

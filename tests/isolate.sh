#!/usr/bin/env bash
# Runs one test with its own empty HOME and XDG directories, on the offscreen platform,
# so that no test ever sees the user's real data. The directory is removed afterwards.
set -u
root=$(mktemp -d "${TMPDIR:-/tmp}/velto-test.XXXXXX") || exit 1
# Services a test's session started on demand (the speech service) end with it.
trap 'pkill -KILL -f -- "$root/" 2>/dev/null; rm -rf "$root"' EXIT
mkdir -p "$root/home" "$root/data" "$root/cache" "$root/config" "$root/runtime" "$root/tmp"
chmod 700 "$root/runtime"
export HOME="$root/home" XDG_DATA_HOME="$root/data" XDG_CACHE_HOME="$root/cache" \
       XDG_CONFIG_HOME="$root/config" XDG_RUNTIME_DIR="$root/runtime" TMPDIR="$root/tmp" \
       QT_QPA_PLATFORM=offscreen QT_QPA_OFFSCREEN_NO_GLX=1 LANG=C.UTF-8 LC_ALL=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
# The providers' variables of the developer's shell must not reach a test.
for v in $(env | sed -n 's/^\(VELTO_[A-Z_]*\|OPENAI_API_KEY\)=.*/\1/p'); do unset "$v"; done
# Nor the machine's proxy settings: requests in tests go to 127.0.0.1 only.
unset http_proxy https_proxy all_proxy no_proxy HTTP_PROXY HTTPS_PROXY ALL_PROXY NO_PROXY ftp_proxy FTP_PROXY
"$@"

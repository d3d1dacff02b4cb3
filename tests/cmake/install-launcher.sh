#!/usr/bin/env bash
# Installs the build into temporary prefixes, as the README says, and starts
# the application through the launcher entry's Exec line, as a desktop's
# launcher does:
#  - a prefix given only at install time, holding a space;
#  - a staged install (DESTDIR) moved into place afterwards: the entry names
#    the prefix, never the staging folder.
# The application runs offscreen with a home of its own; it has started when
# its process runs the installed executable and has written its settings.
#
#   install-launcher.sh <cmake> <build dir>
set -euo pipefail
cmake_command="$1"
build="$2"
work="$(mktemp -d)"
pid=""
cleanup() {
  if [ -n "$pid" ]; then kill -KILL "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "install-launcher: $*" >&2; exit 1; }

# The arguments of an Exec line (desktop entry specification): the string
# escapes of a value first, then words split at blanks, double-quoted words
# with \" \` \$ \\ escaped; %% is a percent sign, other field codes go.
exec_arguments() {
  local value="$1" text="" i c
  for ((i = 0; i < ${#value}; i++)); do
    c="${value:i:1}"
    if [ "$c" = '\' ]; then
      i=$((i + 1))
      case "${value:i:1}" in
        s) text+=' ' ;; n) text+=$'\n' ;; t) text+=$'\t' ;; r) text+=$'\r' ;; '\') text+='\' ;;
        *) fail "bad escape in Exec: $value" ;;
      esac
    else
      text+="$c"
    fi
  done
  arguments=()
  local word="" quoted=0 started=0
  for ((i = 0; i < ${#text}; i++)); do
    c="${text:i:1}"
    if [ $quoted = 1 ]; then
      if [ "$c" = '"' ]; then
        quoted=0
      elif [ "$c" = '\' ]; then
        i=$((i + 1)); word+="${text:i:1}"
      else
        word+="$c"
      fi
    elif [ "$c" = '"' ]; then
      quoted=1; started=1
    elif [ "$c" = ' ' ] || [ "$c" = $'\t' ]; then
      if [ $started = 1 ]; then arguments+=("$word"); fi
      word=""; started=0
    else
      case "$c" in
        [\'\\\>\<~\|\&\;\$\*\?\#\(\)\`]) fail "unquoted reserved character in Exec: $text" ;;
      esac
      word+="$c"; started=1
    fi
  done
  [ $quoted = 0 ] || fail "unterminated quote in Exec: $text"
  if [ $started = 1 ]; then arguments+=("$word"); fi
  local kept=() a
  for a in "${arguments[@]}"; do
    case "$a" in %[fFuUick]) continue ;; esac
    kept+=("${a//%%/%}")
  done
  arguments=("${kept[@]}")
}

# Starts the entry's Exec line and waits until the application runs the
# expected executable and has written its settings; then ends it.
start_entry() {
  local entry="$1" expected="$2" home="$3"
  [ -f "$entry" ] || fail "no launcher entry at $entry"
  local line
  line="$(sed -n 's/^Exec=//p' "$entry")"
  [ -n "$line" ] || fail "no Exec line in $entry"
  exec_arguments "$line"
  [ "${arguments[0]}" = "$expected" ] || fail "Exec names '${arguments[0]}', not '$expected'"
  mkdir -p "$home" "$home/tmp"
  # Its temporary files too stay in the work folder, which goes at the end.
  HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
    XDG_STATE_HOME="$home/.local/state" XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/run" \
    TMPDIR="$home/tmp" QT_QPA_PLATFORM=offscreen "${arguments[@]}" >"$work/app.log" 2>&1 &
  pid=$!
  local settings="$home/.config/Quorvane/Quorvane.conf" tries=0
  until [ -s "$settings" ]; do
    kill -0 "$pid" 2>/dev/null || { cat "$work/app.log" >&2; fail "the application ended before it started"; }
    tries=$((tries + 1))
    [ $tries -lt 1200 ] || fail "the application wrote no settings"
    sleep 0.1
  done
  [ "$(readlink "/proc/$pid/exe")" = "$expected" ] || fail "the process runs $(readlink "/proc/$pid/exe")"
  kill -KILL "$pid"
  wait "$pid" 2>/dev/null || true
  pid=""
}

# A prefix given only at install time (the build was configured without it).
prefix="$work/my apps"
"$cmake_command" --install "$build" --prefix "$prefix" >/dev/null
start_entry "$prefix/share/applications/quorvane-app.desktop" "$prefix/bin/quorvane-app" "$work/home1"
[ -x "$prefix/libexec/quorvane" ] || fail "no quorvane tool in $prefix/libexec"

# A staged install, moved to its prefix afterwards.
final="$work/final"
DESTDIR="$work/stage" "$cmake_command" --install "$build" --prefix "$final" >/dev/null
[ ! -e "$final" ] || fail "a staged install wrote into its prefix"
mv "$work/stage$final" "$final"
start_entry "$final/share/applications/quorvane-app.desktop" "$final/bin/quorvane-app" "$work/home2"
echo "install-launcher: both entries started $(basename "$prefix")/bin/quorvane-app and final/bin/quorvane-app"

#!/bin/sh
# Two sessions keep each other's user settings: session B starts, session A
# keeps a format and ends, then B keeps a line spacing. The file holds both.
# Usage: concurrent_sessions.sh KQHOST
set -eu
host=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share"

mkfifo "$home/b.in"
"$host" < "$home/b.in" > "$home/b.out" &
b=$!
exec 3> "$home/b.in"
printf 'format show\n' >&3
# B has read the file once it answers.
for _ in $(seq 100); do [ -s "$home/b.out" ] && break; sleep 0.1; done

printf 'format user long\n' | "$host"

printf 'format user compact\nformat show\n' >&3
exec 3>&-
wait "$b"

expected_b='format: short, loose
format: short, compact'
[ "$(cat "$home/b.out")" = "$expected_b" ] || { printf 'session B:\n%s\n' "$(cat "$home/b.out")" >&2; exit 1; }

file="$XDG_CONFIG_HOME/orvane/V3107k/user_settings.txt"
expected_file='# User settings, kept by the settings store. One value a line:
# node.path/Key = bool|int|text|ints|texts VALUE
orvane.commandwindow/DisplayLineSpacing = text "compact"
orvane.commandwindow/NumericFormat = text "long"'
[ "$(cat "$file")" = "$expected_file" ] || { printf 'file:\n%s\n' "$(cat "$file")" >&2; exit 1; }
[ "$(ls "$(dirname "$file")")" = user_settings.txt ] || { ls -a "$(dirname "$file")" >&2; exit 1; }

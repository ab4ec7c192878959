#!/bin/sh
# A numeric format chosen at the user level survives a restart of the host:
# the first session stores it, the second starts with it.
# Usage: user_format_restart.sh KQHOST
set -eu
host=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share"

first=$(printf 'format show\nformat user longG\nformat user compact\nformat short\nformat show\n' | "$host")
expected_first='format: short, loose
format: short, compact'
[ "$first" = "$expected_first" ] || { printf 'first session:\n%s\n' "$first" >&2; exit 1; }

second=$(printf 'format show\n' | "$host")
[ "$second" = 'format: longG, compact' ] || { printf 'second session:\n%s\n' "$second" >&2; exit 1; }

file="$XDG_CONFIG_HOME/orvane/V3107k/user_settings.txt"
expected_file='# User settings, kept by the settings store. One value a line:
# node.path/Key = bool|int|text|ints|texts VALUE
orvane.commandwindow/DisplayLineSpacing = text "compact"
orvane.commandwindow/NumericFormat = text "longG"'
[ "$(cat "$file")" = "$expected_file" ] || { printf 'file:\n%s\n' "$(cat "$file")" >&2; exit 1; }

#!/bin/bash
# Runs the Win32 widget set's tests under Wine on a virtual X screen, in a Wine prefix of
# their own: native controls need a display to be laid out and drawn.
# Usage: run.sh WIN32_TEST_EXE WINE_PREFIX [gtest arguments]
set -u
. "$(dirname "${BASH_SOURCE[0]}")/../smoke/lib.sh"
. "$(dirname "${BASH_SOURCE[0]}")/../smoke/wine_lib.sh"
wine_smoke_start "$@"
wine_prefix "$2"
wine "$1" "${@:3}"

#!/usr/bin/env bash
# Validates the installed desktop files with the desktop's own tools; skips
# (status 77) when none of them is installed.
# Usage: validate.sh DATA_DIR [MAN_PAGE [COMPLETION]]
set -u
data=$1
man_page=${2:-}
completion=${3:-}
ran=0
failed=0
check() {
    ran=1
    if ! out=$("$@" 2>&1); then
        echo "FAILED: $*"
        echo "$out"
        failed=1
    fi
}
if command -v desktop-file-validate >/dev/null; then
    check desktop-file-validate "$data/org.quillora.Quillora.desktop"
fi
if command -v appstreamcli >/dev/null; then
    check appstreamcli validate --no-net "$data/org.quillora.Quillora.metainfo.xml"
fi
if [ -n "$man_page" ] && command -v man >/dev/null; then
    # groff reports its warnings on standard error; any of them is a fault.
    ran=1
    warnings=$(MANWIDTH=80 man --warnings -l "$man_page" 2>&1 >/dev/null)
    if [ -n "$warnings" ]; then
        echo "FAILED: man -l $man_page"
        echo "$warnings"
        failed=1
    fi
fi
if [ -n "$completion" ] && ! bash -n "$completion"; then
    failed=1
fi
[ $failed -ne 0 ] && exit 1
[ $ran -eq 0 ] && exit 77
exit 0

#!/usr/bin/env bash
# Runs the README's recipe for spreading a batch over machines with GNU
# parallel (--sshlogin, --trc) through two stand-in hosts: an --ssh wrapper
# runs each "remote" command in the host's own folder on this machine, so the
# pictures really travel to the host and back. Checks the transfer, the output
# names and the clean-up. Skips (status 77) without parallel or rsync.
# Usage: parallel-recipe.sh QUILLORA_CLI
set -euo pipefail
cli=$(realpath "$1")
for tool in parallel rsync python3; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIPPED: GNU parallel's remote recipe needs $tool (tools/install-deps.sh installs it)"
        exit 77
    fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/hosts/host1" "$work/hosts/host2" "$work/here/photos"
# The hosts' quillora-cli notes where it ran and on what.
cat >"$work/bin/quillora-cli" <<CLI
#!/usr/bin/env bash
echo "\$(basename "\$PWD"): \$*" >>"$work/ran"
exec "$cli" "\$@"
CLI
chmod +x "$work/bin/quillora-cli"

# ssh as parallel and rsync call it: [options] HOST COMMAND...
cat >"$work/bin/stand-in-ssh" <<'SSH'
#!/usr/bin/env bash
while [[ $# -gt 0 && $1 == -* ]]; do
    case $1 in -l | -p | -o | -S | -i | -F) shift ;; esac
    shift
done
host=$1
shift
[[ ${1:-} == -- ]] && shift
root=$(dirname "$(dirname "$(realpath "$0")")")
echo "$host: $*" >>"$root/log"
cd "$root/hosts/$host"
# A login on a real host sets SHELL, and parallel's remote worker runs jobs
# through it; CI may start us without one.
HOME="$root/hosts/$host" PATH="$root/bin:$PATH" SHELL=/bin/bash exec bash -c "$*"
SSH
chmod +x "$work/bin/stand-in-ssh"

# Four small TIFF photos, 4 x 3 pixels, uncompressed RGB.
python3 - "$work/here/photos" <<'PY'
import struct, sys
for n, name in enumerate(["beach", "dunes", "harbour", "cliffs"]):
    pixels = bytes((x * 60 + n * 10, y * 80, 200) [c] for y in range(3) for x in range(4) for c in range(3))
    entries = [(256, 3, 1, 4), (257, 3, 1, 3), (258, 3, 3, 8 + 2 + 9 * 12 + 4),
               (259, 3, 1, 1), (262, 3, 1, 2), (273, 4, 1, 8 + 2 + 9 * 12 + 4 + 6),
               (277, 3, 1, 3), (278, 3, 1, 3), (279, 4, 1, len(pixels))]
    ifd = struct.pack("<H", len(entries))
    for tag, kind, count, value in entries:
        ifd += struct.pack("<HHII", tag, kind, count, value)
    data = b"II*\0" + struct.pack("<I", 8) + ifd + struct.pack("<I", 0)
    data += struct.pack("<HHH", 8, 8, 8) + pixels
    open(f"{sys.argv[1]}/{name}.tif", "wb").write(data)
PY

cd "$work/here"
export HOME="$work" PARALLEL_HOME="$work/.parallel"
mkdir -p "$PARALLEL_HOME" && touch "$PARALLEL_HOME/will-cite"
# The recipe, with the stand-in hosts.
parallel --ssh "$work/bin/stand-in-ssh" --sshlogin 8/host1,8/host2 --trc 'out/{/.}.jpg' \
    quillora-cli -j 1 -q {} --width 1600 -o 'out/{/.}.jpg' ::: photos/*.tif

failed=0
fail() {
    echo "FAILED: $*"
    failed=1
}
for name in beach dunes harbour cliffs; do
    # Back under the name the pattern gives, with the picture the host made.
    info=$("$cli" "out/$name.jpg" --info 2>&1) || true
    [ "$info" = "1600x1200 bpp=24 transparent=0" ] || fail "out/$name.jpg: $info"
    # It ran in a host's folder, on the copy sent there.
    grep -Eq "^host[12]: -j 1 -q photos/$name.tif " "$work/ran" || fail "$name.tif ran on no host"
done
# Both hosts worked, and each one's folder holds nothing after the clean-up.
for host in host1 host2; do
    grep -q "^$host: " "$work/ran" || fail "$host ran nothing"
    left=$(find "$work/hosts/$host" -type f ! -path '*/.parallel/*')
    [ -z "$left" ] || fail "$host keeps: $left"
done
# The originals stay where they were.
[ "$(ls photos | wc -l)" -eq 4 ] || fail "the photos changed: $(ls photos)"
[ $failed -eq 0 ] || { cat "$work/ran" "$work/log"; exit 1; }
echo "4 photos went to 2 hosts and came back as out/*.jpg"

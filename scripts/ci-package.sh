#!/usr/bin/env bash
# Builds the program as the package ships it (Debian's hardening flags,
# cmake/DebianHardening.cmake), checks cmake --install, checks the man page
# renders without groff warnings, builds the .deb and holds it to lintian,
# installs it, checks the installed program's hardening and runs it from PATH
# on the sample, and removes the package again; and the Windows ZIP where
# MinGW is there.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh g++ cmake make dpkg-dev groff-base man-db unzip lintian devscripts
build=build-package
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

cmake -C cmake/DebianHardening.cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j"${BUILD_JOBS:-2}"

# Every object of the program must carry the control-flow protection marks
# (IBT and SHSTK) that -fcf-protection gives. The linked program cannot show
# them on Debian 12: its C library's start-up files (Scrt1.o, crti.o, crtn.o)
# carry none, and the linker keeps a mark only when every input has it.
unmarked=$(find "$build/CMakeFiles" -path '*.dir/*' -name '*.o' | while read -r object; do
  readelf -n "$object" | grep -q 'x86 feature: IBT, SHSTK' || echo "$object"
done)
[ -z "$unmarked" ] || { echo "package: objects built without -fcf-protection:" >&2; echo "$unmarked" >&2; exit 1; }

cmake --install "$build" --prefix "$stage/usr"
for file in bin/cofactor-count share/man/man1/cofactor-count.1.gz \
            share/doc/cofactor-count/copyright share/doc/cofactor-count/changelog.gz \
            share/bash-completion/completions/cofactor-count; do
  [ -f "$stage/usr/$file" ] || { echo "package: cmake --install did not put $file" >&2; exit 1; }
done
zcat "$stage/usr/share/man/man1/cofactor-count.1.gz" | cmp -s - man/cofactor-count.1 \
  || { echo "package: the installed man page is not man/cofactor-count.1" >&2; exit 1; }

warnings=$(groff -man -Tutf8 -ww -z man/cofactor-count.1 2>&1)
[ -z "$warnings" ] || { echo "package: the man page has groff warnings:" >&2; echo "$warnings" >&2; exit 1; }

(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/cofactor-count_*.deb)
echo "package: $deb"
dpkg-deb --info "$deb" | grep -E '^ (Package|Version|Depends|Maintainer):'

# Errors and warnings fail; informational tags are shown.
lintian --info --display-info --fail-on error,warning "$deb"
echo "package: lintian reports no error or warning"

dpkg -i "$deb" >/dev/null
# From PATH, not from the build tree.
output=$(cd / && cofactor-count < "$OLDPWD/examples/sample.txt" | od -c)
# --nocfprotection: on Debian 12 no program can show it (see above); the
# objects were checked instead.
hardening_status=0
hardening=$(hardening-check --nocfprotection /usr/bin/cofactor-count) || hardening_status=$?
dpkg -r cofactor-count >/dev/null
echo "$hardening"
[ "$hardening_status" -eq 0 ] || { echo "package: hardening-check failed on the installed program" >&2; exit 1; }
expected=$(printf '1\n28\n' | od -c)
[ "$output" = "$expected" ] || { echo "package: installed cofactor-count wrote:" >&2; echo "$output" >&2; exit 1; }
! command -v cofactor-count >/dev/null || { echo "package: cofactor-count still on PATH after removal" >&2; exit 1; }
echo "package: installed, hardened, ran and removed"

# The Windows package, where the cross compiler is installed (scripts/cross-test.sh
# installs it): a ZIP holding the program, the manual as text (what --help names),
# the README, the licence and the changelog.
if command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
  cmake -S . -B build-package-windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
  cmake --build build-package-windows -j"${BUILD_JOBS:-2}" >/dev/null
  (cd build-package-windows && cpack >/dev/null)
  zip=$(ls build-package-windows/cofactor-count-*.zip)
  contents=$(unzip -Z1 "$zip" | sed 's|^[^/]*/||' | LC_ALL=C sort | tr '\n' ' ')
  [ "$contents" = "CHANGELOG.md LICENSE README.md cofactor-count.exe cofactor-count.txt " ] \
    || { echo "package: $zip holds: $contents" >&2; exit 1; }
  echo "package: $zip"
fi

#!/usr/bin/env bash
# Builds the program as the package ships it (Debian's hardening flags,
# cmake/DebianHardening.cmake), checks cmake --install, checks the man page
# renders without groff warnings, builds the .deb and holds it to lintian,
# installs it, checks the installed program's hardening and runs it from PATH
# on the sample, and removes the package again; and the Windows ZIP where
# MinGW is there. The same for the library package (libcofactor-count-dev):
# a program and a loaded module of a user's (tests/library_consumer) are
# built with CMake and with pkg-config against the cmake --install copy and
# against the installed package, and run.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh g++ cmake make dpkg-dev groff-base man-db unzip lintian devscripts pkg-config
build=build-package
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

# Installed under /usr, the library in Debian's directory for the architecture.
cmake -C cmake/DebianHardening.cmake -S . -B "$build" -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_BUILD_TYPE=Release \
  -DBUILD_TESTING=OFF >/dev/null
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

libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:[A-Z]*=//p' "$build/CMakeCache.txt")
for file in "$libdir/libcofactor-count.a" include/cofactor-count/divisor_rule.h \
            include/cofactor-count/rule_kernels.h "$libdir/cmake/CofactorCount/CofactorCountConfig.cmake" \
            "$libdir/cmake/CofactorCount/CofactorCountConfigVersion.cmake" "$libdir/pkgconfig/cofactor-count.pc" \
            share/doc/libcofactor-count-dev/copyright share/doc/libcofactor-count-dev/changelog.gz; do
  [ -f "$stage/usr/$file" ] || { echo "package: cmake --install did not put $file" >&2; exit 1; }
done
# A shared object keeps the control-flow protection marks only when every
# object linked into it has them: the library's must keep theirs once installed.
members=$(ar t "$stage/usr/$libdir/libcofactor-count.a" | wc -l)
marked=$(readelf -n "$stage/usr/$libdir/libcofactor-count.a" | grep -c 'x86 feature: IBT, SHSTK' || true)
[ "$marked" -eq "$members" ] \
  || { echo "package: $marked of the installed library's $members objects carry IBT and SHSTK marks" >&2; exit 1; }
bash tests/library_consumer/check_installed_library.sh "$build/library-consumer-staged" "$stage/usr"

warnings=$(groff -man -Tutf8 -ww -z man/cofactor-count.1 2>&1)
[ -z "$warnings" ] || { echo "package: the man page has groff warnings:" >&2; echo "$warnings" >&2; exit 1; }

(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/cofactor-count_*.deb)
dev_deb=$(ls "$build"/libcofactor-count-dev_*.deb)
for package in "$deb" "$dev_deb"; do
  echo "package: $package"
  dpkg-deb --info "$package" | grep -E '^ (Package|Source|Version|Depends|Maintainer):'
done
dev_contents=$(dpkg-deb --contents "$dev_deb")
! grep -q 'bin/\|share/man/' <<<"$dev_contents" \
  || { echo "package: $dev_deb holds the program's files:" >&2; echo "$dev_contents" >&2; exit 1; }

# Errors and warnings fail; informational tags are shown.
lintian --info --display-info --fail-on error,warning "$deb" "$dev_deb"
echo "package: lintian reports no error or warning"

dpkg -i "$deb" "$dev_deb" >/dev/null
# The library from the system's own directories: nothing of the build's.
library_status=0
bash tests/library_consumer/check_installed_library.sh "$build/library-consumer-installed" || library_status=$?
# From PATH, not from the build tree.
output=$(cd / && cofactor-count < "$OLDPWD/examples/sample.txt" | od -c)
# --nocfprotection: on Debian 12 no program can show it (see above); the
# objects were checked instead.
hardening_status=0
hardening=$(hardening-check --nocfprotection /usr/bin/cofactor-count) || hardening_status=$?
dpkg -r cofactor-count libcofactor-count-dev >/dev/null
echo "$hardening"
[ "$library_status" -eq 0 ] || { echo "package: the installed library failed its consumer's checks" >&2; exit 1; }
[ "$hardening_status" -eq 0 ] || { echo "package: hardening-check failed on the installed program" >&2; exit 1; }
expected=$(printf '1\n28\n' | od -c)
[ "$output" = "$expected" ] || { echo "package: installed cofactor-count wrote:" >&2; echo "$output" >&2; exit 1; }
! command -v cofactor-count >/dev/null || { echo "package: cofactor-count still on PATH after removal" >&2; exit 1; }
! pkg-config --exists cofactor-count || { echo "package: cofactor-count.pc still there after removal" >&2; exit 1; }
echo "package: installed, hardened, ran and removed; the library built into a user's program and module, and removed"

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

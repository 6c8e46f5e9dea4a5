#!/usr/bin/env bash
# Installs with cmake --install, checks the man page renders without groff
# warnings, builds the .deb, installs it, runs the program from PATH on the
# sample, and removes the package again; and the Windows ZIP where MinGW is there.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh g++ cmake make dpkg-dev groff-base man-db unzip
build=build-package
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j"${BUILD_JOBS:-2}"

cmake --install "$build" --prefix "$stage/usr"
for file in bin/cofactor-count share/man/man1/cofactor-count.1; do
  [ -f "$stage/usr/$file" ] || { echo "package: cmake --install did not put $file" >&2; exit 1; }
done

warnings=$(groff -man -Tutf8 -ww -z man/cofactor-count.1 2>&1)
[ -z "$warnings" ] || { echo "package: the man page has groff warnings:" >&2; echo "$warnings" >&2; exit 1; }

(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/cofactor-count_*.deb)
echo "package: $deb"
dpkg-deb --info "$deb" | grep -E '^ (Package|Version|Depends):'

dpkg-deb --contents "$deb" | grep -q ' ./usr/share/man/man1/cofactor-count.1' \
  || { echo "package: the .deb has no man page" >&2; exit 1; }

dpkg -i "$deb" >/dev/null
# From PATH, not from the build tree.
output=$(cd / && cofactor-count < "$OLDPWD/examples/sample.txt" | od -c)
dpkg -r cofactor-count >/dev/null
expected=$(printf '1\n28\n' | od -c)
[ "$output" = "$expected" ] || { echo "package: installed cofactor-count wrote:" >&2; echo "$output" >&2; exit 1; }
! command -v cofactor-count >/dev/null || { echo "package: cofactor-count still on PATH after removal" >&2; exit 1; }
echo "package: installed, ran and removed"

# The Windows package, where the cross compiler is installed (scripts/cross-test.sh
# installs it): a ZIP holding the program and the README.
if command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
  cmake -S . -B build-package-windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
  cmake --build build-package-windows -j"${BUILD_JOBS:-2}" >/dev/null
  (cd build-package-windows && cpack >/dev/null)
  zip=$(ls build-package-windows/cofactor-count-*.zip)
  contents=$(unzip -Z1 "$zip" | sed 's|^[^/]*/||' | sort | tr '\n' ' ')
  [ "$contents" = "README.md cofactor-count.exe " ] || { echo "package: $zip holds: $contents" >&2; exit 1; }
  echo "package: $zip"
fi

#!/bin/sh
# SPDX-License-Identifier: MIT
# Checks what a release needs:
#   check_release.sh versions VERSION SOURCE-DIR [FILE...]
#     CHANGELOG.md's newest release is VERSION, and so is each FILE's: a
#     manual page (.1, its .TH line) or a Debian package (.deb, its Version
#     field and the newest entry of its changelog.gz).
#   check_release.sh licences SOURCE-DIR
#     LICENSE is the MIT licence of the pi-estimate authors, and every
#     source, script and CMake file starts with its SPDX line.
set -eu

failed=0
fail() { echo "FAIL: $*"; failed=1; }

mode=$1
case $mode in
  versions)
    version=$2 source=$3
    shift 3
    newest=$(sed -n 's/^## \[\([0-9][^]]*\)\] - .*/\1/p' "$source/CHANGELOG.md" | head -n 1)
    [ "$newest" = "$version" ] || fail "CHANGELOG.md's newest release is '$newest', the project's version $version"
    for file; do
      case $file in
        *.1)
          got=$(sed -n 's/^\.TH .*"pi-estimate \([^"]*\)".*/\1/p' "$file")
          [ "$got" = "$version" ] || fail "$file says version '$got', the project's version $version" ;;
        *.deb)
          got=$(dpkg-deb -f "$file" Version)
          [ "$got" = "$version" ] || fail "$file has version '$got', the project's version $version"
          package=$(dpkg-deb -f "$file" Package)
          scratch=$(mktemp -d)
          dpkg-deb -x "$file" "$scratch"
          got=$(zcat "$scratch/usr/share/doc/$package/changelog.gz" | sed -n '1s/^[^ ]* (\([^)]*\)).*/\1/p')
          rm -rf "$scratch"
          [ "$got" = "$version" ] || fail "$file's Debian changelog is at '$got', the project's version $version" ;;
        *) echo "check_release.sh: cannot read a version off $file" >&2; exit 2 ;;
      esac
    done
    ;;
  licences)
    source=$2
    grep -q '^MIT License$' "$source/LICENSE" || fail "LICENSE is not the MIT licence"
    grep -q '^Copyright (c) [0-9]* the pi-estimate authors$' "$source/LICENSE" ||
      fail "LICENSE does not name the pi-estimate authors"
    files=$(cd "$source" && find . -path ./.git -prune -o -path './build*' -prune -o -type f \
      \( -name '*.cc' -o -name '*.h' -o -name '*.sh' -o -name '*.py' -o -name '*.cmake' -o -name '*.1.in' \
         -o -name CMakeLists.txt -o -name '*.sbatch' -o -path ./.ci/run -o -path ./setup.sh \) -print)
    for file in $files; do
      head -n 2 "$source/$file" | grep -q 'SPDX-License-Identifier: MIT$' ||
        fail "$file does not start with an SPDX-License-Identifier: MIT line"
    done
    ;;
  *) echo "usage: $0 versions VERSION SOURCE-DIR [FILE...] | licences SOURCE-DIR" >&2; exit 2 ;;
esac
[ "$failed" -eq 0 ] && echo "ok: $mode"
exit "$failed"

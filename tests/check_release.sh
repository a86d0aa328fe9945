#!/bin/sh
# SPDX-License-Identifier: MIT
# Checks what a release needs:
#   check_release.sh versions VERSION SOURCE-DIR [FILE...]
#     CHANGELOG.md's newest release is VERSION, and so is each FILE's: a
#     manual page (.1, its .TH line) or a Debian package (.deb, its Version
#     field and the newest entry of its changelog.gz); and every package
#     file the README and doc/ name is of VERSION.
#   check_release.sh licences SOURCE-DIR
#     LICENSE is the MIT licence of the pi-estimate authors, and every
#     source, script and CMake file starts with its SPDX line.
#   check_release.sh figures SOURCE-DIR
#     the headline figures of doc/performance.md are what the benchmarks'
#     files under doc/ give, and it names those files, and the README
#     restates none of them;
#     the big jobs' start-up times stand in doc/big-jobs.md alone.
#   check_release.sh faults SOURCE-DIR
#     doc/known-faults.md has one entry for each record of
#     tests/known_faults.txt, beginning with its id, and no other; the
#     README's Known faults link it and name no id the table lacks; each
#     record is read by a line of code (not a comment), or says it
#     documents only, or names the file that works around it.
#   check_release.sh names SOURCE-DIR BUILD-DIR
#     git grep from the name of every test BUILD-DIR registers finds where
#     it is declared: the name whole, or its stem (the name without its
#     _np_N) starting a row or a helper's call, on a line that is not a
#     comment of a CMake file whose calls registered it; a GoogleTest case
#     (Suite.Case), its suite and case in one source file.
#   check_release.sh releases SOURCE-DIR
#     each Debian release CI checks (the release column of .ci/releases)
#     has a column, by its number, or testing, as Debian's table of its
#     releases gives it (distro-info-data's debian.csv), and its code name:
#     Debian 13 (trixie). It is in the tables of doc/installing.md (its
#     MPIs) and doc/known-faults.md (which faults hold there), and each row
#     of those tables has a cell in it. Elsewhere the documents and records
#     name a release by its number or code name, never as testing, so that
#     a release of testing changes those two heads alone.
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
    # The package's files as the documents name them.
    for doc in "$source/README.md" "$source"/doc/*.md; do
      [ -f "$doc" ] || continue
      # shellcheck disable=SC2013 # a file's name is one word
      for deb in $(grep -o -E 'pi-estimate(-[a-z]+)?_[0-9][^_ ]*_amd64[.]deb' "$doc" | sort -u); do
        case $deb in
          *_"$version"_amd64.deb) ;;
          *) fail "${doc#"$source"/} names $deb, not the project's version $version" ;;
        esac
      done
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
  figures)
    source=$2
    # A document as one line, so that a phrase may be wrapped.
    oneline() { tr '\n' ' ' <"$source/$1" | tr -s ' '; }
    # ratios CSV...: the ratio column of each benchmark file.
    ratios() {
      (cd "$source" && awk -F, 'FNR == 1 { for (i = 1; i <= NF; i++) if ($i == "ratio") column = i; next }
                                { print $column }' "$@")
    }
    # range CSV...: "between LEAST and GREATEST" of the files' ratios.
    range() {
      ratios "$@" | sort -g | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "between %.3f and %.3f", lo, hi }'
    }
    # restated HOME PHRASES DOC: DOC states none of PHRASES (a line each),
    # figures that stand in HOME alone.
    restated() {
      text=$(oneline "$3")
      while read -r phrase; do
        case $text in *"$phrase"*) fail "$3 states \"$phrase\", a figure of $1: link that instead" ;; esac
      done <<EOF
$2
EOF
    }
    # claim DOC PHRASE CSV...: DOC says PHRASE, and names each file.
    claim() {
      doc=$1 phrase=$2
      shift 2
      text=$(oneline "$doc")
      case $text in
        *"$phrase"*) ;;
        *) fail "$doc does not say '$phrase'${*:+, which $* give}" ;;
      esac
      for file; do
        case $text in
          *"\`$file\`"*) ;;
          *) fail "$doc does not name $file, where '$phrase' comes from" ;;
        esac
      done
    }
    # The figures stand in doc/performance.md, which the README links.
    doc=doc/performance.md
    mpich=$(range doc/job-bookworm.csv doc/job-trixie.csv)
    claim "$doc" "$mpich on one host with MPICH" doc/job-bookworm.csv doc/job-trixie.csv
    claim "$doc" "$(range doc/job-trixie-openmpi.csv) with Open MPI 5.0.7" doc/job-trixie-openmpi.csv
    claim "$doc" "$(range doc/job-abi-forky.csv) under MPICH 5.0.2 and Open MPI 6.0.0~rc2" doc/job-abi-forky.csv
    claim "$doc" "$(range doc/job-image-bookworm.csv) of the time of the same job from the host" doc/job-image-bookworm.csv
    for file in doc/job-image-abi-forky.csv doc/job-image-abi-both-forky.csv; do
      claim "$doc" "$(range "$file") of the time of the same job from the host under MPICH 5.0.2 and Open MPI 6.0.0~rc2" "$file"
    done
    # at CSV N SETTING: the ratio of a start-up file's row, to two places.
    at() { awk -F, -v n="$2" -v s="$3" '$1 == n && $2 == s { printf "%.2f", $5 }' "$source/$1"; }
    start=$(at doc/startup-forky.csv 1 tests) start_openmpi=$(at doc/startup-openmpi-forky.csv 1 tests)
    claim "$doc" "takes $start of its time with the defaults under MPICH 5.0.2 and $start_openmpi under Open MPI 6.0.0~rc2" \
      doc/startup-forky.csv doc/startup-openmpi-forky.csv
    # The start of a job against its limit: each row of the table is its
    # file's (bench/job.sh --startup's startup-limit.csv), at 64, 256 and
    # 1000 processes, "–" where it has none.
    while IFS='|' read -r label file; do
      row=$(awk -F, -v label="$label" 'NR > 1 { v[$1] = sprintf("%.2f", $5) }
        END { printf "| %s |", label; split("64 256 1000", n, " ")
              for (i = 1; i <= 3; i++) printf " %s |", (n[i] in v) ? v[n[i]] : "–" }' "$source/$file")
      claim "$doc" "$row" "$file"
    done <<EOF
Debian 12, MPICH 4.0.2|doc/startup-limit-bookworm.csv
Debian 12, Open MPI 4.1.4|doc/startup-limit-openmpi-bookworm.csv
Debian 13, MPICH 4.2.1|doc/startup-limit-trixie.csv
Debian 13, Open MPI 5.0.7|doc/startup-limit-openmpi-trixie.csv
forky, MPICH 5.0.2|doc/startup-limit-forky.csv
forky, Open MPI 6.0.0~rc2|doc/startup-limit-openmpi-forky.csv
EOF
    restated doc/performance.md "$mpich
takes $start of its time" README.md
    # The largest distance from 1, in per cent, rounded up to a tenth.
    within=$(ratios doc/launch.csv | awk '{ d = $1 - 1; if (d < 0) d = -d; if (d > m) m = d }
      END { t = int(m * 1000); if (t < m * 1000) t++; printf "%.1f", t / 10 }')
    claim "$doc" "within $within % of 1 under each launcher" doc/launch.csv
    # The big jobs' start-up times stand in doc/big-jobs.md alone; the
    # other documents link it.
    times=$(oneline doc/big-jobs.md | grep -o '[0-9][0-9.]* to [0-9][0-9.]* s\b' | sort -u)
    [ -n "$times" ] || fail "doc/big-jobs.md states no start-up time"
    for doc in "$source"/README.md "$source"/CONTRIBUTING.md "$source"/doc/*.md "$source"/tests/known_faults.txt; do
      doc=${doc#"$source"/}
      [ "$doc" = doc/big-jobs.md ] || restated doc/big-jobs.md "$times" "$doc"
    done
    ;;
  faults)
    source=$2
    ids=$(sed -n 's/^Id: //p' "$source/tests/known_faults.txt" | sort)
    [ -n "$ids" ] || fail "tests/known_faults.txt has no record"
    dup=$(printf '%s\n' "$ids" | uniq -d)
    [ -z "$dup" ] || fail "tests/known_faults.txt has more than one record of: $dup"
    # entries FILE: the id each entry (a line "- ...") of FILE begins with
    # ("- `id`: ..."), or "?" for one that begins with none.
    entries() {
      awk '/^- / { if (match($0, /^- `[a-z0-9-]+`/)) print substr($0, 4, RLENGTH - 4); else print "?" }' \
        "$source/$1" | sort
    }
    file=doc/known-faults.md
    got=$(entries "$file")
    [ "$(printf '%s\n' "$got" | grep -c '^?$')" -eq 0 ] || fail "$file has an entry that begins with no known fault's id"
    for id in $ids; do
      [ "$(printf '%s\n' "$got" | grep -c -x -F -e "$id")" -eq 1 ] || fail "$file has not one entry for $id"
    done
    for id in $got; do
      [ "$id" = "?" ] || printf '%s\n' "$ids" | grep -q -x -F -e "$id" || fail "$file has an entry for $id, which tests/known_faults.txt lacks"
    done
    # The README's Known faults point there, and name only ids the table has.
    known=$(awk '/^## / { on = ($0 == "## Known faults"); next } on' "$source/README.md")
    case $known in
      *"(doc/known-faults.md)"*) ;;
      *) fail "README.md's Known faults do not link doc/known-faults.md" ;;
    esac
    # shellcheck disable=SC2016 # the backquotes are the README's
    for id in $(printf '%s\n' "$known" | grep -o '`[a-z0-9]*-[a-z0-9-]*`' | tr -d '`'); do
      printf '%s\n' "$ids" | grep -q -x -F -e "$id" || fail "README.md's Known faults name $id, which tests/known_faults.txt lacks"
    done
    # Each record is read by code (it names tests, for an MPI, whose runs
    # the harness gives it; or its id stands on a line that is not a
    # comment, outside the documents, the table and the fixtures), or says
    # "Read: documents only", or names the file that works around it (and
    # names its id); and no record that says "documents only" is read.
    # Another component's Tests need the code that asks whether it holds.
    read=$(awk '/^Id: / { id = $2; component = "" } /^Component: / { component = $2 }
      /^Tests: / && $2 != "-" && (component == "mpich" || component == "openmpi") { print id }' "$source/tests/known_faults.txt"
      find "$source" \( -path "$source/build*" -o -path "$source/.git" -o -path "$source/doc" -o -name fixtures \) -prune -o \
      -type f ! -name '*.md' ! -name known_faults.txt -print0 | xargs -0 grep -h -v -E '^[[:space:]]*(#|//)' 2>/dev/null |
      grep -o -F -e "$ids" || true)
    for id in $ids; do
      says=$(awk -v id="$id" '/^Id: / { on = ($2 == id) } on && /^Read: / { sub(/^Read: /, ""); print }' "$source/tests/known_faults.txt")
      if printf '%s\n' "$read" | grep -q -x -F -e "$id"; then
        [ "$says" != "documents only" ] || fail "tests/known_faults.txt: $id says it documents only, and code reads it"
      elif [ -z "$says" ]; then
        fail "tests/known_faults.txt: no code reads $id, and it says neither \"Read: documents only\" nor the file that works around it"
      elif [ "$says" != "documents only" ]; then
        grep -q -F -e "$id" "$source/$says" 2>/dev/null || fail "tests/known_faults.txt: $id is read by $says, which does not name it"
      fi
    done
    ;;
  names)
    source=$2 build=$3
    names=$(ctest --test-dir "$build" -N | sed -n 's/^ *Test *#[0-9]*: //p')
    [ -n "$names" ] || fail "$build registers no test"
    # Each test's name and a CMake file whose calls registered it, a line
    # each.
    registered=$("$(dirname "$0")/registrations.sh" "$build" | sed 's/:[0-9]*$//')
    for name in $names; do
      case $name in
        *.*)
          suite=${name%%.*} case=${name#*.}
          find "$source" -path "$source/build*" -prune -o -name '*.cc' -type f -exec grep -q -w -e "$case" {} \; \
            -exec grep -q -w -e "$suite" {} \; -print | grep -q . || fail "$name: no source file holds both $suite and $case"
          continue ;;
      esac
      # The name whole, or its stem (without its job size) starting a row
      # or a helper's call, on a line that is not a comment, of a file
      # whose calls registered it (another file may hold it as data).
      stem=${name%_np_[0-9]*}
      files=$(printf '%s\n' "$registered" | awk -v name="$name" '$1 == name { print $2 }' | sort -u)
      [ -n "$files" ] || { fail "$name: no call that registered it in $build's ctest files"; continue; }
      # shellcheck disable=SC2086 # one word a file
      grep -h -v -E '^ *#' $files | grep -q -E -e "(^|[^A-Za-z0-9_])${name}([^A-Za-z0-9_]|\$)" \
        -e "(\"${stem}( |\")|add_[a-z_]+[(]${stem}([ )]|\$))" ||
        fail "$name: neither it nor its stem $stem starts a row or a call in the files that registered it (a name made of parts: write it whole)"
    done
    ;;
  releases)
    source=$2
    tables="doc/installing.md doc/known-faults.md"
    debian=/usr/share/distro-info/debian.csv
    [ -f "$debian" ] || { echo "FAIL: no $debian (distro-info-data)"; exit 1; }
    for release in $(awk '!/^#/ { print $2 }' "$source/.ci/releases" | sort -u); do
      found=$("$(dirname "$0")/../tools/debian_release.sh" "$release" 2>/dev/null) || found=
      case ${found#* } in
        "" | -) fail ".ci/releases names $release, which is no numbered Debian release of $debian"; continue ;;
      esac
      name="Debian ${found#* } (${found%% *})"
      for doc in $tables; do
        grep -m 1 '^| |' "$source/$doc" | grep -q -F "| $name" || fail "$doc's table has no column for $name"
      done
    done
    # What testing is changes as Debian releases it.
    for doc in README.md CONTRIBUTING.md "$source"/doc/*.md tests/known_faults.txt .ci/releases; do
      doc=${doc#"$source"/}
      [ -f "$source/$doc" ] || continue
      grep -n -E "Debian testing|testing's|\b(on|in|from|roots?( of)?) testing\b" "$source/$doc" | grep -v '^[0-9]*:| |' |
        while IFS= read -r line; do
          echo "FAIL: $doc:${line%%:*} names a release as testing, where its code name would hold after its release: ${line#*:}"
        done
    done | grep . && failed=1
    # Every row of those tables has a cell for each release's column.
    for doc in $tables; do
      bad=$(awk -v doc="$doc" '/^\|/ { line = $0; gsub(/\\\|/, "", line); cells = gsub(/\|/, "|", line) - 1
          if (!head) head = cells
          else if (cells != head) print "FAIL: " doc ": a row of its table has " cells " cells for its " head " columns: " $0
          next }
        head { exit }' "$source/$doc")
      [ -z "$bad" ] || { printf '%s\n' "$bad"; failed=1; }
    done
    ;;
  *) echo "usage: $0 versions VERSION SOURCE-DIR [FILE...] | licences SOURCE-DIR | figures SOURCE-DIR | faults SOURCE-DIR | names SOURCE-DIR BUILD-DIR | releases SOURCE-DIR" >&2; exit 2 ;;
esac
[ "$failed" -eq 0 ] && echo "ok: $mode"
exit "$failed"

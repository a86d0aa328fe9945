#!/bin/sh
# SPDX-License-Identifier: MIT
# Checks that every relative link of the Markdown documents under DIR (each
# *.md, or *.md.gz as a package compresses them) names a file that is there
# (or its .gz) and, with #anchor, a heading of that document (GitHub's
# anchors: the heading in lower case, spaces as "-", other punctuation gone);
# with DOCUMENTs (paths under DIR), only those documents' links.
#   check_doc_links.sh DIR [DOCUMENT...]
set -eu
dir=$1
shift
failed=0
# text FILE: a document's text, compressed or not.
text() {
  case $1 in
    *.gz) gzip -dc "$1" ;;
    *) cat "$1" ;;
  esac
}
# anchors FILE: the anchors of its headings, one a line.
anchors() {
  text "$1" | awk '/^```/ { code = !code } !code && /^#+ / {
    sub(/^#+ +/, ""); $0 = tolower($0); gsub(/[^a-z0-9 _-]/, ""); gsub(/ /, "-"); print }'
}
if [ $# -gt 0 ]; then
  documents=$(printf '%s\n' "$@" | sed "s|^|$dir/|")
else
  documents=$(find "$dir" \( -name '*.md' -o -name '*.md.gz' \) -type f | sort)
fi
[ -n "$documents" ] || { echo "FAIL: no documents under $dir"; exit 1; }
for document in $documents; do
  here=$(dirname "$document")
  for link in $(text "$document" | grep -o '](\([^)]*\))' | sed 's/^](//; s/)$//' | grep -v -E '^[a-z]+:'); do
    path=${link%%#*}
    anchor=
    case $link in *"#"*) anchor=${link#*#} ;; esac
    target=$document
    if [ -n "$path" ]; then
      target=$here/$path
      [ -e "$target" ] || target=$target.gz
      if [ ! -e "$target" ]; then
        echo "FAIL: ${document#"$dir"/} links $link: no such file"
        failed=1
        continue
      fi
    fi
    case $target in *.md | *.md.gz) ;; *) continue ;; esac
    if [ -n "$anchor" ] && ! anchors "$target" | grep -qxF "$anchor"; then
      echo "FAIL: ${document#"$dir"/} links $link: no such heading"
      failed=1
    fi
  done
done
[ "$failed" -eq 0 ] && echo "ok: the links of $(echo "$documents" | wc -l) documents under $dir"
exit "$failed"

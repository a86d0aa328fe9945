#!/bin/sh
# SPDX-License-Identifier: MIT
# Prints the field NAME of the known fault ID's record, or nothing where
# there is no such record or field:
#   known_fault.sh ID NAME
# The records are tests/known_faults.txt's, or those of $PI_KNOWN_FAULTS.
set -eu
awk -v id="$1" -v name="$2" 'BEGIN { RS = ""; FS = "\n" }
  { found = 0; for (i = 1; i <= NF; i++) if ($i == "Id: " id) found = 1 }
  found { for (i = 1; i <= NF; i++) if (index($i, name ": ") == 1) { print substr($i, length(name) + 3); exit } }' \
  "${PI_KNOWN_FAULTS:-$(dirname "$0")/known_faults.txt}"

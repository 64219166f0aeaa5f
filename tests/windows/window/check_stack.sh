#!/bin/sh
# The program's main thread stack as its PE header declares it: 1 MiB
# reserved, 4 KiB committed (the loader reads exactly these two fields).
#   check_stack.sh OBJDUMP PROGRAM.exe
set -eu
header=$("$1" -p "$2")
reserve=$(printf '%s\n' "$header" | awk '$1 == "SizeOfStackReserve" { print $2 }')
commit=$(printf '%s\n' "$header" | awk '$1 == "SizeOfStackCommit" { print $2 }')
echo "stack reserve 0x$reserve, commit 0x$commit"
[ "$((0x$reserve))" -eq 1048576 ] && [ "$((0x$commit))" -eq 4096 ]

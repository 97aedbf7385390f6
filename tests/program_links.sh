#!/usr/bin/env bash
# Shows from a program's symbol list what it links: each program links only
# the parts of the system it uses. Usage:
#   program_links.sh NM READELF PROGRAM CHECK...
# where each CHECK is +NAME (a function the program must define), -NAME (a
# symbol it must neither define nor use: a function of a part it must not
# link, or a library function such as dlopen that only that part calls) or
# !LIBRARY (a shared library it must not need, e.g. !libtinfo) or ^LIBRARY
# (a shared library it must need). READELF may be empty, and then the
# library checks are skipped.
set -uo pipefail
nm_tool="$1" readelf_tool="$2" program="$3"
shift 3

# One name per line: the demangled symbol without its parameters or version.
names="$("$nm_tool" -C "$program" | sed -E 's/^[0-9a-fA-F]* *[A-Za-z] //; s/\(.*//; s/@.*//')" || {
  echo "cannot list the symbols of $program"
  exit 1
}
needed=""
if [ -n "$readelf_tool" ]; then
  needed="$("$readelf_tool" -d "$program" | sed -nE 's/.*\(NEEDED\).*\[(.*)\]/\1/p')"
fi

failed=0
for check in "$@"; do
  name="${check:1}"
  case "$check" in
    +*) grep -qxF "$name" <<<"$names" || { echo "$program: does not define $name"; failed=1; } ;;
    -*) grep -qxF "$name" <<<"$names" && { echo "$program: links $name"; failed=1; } ;;
    !*) [ -z "$readelf_tool" ] && continue
        grep -q "^$name" <<<"$needed" && { echo "$program: needs $name"; failed=1; } ;;
    ^*) [ -z "$readelf_tool" ] && continue
        grep -q "^$name" <<<"$needed" || { echo "$program: does not need $name"; failed=1; } ;;
    *) echo "unknown check $check"; exit 1 ;;
  esac
done
[ "$failed" = 0 ] && echo "$program links only what it uses"
exit "$failed"

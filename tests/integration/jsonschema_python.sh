# Sourced by the tests that validate lodex-inspect's documents:
#   jsonschema_python   sets $python to a Python that has jsonschema
#                       (Debian's python3-jsonschema), or returns 1.
jsonschema_python() {
  local candidate
  python=""
  for candidate in /usr/bin/python3 python3; do
    if "$candidate" -c 'import jsonschema' 2>/dev/null; then python="$candidate"; return 0; fi
  done
  return 1
}

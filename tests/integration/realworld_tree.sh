# Sourced by the tests that use the package files of a real Debian system:
#   realworld_copy SOURCE-DIR WORK-DIR
# copies the tree (LODEX_REALWORLD, by default ../shared/trees/realworld
# beside the checkout) into WORK-DIR/usr, restores its symbolic links, and
# sets REALWORLD_PATH to its two search directories; it returns 1 when
# there is no tree. The tree stores its links as small files that hold the
# target's name; on the system they are links, and they are links again in
# the copy.
realworld_copy() {
  local realworld="${LODEX_REALWORLD:-$1/../shared/trees/realworld}" work="$2" file target
  [ -d "$realworld/usr" ] || return 1
  cp -a "$realworld/usr" "$work/"
  chmod -R u+w "$work/usr"
  REALWORLD_LINKS=0
  while read -r file; do
    target="$(cat "$file")"
    if [ "$(wc -l <"$file")" -le 1 ] && [ -f "$(dirname "$file")/$target" ]; then
      ln -sf "$target" "$file"
      REALWORLD_LINKS=$((REALWORLD_LINKS + 1))
    fi
  done < <(find "$work/usr" -name '*.lx' -type f -size -100c)
  REALWORLD_PATH="$work/usr/lib/x86_64-linux-gnu/lodex:$work/usr/share/lodex"
}

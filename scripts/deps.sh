#!/usr/bin/env bash
# Installs the Debian packages that lodex needs for a purpose, when missing.
#   scripts/deps.sh build   compiler, CMake and GLib
#   scripts/deps.sh test    the above, plus what the test suite uses
#   scripts/deps.sh bench   the build packages, plus the benchmarks' needs
#   scripts/deps.sh fuzz    the build packages, plus clang and its fuzzer runtime
# As root it installs with apt-get; otherwise it prints the command to run.
set -euo pipefail

build_packages=(g++ make cmake libglib2.0-dev)
test_packages=(libgtest-dev python3-license-expression autoconf automake groff-base zsh fish build-essential debhelper dpkg-dev lintian man-db abigail-tools
               python3-jsonschema graphviz gcc-aarch64-linux-gnu g++-aarch64-linux-gnu libc6-dev-arm64-cross qemu-user
               ninja-build)
bench_packages=(libbenchmark-dev valgrind)
fuzz_packages=(clang libclang-rt-14-dev)

case "${1:-build}" in
  build) wanted=("${build_packages[@]}") ;;
  test) wanted=("${build_packages[@]}" "${test_packages[@]}") ;;
  bench) wanted=("${build_packages[@]}" "${bench_packages[@]}") ;;
  fuzz) wanted=("${build_packages[@]}" "${fuzz_packages[@]}") ;;
  *) echo "usage: $0 build|test|bench|fuzz" >&2; exit 2 ;;
esac

missing=()
for package in "${wanted[@]}"; do
  if ! grep -q 'install ok installed' <<<"$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null)"; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "lodex needs these Debian packages: ${missing[*]}" >&2
  echo "Install them as root with:" >&2
  echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
  exit 1
fi

#!/usr/bin/env bash
# Installs the Debian 12 packages a build needs (only those missing), then configures and builds it.
#   tools/setup.sh PRESET [cmake options...]      a preset of CMakePresets.json: release, normal, asan, fuzz
#   tools/setup.sh BUILD_DIR [cmake options...]   any folder and options (installs every package set)
# The package sets: playing installs "build" and "play"; the test builds add "test"; fuzzing adds "fuzz".
set -euo pipefail

build_packages=(
  build-essential cmake pkg-config # compiler and build
  ccache                           # compiled objects kept across builds and clones
  libsfml-dev                      # window, OpenGL drawing, images, fonts, audio
  libphysfs-dev                    # folders and .crvdat archives as one file system
  libpugixml-dev                   # Commands.xml, Config.xml, global variables, save slots
  libutfcpp-dev                    # UTF-8 <-> wide text
  libx11-dev                       # the editor's child window
  libxtst-dev                      # real clicks and keys for corvel test (XTest)
  libstb-dev                       # image sizes read from headers before decoding
  zlib1g-dev                       # checksums of the archives corvel pack writes
  qt6-base-dev                     # corvel-edit, the editor (Qt 6 Widgets, its X11 platform plugin)
)
play_packages=(
  xvfb xauth libgl1-mesa-dri # a real X server and software OpenGL, for playing headless
  libopenal1                 # sound (runs silently without a device)
)
test_packages=(
  libgtest-dev libbenchmark-dev # tests and benchmarks
  fonts-dejavu-core             # fonts the tests draw with
  zip unzip                     # building .crvdat archives in tests
  clang-format                  # the formatting check
  locales                       # a decimal-comma locale for the tests of locale-independent numbers
)
fuzz_packages=(
  clang libclang-rt-14-dev # libFuzzer and clang's sanitizers
)

target="${1:?usage: tools/setup.sh PRESET|BUILD_DIR [cmake options...]}"
shift
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
packages=("${build_packages[@]}" "${play_packages[@]}")
case "$target" in
  release) ;;
  normal | asan) packages+=("${test_packages[@]}") ;;
  fuzz) packages+=("${fuzz_packages[@]}") ;;
  *) packages+=("${test_packages[@]}" "${fuzz_packages[@]}") ;;
esac

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if ((${#missing[@]})); then
  echo "corvel: installing ${missing[*]}"
  SUDO=""
  [[ $(id -u) -ne 0 ]] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

case "$target" in
  release | normal | asan | fuzz)
    cd "$root"
    cmake --preset "$target" "$@" >/dev/null
    cmake --build --preset "$target" -j"$(nproc)"
    ;;
  *)
    cmake -S "$root" -B "$target" "$@" >/dev/null
    cmake --build "$target" -j"$(nproc)"
    ;;
esac

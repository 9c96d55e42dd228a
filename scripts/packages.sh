# The Debian packages Nubrel needs, the one place their lists live, and a
# function that installs the missing ones. Sourced by the scripts in
# scripts/.

# To build and run the program.
BUILD_PACKAGES="cmake ninja-build g++ pkg-config libx11-dev libxext-dev
  libjpeg62-turbo-dev libfreetype-dev libfontconfig-dev fonts-dejavu-core
  libsystemd-dev lld"
# To run every test: the unit tests, the real window under Xvfb with a
# window manager driven through XTest, the validators of the installed
# desktop files and the Debian package, and the screen-reader tests (a
# private session bus, the accessibility bus and registry, pyatspi, Orca
# speaking through speech-dispatcher and espeak-ng to libao's null output).
TEST_PACKAGES="libgtest-dev libgmock-dev xvfb xauth openbox libxtst-dev
  libxdamage-dev x11-xserver-utils x11-utils
  desktop-file-utils appstream lintian dpkg-dev man-db valgrind binutils python3
  dbus dbus-bin at-spi2-core python3-pyatspi libglib2.0-bin orca speech-dispatcher
  speech-dispatcher-espeak-ng espeak-ng libao4"

# as_root COMMAND...: runs it as root, through sudo where we are not.
as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  elif command -v sudo >/dev/null 2>&1; then
    sudo "$@"
  else
    echo "nubrel: please run as root: $*" >&2
    return 1
  fi
}

# The package lists are fetched once per run, however many scripts ask (and
# again after an architecture is added).
apt_update_once() {
  if [ -z "${NUBREL_APT_UPDATED:-}" ]; then
    as_root apt-get update -q
    export NUBREL_APT_UPDATED=1
  fi
}

# install_build_depends TREE: installs the Build-Depends of TREE/debian/control
# that are missing (apt-get build-dep reads them from there).
install_build_depends() {
  local tree
  tree=$(realpath "$1")
  if dpkg-checkbuilddeps "$tree/debian/control" >/dev/null 2>&1; then
    return 0
  fi
  echo "nubrel: installing the build dependencies of debian/control"
  apt_update_once
  as_root env DEBIAN_FRONTEND=noninteractive apt-get build-dep -y -q --no-install-recommends "$tree"
}

# copy_source_tree FROM TO: copies the source tree FROM into the folder TO:
# the files git knows of (tracked or not ignored) where FROM is the top of a
# git checkout, else all but build/. Modes lose group and other write, so that
# the copy is the same whatever the umask it was checked out with.
copy_source_tree() {
  local from=$1 to=$2 f
  # (A copy inside another checkout's ignored build/ is no checkout itself.)
  if [ "$(git -C "$from" rev-parse --show-toplevel 2>/dev/null)" = "$(realpath "$from")" ]; then
    git -C "$from" ls-files -z --cached --others --exclude-standard |
      while IFS= read -r -d '' f; do
        if [ -e "$from/$f" ] || [ -L "$from/$f" ]; then printf '%s\0' "$f"; fi
      done | tar -C "$from" --null -T - -cf - | tar -C "$to" -xf -
  else
    tar -C "$from" --exclude=./build -cf - . | tar -C "$to" -xf -
  fi
  chmod -R go-w "$to"
}

# source_date_epoch: the time every package of this tree carries:
# SOURCE_DATE_EPOCH where set, else the time of the commit checked out, else
# (a tree without git) the date of debian/changelog's latest entry.
source_date_epoch() {
  if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
    echo "$SOURCE_DATE_EPOCH"
  elif [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$PWD" ]; then
    git log -1 --format=%ct
  else
    dpkg-parsechangelog -STimestamp
  fi
}

# install_missing PACKAGE...: apt-get installs those not yet installed.
install_missing() {
  local missing=()
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  if [ ${#missing[@]} -eq 0 ]; then
    echo "nubrel: every package needed is installed"
    return 0
  fi
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then
      sudo="sudo"
    else
      echo "nubrel: please install these Debian packages as root: ${missing[*]}" >&2
      return 1
    fi
  fi
  echo "nubrel: installing the Debian packages it needs: ${missing[*]}"
  # A package of another architecture (wine32:i386) needs that architecture
  # in dpkg's list first, and the package lists fetched again; dpkg's list
  # is changed only when the architecture is not in it yet.
  local p arch
  for p in "${missing[@]}"; do
    case "$p" in
      *:*)
        arch=${p##*:}
        if [ "$arch" != "$(dpkg --print-architecture)" ] && ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
          echo "nubrel: adding the $arch architecture to dpkg's, for $p"
          $sudo dpkg --add-architecture "$arch"
          unset NUBREL_APT_UPDATED
        fi
        ;;
    esac
  done
  apt_update_once
  # Through env, so that the setting survives sudo.
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# To fetch and unpack the Debian source packages that a build compiles
# itself (scripts/debian-source): apt checks the archive's signature with
# Debian's keyring, dpkg-source unpacks; ca-certificates for https mirrors.
SOURCE_PACKAGES="dpkg-dev debian-archive-keyring gpgv ca-certificates"
# To build the Windows programs and their packages and test them under
# Wine (scripts/test): Debian's mingw-w64 compilers, NASM for libjpeg-turbo's
# SIMD code (built from its source package, SOURCE_PACKAGES), GoogleTest's
# sources, Wine for 64-bit and, from the i386 architecture, 32-bit programs,
# Wine's own fonts, the tools that read a PE file's imports and resources,
# the faces the end-to-end tests show for Tahoma in their Wine prefixes
# (DejaVu Sans, as on Linux, and Nimbus Sans, whose "0" is higher), and wixl
# and msitools, which build the installers (the msi target) and read them
# (tests/win32/check-msi), and libmsi's Python bindings, through which
# packaging/windows/reproducible.py writes an installer's summary.
WINDOWS_PACKAGES="g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
  binutils-mingw-w64-x86-64 binutils-mingw-w64-i686 nasm googletest
  wine wine64 wine32:i386 fonts-wine icoutils zip fonts-dejavu-core fonts-urw-base35
  wixl msitools python3-gi gir1.2-libmsi-1.0"
# Where the kernel refuses i386 code, the 32-bit Windows program runs under
# qemu's user-mode i386 emulation (scripts/i386-emulation installs it and
# registers it with binfmt_misc): QEMU 10 or later, from the backports suite
# of the Debian release (its own QEMU 7.2 cannot run Wine's 32-bit loader).
I386_EMULATION_PACKAGES="qemu-user"
# The reliability checks (scripts/check-reliability): the sanitizer and fuzz
# builds with clang and its runtime, llvm's symbolizer for their reports,
# valgrind for the program under memcheck.
RELIABILITY_PACKAGES="clang libclang-rt-14-dev llvm binutils valgrind"
# The Debian package (scripts/debian-package): dpkg-buildpackage and
# debhelper; the build's own dependencies come from debian/control
# (install_build_depends).
DEBIAN_PACKAGES="dpkg-dev debhelper git"
# The package check (scripts/check-package): lintian, the validators of its
# desktop files, and a virtual X server to open the installed program's
# window on.
PACKAGE_PACKAGES="$DEBIAN_PACKAGES lintian man-db desktop-file-utils appstream xvfb xauth x11-utils"
# The reproducibility check (scripts/check-reproducible): diffoscope, to say
# how two builds differ where they do.
REPRODUCIBLE_PACKAGES="diffoscope-minimal"
# The benchmarks (scripts/bench): Google Benchmark, XTest and XDamage, the X
# server and window manager, the peers (xmessage is in x11-utils, wish in
# tk, zenity) and strace for the idle system calls; valgrind for --profile.
BENCH_PACKAGES="libbenchmark-dev libxtst-dev libxdamage-dev xvfb xauth openbox x11-utils tk zenity strace"
BENCH_PROFILE_PACKAGES="valgrind"

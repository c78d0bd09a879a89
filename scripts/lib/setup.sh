# Sourced by the project's commands: installs the Debian packages the build needs when they are missing.

CORVANE_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libfftw3-dev libmysofa-dev libsndfile1-dev libsoxr-dev libsamplerate0-dev
  clang-14 libclang-rt-14-dev lld
  libcairo2-dev libpango1.0-dev libfontconfig-dev libstb-dev libjpeg62-turbo-dev fonts-dejavu-core fonts-liberation2
  fonts-wqy-microhei fonts-tlwg-loma-ttf
  libx11-dev libxrender-dev libxext-dev libxtst-dev libxfixes-dev libxi-dev libxcb-imdkit-dev libx11-xcb-dev
  xvfb openbox icewm fluxbox picom
  uim-xim uim-ipa-x-sampa
)

apt_get() {
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  # Another apt may hold the lock (an unattended upgrade at boot): wait for it instead of failing.
  local attempt
  for attempt in $(seq 1 30); do
    if $sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=120 "$@"; then
      return 0
    fi
    echo "apt-get $1 failed (attempt $attempt), retrying in 10 s" >&2
    sleep 10
  done
  return 1
}

ensure_packages() {
  local missing=() pkg
  for pkg in "${CORVANE_PACKAGES[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}" >&2
  apt_get update -qq
  apt_get install -y -qq --no-install-recommends "${missing[@]}"
}

# CORVANE_JOBS caps the parallel jobs of the builds and test runs (default: every core).
jobs_count() {
  echo "${CORVANE_JOBS:-$(nproc 2>/dev/null || echo 2)}"
}

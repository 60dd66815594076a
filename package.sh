#!/usr/bin/env bash
# Builds the Debian packages of QOR Glint from the release build:
# build/packages/qor-glint_VERSION_ARCH.deb (qordesk and qorclient) and
# build/packages/qor-relay_VERSION_ARCH.deb (the relay server as a systemd
# service), then lists their contents and checks them with lintian.
#   ./package.sh             build, list, check
#   ./package.sh --no-check  build only
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
check=1
case "${1:-}" in
    "") ;;
    --no-check) check=0 ;;
    -h|--help) sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "package.sh: unknown option \"$1\" (see --help)" >&2; exit 2 ;;
esac

"$root/scripts/build-release.sh"
out="$root/build/packages"
rm -rf "$out"
mkdir -p "$out"
(cd "$root/build/release" && cpack -G DEB -B "$out" >/dev/null)
rm -rf "$out/_CPack_Packages"
packages=("$out"/*.deb)
echo "== packages"
ls -l "${packages[@]}"
if (( check )); then
    for deb in "${packages[@]}"; do
        echo "== $(basename "$deb")"
        dpkg-deb -f "$deb" Package Version Depends
        dpkg-deb -c "$deb" | awk '{print $1, $6, $7, $8}'
    done
    if command -v lintian >/dev/null; then
        echo "== lintian"
        lintian --fail-on error --info "${packages[@]}"
    fi
fi

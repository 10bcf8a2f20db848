#!/usr/bin/env bash
# Installs what building, running and testing Murmel need: the Debian packages listed in
# scripts/apt-packages.txt, Node.js 20 or newer, and the locked npm packages of ui/.
# Safe to run again: it installs only what is missing and never asks a question.
set -euo pipefail
cd "$(dirname "$0")/.."

readonly MIN_NODE_MAJOR=20
readonly NPM_CI_STAMP=ui/node_modules/.murmel-npm-ci.stamp  # also read by cmake/web_ui_build.cmake

as_root=()
if [ "$(id -u)" -ne 0 ]; then
    as_root=(sudo)
fi

apt_install() {
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get -o DPkg::Lock::Timeout=600 -y -q install "$@"
}

is_installed() {
    [ "$(dpkg-query -W -f='${db:Status-Abbrev}' "$1" 2>/dev/null)" = "ii " ]
}

node_is_recent() {
    local version
    version=$(node --version 2>/dev/null) || return 1
    version=${version#v}
    [ "${version%%.*}" -ge "$MIN_NODE_MAJOR" ]
}

install_apt_packages() {
    local wanted missing=() package
    mapfile -t wanted < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' scripts/apt-packages.txt | grep .)
    # Debian 12's own nodejs is 18, older than the web build needs; it is installed only when
    # no node is present at all, to get npm, which then brings Node 20 (below).
    if ! node_is_recent; then
        wanted+=(nodejs npm)
    fi
    for package in "${wanted[@]}"; do
        is_installed "$package" || missing+=("$package")
    done
    if [ ${#missing[@]} -eq 0 ]; then
        echo "deps: Debian packages present"
        return
    fi
    echo "deps: installing ${missing[*]}"
    "${as_root[@]}" apt-get -o DPkg::Lock::Timeout=600 -q update
    apt_install "${missing[@]}"
}

# Node 20 as a binary package from the npm registry, linked into /usr/local/bin (which comes
# before /usr/bin on PATH), for machines where only Debian's Node 18 is available.
install_recent_node() {
    node_is_recent && return
    local arch
    case "$(uname -m)" in
        x86_64) arch=x64 ;;
        aarch64) arch=arm64 ;;
        *) echo "deps: no Node.js $MIN_NODE_MAJOR package for $(uname -m)" >&2; exit 1 ;;
    esac
    echo "deps: installing Node.js $MIN_NODE_MAJOR (node-linux-$arch) into /usr/local"
    "${as_root[@]}" npm install --global --prefix /usr/local --no-audit --no-fund \
        "node-linux-$arch@$MIN_NODE_MAJOR"
    hash -r
    if ! node_is_recent; then
        echo "deps: node is $(node --version 2>/dev/null || echo missing);" \
            "Node.js $MIN_NODE_MAJOR or newer is required" >&2
        exit 1
    fi
}

install_ui_packages() {
    if [ ! -f ui/package.json ]; then
        echo "deps: ui/package.json not there yet, no npm packages to install"
        return
    fi
    if [ ! -f ui/package-lock.json ]; then
        echo "deps: ui/package-lock.json is missing; run 'npm install' in ui/ and commit it" >&2
        exit 1
    fi
    if [ -f "$NPM_CI_STAMP" ] && [ ! ui/package-lock.json -nt "$NPM_CI_STAMP" ]; then
        echo "deps: ui/node_modules matches package-lock.json"
        return
    fi
    echo "deps: npm ci in ui/"
    # Playwright drives Debian's chromium; it must not try to download browsers of its own.
    (cd ui && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund)
    mkdir -p ui/node_modules
    touch "$NPM_CI_STAMP"
}

install_apt_packages
install_recent_node
install_ui_packages

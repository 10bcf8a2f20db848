#!/usr/bin/env bash
# Builds a Murmel release from a build folder: the package, its minisign signature and the
# update manifest the app reads from MURMEL_UPDATE_ENDPOINT.
#
#   tools/release/make-release.sh --build-dir build --secret-key release.key \
#       --base-url https://murmel.app/releases --out dist [--version 1.2.3] \
#       [--notes "What changed"] [--pub-date 2025-01-31T14:05:09Z] [--public-key release.pub]
#
# Writes to the --out folder:
#   murmel-<version>-linux-x86_64.tar.gz          the package: murmel-<version>/murmel and
#                                                 murmel-<version>/.release-files, the list of
#                                                 the tree's files the updater may replace
#   murmel-<version>-linux-x86_64.tar.gz.minisig  its prehashed minisign signature, whose
#                                                 trusted comment is "timestamp:<unix time>
#                                                 version:<version> platform:linux-x86_64
#                                                 file:<package>"
#   update.json                                   the manifest; its url is <base-url>/<package>
#
# The version defaults to MURMEL_VERSION of the build folder's CMake cache and must match it
# when given. With --public-key the signature is checked with minisign before anything is
# written to update.json. Needs: tar, gzip, minisign, python3.
set -euo pipefail

die() {
    echo "make-release: $*" >&2
    exit 1
}

build_dir="" secret_key="" base_url="" out="" version="" notes="" pub_date="" public_key=""
while [[ $# -gt 0 ]]; do
    [[ "$1" == -h || "$1" == --help || $# -ge 2 ]] || die "$1 needs a value"
    case "$1" in
        --build-dir) build_dir="$2" ;;
        --secret-key) secret_key="$2" ;;
        --base-url) base_url="${2%/}" ;;
        --out) out="$2" ;;
        --version) version="${2#v}" ;;
        --notes) notes="$2" ;;
        --pub-date) pub_date="$2" ;;
        --public-key) public_key="$2" ;;
        -h | --help)
            sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'
            exit 0
            ;;
        *) die "unknown argument $1 (see --help)" ;;
    esac
    shift 2
done

[[ -n "$build_dir" && -n "$secret_key" && -n "$base_url" && -n "$out" ]] ||
    die "--build-dir, --secret-key, --base-url and --out are required (see --help)"
[[ -x "$build_dir/murmel" && -f "$build_dir/murmel" ]] || die "no executable $build_dir/murmel"
[[ -f "$secret_key" ]] || die "no secret key $secret_key"
for tool in tar minisign python3; do
    command -v "$tool" >/dev/null || die "$tool is not installed"
done

built_version="$(sed -n 's/^MURMEL_VERSION:STRING=//p' "$build_dir/CMakeCache.txt" 2>/dev/null || true)"
if [[ -z "$version" ]]; then
    version="$built_version"
    [[ -n "$version" ]] || die "--version is required: $build_dir has no CMake cache"
elif [[ -n "$built_version" && "$built_version" != "$version" ]]; then
    die "$build_dir was built as version $built_version, not $version"
fi
[[ "$version" =~ ^(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)(-[0-9A-Za-z.-]+)?(\+[0-9A-Za-z.-]+)?$ ]] ||
    die "$version is not a semantic version"
[[ -n "$pub_date" ]] || pub_date="$(date -u +%Y-%m-%dT%H:%M:%SZ)"

platform="linux-x86_64"
package="murmel-$version-$platform.tar.gz"
mkdir -p "$out"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
mkdir "$tree/murmel-$version"
cp -p "$build_dir/murmel" "$tree/murmel-$version/murmel"
chmod 0755 "$tree/murmel-$version" "$tree/murmel-$version/murmel"
# The updater replaces only a tree that names its files, and removes nothing else from it.
{
    echo "deskview release files 1"
    (cd "$tree/murmel-$version" && find . \( -type f -o -type l \) -printf '%P\n' | LC_ALL=C sort)
} >"$tree/release-files"
chmod 0644 "$tree/release-files"
mv "$tree/release-files" "$tree/murmel-$version/.release-files"
tar -C "$tree" --sort=name --owner=0 --group=0 --numeric-owner --mtime="$pub_date" \
    -czf "$out/$package" "murmel-$version"

minisign -S -s "$secret_key" -m "$out/$package" -x "$out/$package.minisig" \
    -t "timestamp:$(date +%s) version:$version platform:$platform file:$package"
if [[ -n "$public_key" ]]; then
    minisign -V -H -p "$public_key" -m "$out/$package" -x "$out/$package.minisig" >/dev/null ||
        die "the signature does not verify with $public_key"
fi

VERSION="$version" PLATFORM="$platform" NOTES="$notes" PUB_DATE="$pub_date" URL="$base_url/$package" \
    SIGNATURE_FILE="$out/$package.minisig" python3 - >"$out/update.json" <<'PY'
import base64, json, os
with open(os.environ["SIGNATURE_FILE"], "rb") as sig:
    signature = base64.b64encode(sig.read()).decode()
print(json.dumps({
    "version": os.environ["VERSION"],
    "notes": os.environ["NOTES"],
    "pub_date": os.environ["PUB_DATE"],
    "platforms": {os.environ["PLATFORM"]: {"url": os.environ["URL"], "signature": signature}},
}, indent=2))
PY

echo "make-release: $out/$package, $out/$package.minisig and $out/update.json (version $version)"

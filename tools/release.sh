#!/usr/bin/env bash
# Makes a launcher release from the checked-out commit, or rebuilds one to check it.
#
#   tools/release.sh --release N --key KEY.pem [--settings FILE] [--output DIR]
#       builds ProjectQuillmar.exe with the release settings, signs it and
#       writes ProjectQuillmar.exe, version.txt and SHA256SUMS into DIR, then
#       prints what to upload
#   tools/release.sh --check version.txt [--executable EXE] [--settings FILE]
#       rebuilds the release that version.txt describes (check out its commit
#       first) and compares the digest, and the bytes of EXE when given
#   tools/release.sh --rebuild --release N [--settings FILE] [--output DIR]
#       builds the release executable without signing it and prints its SHA-256
#
# The build is reproducible: the same commit, release number and settings give
# the same bytes on any machine with the same Debian toolchain, whatever the
# folders and the time (tools/check_reproducible.sh checks it). It runs in
# build-release/tree of a clean checkout, with the dependencies of tools/deps.sh;
# DIR defaults to build-release/release-N. The settings default to
# tools/release_settings.txt: repository, USA digest and trusted keys.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
readonly SIGNED_MODE=sign CHECK_MODE=check REBUILD_MODE=rebuild

die() { printf 'release: error: %s\n' "$*" >&2; exit 1; }
log() { printf 'release: %s\n' "$*" >&2; }
usage() { sed -n '2,13p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' >&2; exit 2; }

# [SECTION] Arguments

mode=$SIGNED_MODE
release_number=""
key_file=""
settings_file=$repo/tools/release_settings.txt
output_dir=""
version_file=""
check_executable=""
while [[ $# -gt 0 ]]; do
  case $1 in
    --release) [[ $# -ge 2 ]] || usage; release_number=$2; shift 2 ;;
    --key) [[ $# -ge 2 ]] || usage; key_file=$2; shift 2 ;;
    --settings) [[ $# -ge 2 ]] || usage; settings_file=$2; shift 2 ;;
    --output) [[ $# -ge 2 ]] || usage; output_dir=$2; shift 2 ;;
    --check) [[ $# -ge 2 ]] || usage; mode=$CHECK_MODE; version_file=$2; shift 2 ;;
    --executable) [[ $# -ge 2 ]] || usage; check_executable=$2; shift 2 ;;
    --rebuild) mode=$REBUILD_MODE; shift ;;
    -h | --help) usage ;;
    *) die "unknown argument '$1' (see tools/release.sh --help)" ;;
  esac
done

absolute() { (cd "$(dirname "$1")" && printf '%s/%s\n' "$(pwd)" "$(basename "$1")"); }
[[ -f $settings_file ]] || die "no release settings file $settings_file"
settings_file=$(absolute "$settings_file")

expected_commit=""
expected_sha256=""
if [[ $mode == "$CHECK_MODE" ]]; then
  [[ -f $version_file ]] || die "no version file $version_file"
  [[ -z $key_file ]] || die "--check signs nothing: leave out --key"
  expected_commit=$(sed -n 's/^commit \([0-9a-f]\{40\}\)\r\{0,1\}$/\1/p' "$version_file" | head -n1)
  expected_sha256=$(sed -n 's/^sha256 \([0-9A-Fa-f]\{64\}\)\r\{0,1\}$/\1/p' "$version_file" | head -n1)
  [[ -n $expected_commit && -n $expected_sha256 ]] ||
    die "$version_file has no 'commit' and 'sha256' lines: is it a launcher release's version.txt?"
  file_release=$(sed -n 's/^release \([0-9]\{1,\}\)\r\{0,1\}$/\1/p' "$version_file" | head -n1)
  if [[ -z $release_number ]]; then
    release_number=${file_release:-0}
  elif [[ -n $file_release && $file_release != "$release_number" ]]; then
    die "$version_file names release $file_release, not $release_number"
  fi
  expected_sha256=$(tr 'a-f' 'A-F' <<<"$expected_sha256")
  if [[ -n $check_executable ]]; then
    [[ -f $check_executable ]] || die "no executable $check_executable"
    check_executable=$(absolute "$check_executable")
    given=$(sha256sum -- "$check_executable" | cut -d' ' -f1 | tr 'a-f' 'A-F')
    [[ $given == "$expected_sha256" ]] ||
      die "$check_executable is not the executable $version_file describes (its SHA-256 is $given)"
  fi
else
  [[ -z $check_executable ]] || die "--executable belongs to --check"
  [[ -n $release_number ]] || die "give the release number: --release N (a whole number from 1)"
  [[ $release_number =~ ^[1-9][0-9]{0,17}$ ]] ||
    die "the release number must be a whole number from 1 (0 is a developer build): '$release_number'"
fi
[[ $release_number =~ ^(0|[1-9][0-9]{0,17})$ ]] || die "the release number must be a whole number: '$release_number'"
if [[ $mode == "$SIGNED_MODE" ]]; then
  [[ -n $key_file ]] || die "give the signing key: --key KEY.pem (or --rebuild to build without signing)"
  [[ -f $key_file ]] || die "no signing key $key_file"
  key_file=$(absolute "$key_file")
elif [[ $mode == "$REBUILD_MODE" && -n $key_file ]]; then
  die "--rebuild signs nothing: leave out --key"
fi

# [SECTION] Release settings

repository=""
usa_digest=""
trusted_keys=()
line_number=0
while IFS= read -r line || [[ -n $line ]]; do
  line_number=$((line_number + 1))
  line=${line%$'\r'}
  [[ $line =~ ^[[:space:]]*(#|$) ]] && continue
  name=${line%% *}
  value=${line#* }
  [[ $name != "$line" && -n $value ]] || die "$settings_file:$line_number: expected 'NAME VALUE', got '$line'"
  case $name in
    repository) repository=$value ;;
    usa-digest) usa_digest=$value ;;
    trusted-key) trusted_keys+=("$value") ;;
    *) die "$settings_file:$line_number: unknown setting '$name' (repository, usa-digest, trusted-key)" ;;
  esac
done <"$settings_file"
[[ -n $repository ]] || die "$settings_file names no repository"
[[ -n $usa_digest ]] || die "$settings_file names no usa-digest"
joined_keys=$(IFS=';'; printf '%s' "${trusted_keys[*]}")

signing_public_key=""
if [[ $mode == "$SIGNED_MODE" ]]; then
  if [[ ${#trusted_keys[@]} -eq 0 ]]; then
    die "the release settings ($settings_file) trust no key: the launcher built from them would take" \
        "any release, signed or not, so it is not signed. Add the project's public key as a" \
        "'trusted-key' line (tools/write_version_file.py --public-key KEY.pem prints it) and commit it."
  fi
  signing_public_key=$(python3 "$repo/tools/write_version_file.py" --public-key "$key_file") ||
    die "cannot read the signing key $key_file"
  found=""
  for key in "${trusted_keys[@]}"; do
    [[ $key == "$signing_public_key" ]] && found=1
  done
  [[ -n $found ]] || die "$key_file is not one of the keys the release settings trust" \
                         "(its public half is $signing_public_key): launchers would refuse this release"
fi
if [[ $usa_digest =~ ^0{64}$ ]]; then
  log "warning: the release settings hold the placeholder USA digest: this launcher confirms no disc as the USA release"
fi

# [SECTION] The checkout

command -v git >/dev/null || die "git is missing"
git -C "$repo" rev-parse --verify -q HEAD >/dev/null || die "$repo is not a git checkout with a commit"
commit=$(git -C "$repo" rev-parse HEAD)
dirty=$(git -C "$repo" status --porcelain)
[[ -z $dirty ]] || die "the checkout has changes that are not committed; a release is built from a commit alone:"$'\n'"$dirty"
if [[ $mode == "$CHECK_MODE" && $commit != "$expected_commit" ]]; then
  die "$version_file describes commit $expected_commit, but $commit is checked out: git checkout $expected_commit"
fi

# [SECTION] Build

build_dir=$repo/build-release/tree
output_dir=${output_dir:-$repo/build-release/release-$release_number}
mkdir -p -- "$output_dir"
output_dir=$(cd "$output_dir" && pwd)

# The commit's time stands for "now" in everything the build dates.
SOURCE_DATE_EPOCH=$(git -C "$repo" log -1 --format=%ct HEAD)
export SOURCE_DATE_EPOCH
"$repo/tools/setup.sh"
prefix=$("$repo/tools/deps.sh" Release | tail -n1)
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
rm -rf -- "$build_dir"
log "building commit $commit as release $release_number in $build_dir"
cmake -S "$repo" -B "$build_dir" "${generator[@]}" \
  -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$prefix" \
  -DQUILLMAR_BUILD_TESTS=OFF \
  -DQUILLMAR_RELEASE_NUMBER="$release_number" \
  -DQUILLMAR_REPOSITORY_URL="$repository" \
  -DQUILLMAR_USA_DIGEST="$usa_digest" \
  -DQUILLMAR_TRUSTED_KEYS="$joined_keys" >&2
cmake --build "$build_dir" --target ProjectQuillmar --parallel "$(nproc)" >&2
built=$build_dir/bin/ProjectQuillmar.exe
[[ -f $built ]] || die "the build made no $built"
sha256=$(sha256sum -- "$built" | cut -d' ' -f1 | tr 'a-f' 'A-F')

# [SECTION] Outcome

case $mode in
  "$REBUILD_MODE")
    cp -- "$built" "$output_dir/ProjectQuillmar.exe"
    printf 'commit %s\nrelease %s\nsha256 %s\nexecutable %s\n' "$commit" "$release_number" "$sha256" \
      "$output_dir/ProjectQuillmar.exe"
    ;;
  "$CHECK_MODE")
    if [[ $sha256 != "$expected_sha256" ]]; then
      printf 'DIFFERENT: commit %s as release %s builds to SHA-256 %s; %s says %s\n' "$commit" \
        "$release_number" "$sha256" "$version_file" "$expected_sha256"
      if [[ -n $check_executable ]]; then
        cmp -- "$check_executable" "$built" | sed 's/^/first difference: /' || true
      fi
      exit 1
    fi
    if [[ -n $check_executable ]] && ! cmp -s -- "$check_executable" "$built"; then
      die "the digests match but the bytes differ: $(cmp -- "$check_executable" "$built" || true)"
    fi
    printf 'identical: commit %s as release %s builds to SHA-256 %s, as %s says\n' "$commit" "$release_number" \
      "$sha256" "$version_file"
    ;;
  "$SIGNED_MODE")
    # The built launcher must trust the key that signs it; the settings said
    # so, the bytes must too (the build constants carry the keys as text).
    if ! grep -qaF -- "$signing_public_key" "$built"; then
      die "the built $built does not hold the signing key's public half: it would trust no key; not signed"
    fi
    rm -f -- "$output_dir/ProjectQuillmar.exe" "$output_dir/version.txt" "$output_dir/SHA256SUMS"
    cp -- "$built" "$output_dir/ProjectQuillmar.exe"
    python3 "$repo/tools/write_version_file.py" "$output_dir/ProjectQuillmar.exe" --key "$key_file" \
      --release "$release_number" -o "$output_dir/version.txt" ||
      die "tools/write_version_file.py could not write version.txt"
    grep -qx "sha256 $sha256" "$output_dir/version.txt" || die "version.txt does not carry the executable's SHA-256"
    (cd "$output_dir" && sha256sum ProjectQuillmar.exe version.txt >SHA256SUMS)
    cat <<EOF
Release $release_number of commit $commit
  SHA-256 of ProjectQuillmar.exe: $sha256

Upload to the "launcher-latest" release of $repository,
replacing the earlier assets, the executable first:
  $output_dir/ProjectQuillmar.exe
  $output_dir/version.txt
  $output_dir/SHA256SUMS

Anyone can check it: in a clone, git checkout $commit, then
  tools/release.sh --check version.txt --executable ProjectQuillmar.exe
EOF
    ;;
esac

#!/usr/bin/env bash
# tools/release.sh as a release manager and a checker meet it, in a clean
# clone of the checkout's HEAD: what it refuses before it builds anything
# (above all, to sign a launcher that would trust no key), and a rebuild
# checked against a version.txt: the release's own digest is confirmed,
# another digest or another executable is refused.
#
#   tests/update/release_script_test.sh REPO KEY_ONE.pem KEY_TWO.pem WORK_DIR
set -euo pipefail

repo=$1
key_one=$2
key_two=$3
work=$4
failures=0
fail() { printf 'FAILED: %s\n' "$*"; failures=$((failures + 1)); }

rm -rf -- "$work"
mkdir -p -- "$work"
clone=$work/clone
git clone --quiet --no-local --no-checkout -- "$repo" "$clone"
commit=$(git -C "$repo" rev-parse HEAD)
git -C "$clone" cat-file -e "$commit^{commit}" 2>/dev/null || git -C "$clone" fetch --quiet -- "$repo" "$commit"
git -C "$clone" -c advice.detachedHead=false checkout --quiet "$commit"

public_one=$(python3 "$repo/tools/write_version_file.py" --public-key "$key_one")
public_two=$(python3 "$repo/tools/write_version_file.py" --public-key "$key_two")
settings() {
  printf 'repository https://localhost/quillmar-test/releases\n'
  printf 'usa-digest %s\n' "$(printf '0123456789ABCDEF%.0s' 1 2 3 4)"
  local key
  for key in "$@"; do printf 'trusted-key %s\n' "$key"; done
}
settings >"$work/no-key.txt"
settings "$public_two" >"$work/key-two.txt"
settings "$public_two" "$public_one" >"$work/both-keys.txt"
printf 'commit %s\nsha256 %064d\n' "$(printf 'a%.0s' {1..40})" 0 >"$work/other-commit.txt"
printf 'not a version file\n' >"$work/not-a-version-file.txt"

# expect_refusal NAME TEXT ARGUMENTS...: release.sh ends non-zero, saying TEXT,
# and writes no release files.
expect_refusal() {
  local name=$1 text=$2
  shift 2
  local output=$work/out-$RANDOM
  local status=0
  "$clone/tools/release.sh" --output "$output" "$@" >"$work/stdout" 2>"$work/stderr" || status=$?
  if [[ $status -eq 0 ]]; then
    fail "$name: release.sh succeeded"
  elif ! grep -qF -- "$text" "$work/stderr"; then
    fail "$name: release.sh did not say \"$text\"; it said: $(cat "$work/stderr")"
  fi
  if [[ -n $(find "$output" -name version.txt -o -name SHA256SUMS -o -name ProjectQuillmar.exe 2>/dev/null) ]]; then
    fail "$name: release files were written"
  fi
}

# name | what it says | arguments
expect_refusal "settings that trust no key" "trust no key" \
  --release 3 --key "$key_one" --settings "$work/no-key.txt"
expect_refusal "a signing key the settings do not trust" "is not one of the keys the release settings trust" \
  --release 3 --key "$key_one" --settings "$work/key-two.txt"
expect_refusal "no release number" "give the release number" --key "$key_one" --settings "$work/both-keys.txt"
expect_refusal "release 0" "whole number from 1" --release 0 --key "$key_one" --settings "$work/both-keys.txt"
expect_refusal "a release number with a leading zero" "whole number from 1" \
  --release 07 --key "$key_one" --settings "$work/both-keys.txt"
expect_refusal "a release number that is no number" "whole number from 1" \
  --release 1.5 --key "$key_one" --settings "$work/both-keys.txt"
expect_refusal "no signing key" "give the signing key" --release 3 --settings "$work/both-keys.txt"
expect_refusal "a signing key that is not there" "no signing key" \
  --release 3 --key "$work/missing.pem" --settings "$work/both-keys.txt"
expect_refusal "a version file that is none" "has no 'commit' and 'sha256' lines" \
  --check "$work/not-a-version-file.txt" --settings "$work/both-keys.txt"
expect_refusal "a version file of another commit" "but $commit is checked out" \
  --check "$work/other-commit.txt" --settings "$work/both-keys.txt"
touch "$clone/launcher/stray.cpp"
expect_refusal "a checkout with a file that is not committed" "changes that are not committed" \
  --release 3 --key "$key_one" --settings "$work/both-keys.txt"
rm -f -- "$clone/launcher/stray.cpp"

# A rebuild, and the checks of a version.txt against further rebuilds.
if ! "$clone/tools/release.sh" --rebuild --release 3 --settings "$work/both-keys.txt" --output "$work/rebuilt" \
    >"$work/rebuild.out" 2>"$work/rebuild.log"; then
  tail -n 30 "$work/rebuild.log"
  fail "the rebuild failed"
else
  built=$work/rebuilt/ProjectQuillmar.exe
  sha256=$(sed -n 's/^sha256 //p' "$work/rebuild.out")
  [[ $sha256 == "$(sha256sum -- "$built" | cut -d' ' -f1 | tr 'a-f' 'A-F')" ]] ||
    fail "the rebuild printed a SHA-256 that is not its executable's: $(cat "$work/rebuild.out")"
  grep -qaF -- "$public_two,$public_one" "$built" || fail "the rebuilt launcher does not trust the settings' two keys"
  grep -qaF -- "ProjectQuillmar-commit:$commit" "$built" || fail "the rebuilt launcher does not name commit $commit"
  printf 'release 3\ncommit %s\nsha256 %s\nsignature %0128d\n' "$commit" "$sha256" 0 >"$work/version.txt"
  cp -- "$built" "$work/changed.exe"
  printf 'X' | dd of="$work/changed.exe" bs=1 seek=4096 conv=notrunc status=none

  # The release's own file is confirmed, by digest and byte for byte.
  if ! "$clone/tools/release.sh" --check "$work/version.txt" --executable "$built" --settings "$work/both-keys.txt" \
      >"$work/check.out" 2>"$work/check.log"; then
    fail "the check of the rebuild's own version.txt failed: $(cat "$work/check.out") $(tail -n 5 "$work/check.log")"
  else
    grep -q "^identical: commit $commit as release 3 builds to SHA-256 $sha256" "$work/check.out" ||
      fail "the check did not say identical: $(cat "$work/check.out")"
  fi
  # Another executable than the one version.txt describes: refused before building.
  expect_refusal "an executable that is not the one of version.txt" "is not the executable" \
    --check "$work/version.txt" --executable "$work/changed.exe" --settings "$work/both-keys.txt"
  # A version.txt whose digest no build of this commit gives.
  sed "s/^sha256 .*/sha256 $(printf '%064d' 7)/" "$work/version.txt" >"$work/wrong-digest.txt"
  status=0
  "$clone/tools/release.sh" --check "$work/wrong-digest.txt" --settings "$work/both-keys.txt" \
    >"$work/wrong.out" 2>"$work/wrong.log" || status=$?
  [[ $status -ne 0 ]] || fail "a version.txt with another digest was confirmed"
  grep -q "^DIFFERENT: commit $commit as release 3 builds to SHA-256 $sha256" "$work/wrong.out" ||
    fail "the check of another digest did not say DIFFERENT: $(cat "$work/wrong.out") $(tail -n 5 "$work/wrong.log")"

  # The release itself, signed: the rebuild's very bytes, a version.txt for
  # release 3 of this commit whose signature verifies with the signing key's
  # public half, a SHA256SUMS of both, and what to upload.
  if ! "$clone/tools/release.sh" --release 3 --key "$key_one" --settings "$work/both-keys.txt" \
      --output "$work/signed" >"$work/signed.out" 2>"$work/signed.log"; then
    fail "the signed release failed: $(tail -n 10 "$work/signed.log")"
  else
    cmp -s -- "$work/signed/ProjectQuillmar.exe" "$built" || fail "the signed release is not the rebuild's bytes"
    (cd "$work/signed" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not check the release's files"
    for line in "release 3" "commit $commit" "sha256 $sha256"; do
      grep -qx -- "$line" "$work/signed/version.txt" || fail "version.txt has no line \"$line\""
    done
    python3 - "$key_one" "$work/signed/version.txt" <<'PY' || fail "the signature in version.txt does not verify"
import os, subprocess, sys, tempfile

key, version = sys.argv[1], sys.argv[2]
fields = dict(line.split(" ", 1) for line in open(version).read().splitlines())
text = "ProjectQuillmar launcher release\nrelease {}\ncommit {}\nsha256 {}\n".format(
    fields["release"], fields["commit"], fields["sha256"]).encode()
raw = bytes.fromhex(fields["signature"])


def der_integer(value):
    value = value.lstrip(b"\0") or b"\0"
    if value[0] & 0x80:
        value = b"\0" + value
    return b"\x02" + bytes([len(value)]) + value


body = der_integer(raw[:32]) + der_integer(raw[32:])
with tempfile.TemporaryDirectory() as folder:
    public, signature = os.path.join(folder, "public.pem"), os.path.join(folder, "signature.der")
    subprocess.run(["openssl", "pkey", "-in", key, "-pubout", "-out", public], check=True, capture_output=True)
    with open(signature, "wb") as f:
        f.write(b"\x30" + bytes([len(body)]) + body)
    checked = subprocess.run(["openssl", "dgst", "-sha256", "-verify", public, "-signature", signature],
                             input=text, capture_output=True)
sys.exit(checked.returncode)
PY
    grep -qF "Upload to the \"launcher-latest\" release" "$work/signed.out" ||
      fail "the signed release did not say what to upload: $(cat "$work/signed.out")"
  fi
fi

if [[ $failures -gt 0 ]]; then
  printf '%d failed\n' "$failures"
  exit 1
fi
printf 'release script: every case held\n'

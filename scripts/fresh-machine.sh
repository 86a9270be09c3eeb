#!/usr/bin/env bash
# The fresh-machine check: the README's steps as a new user takes them, on a minimal Debian root
# where nothing else is installed. Run it after a change to what the tests or the scripts call (a
# new program started, a new package, a new library), as root, for each release the commands are
# checked on:
#
#   sudo ./scripts/fresh-machine.sh [--loaded | --loaded-after | --ci] [RELEASE] [COMMIT]
#
# RELEASE is trixie (Debian 13, the current stable; the default) or bookworm (Debian 12); COMMIT
# defaults to main's newest commit. The first run of a release makes its root with debootstrap
# (variant minbase) and keeps it for later runs in RELEASE/base/ under $QUILLBOX_FRESH_DIR (default
# ~/.cache/quillbox/fresh-machine, outside the repository). Each run works on a copy of it (run/):
# installs git and ca-certificates as the README says, clones this repository at COMMIT, and runs
# command 1 (./scripts/run.sh) and command 2 (./scripts/test.sh) there as root, in a mount
# namespace of its own: /proc, /sys, /dev, /dev/pts, /dev/shm and /tmp are mounted for the run
# alone, so nothing stays mounted when it ends. Then it compiles every file of the repository once
# more, each in a unit of its own (-DQUILLBOX_UNITY=OFF): the normal build puts several files in a
# unit, where one file's include can stand in for another's missing one, and a newer standard
# library brings in fewer headers through its others.
# It prints the figures: packages installed, minutes of each step, tests passed in each build,
# files compiled alone, whether command 1 saved its picture, and what the run left in /tmp. The
# logs, the picture and the figures stay in last/; the copy stays in run/ until the next run. Each
# release has its own folder, so two releases may be checked at once.
#
# --loaded runs command 2 under load in place of the plain run: the loaded check
# (scripts/loaded-test.sh --runs 1), with a busy loop on every core. --loaded-after runs the plain
# command 2 first and then the loaded check of its two halves' suites on the builds it made
# (scripts/loaded-test.sh --suites --runs 1). The loaded check's figures (minutes, slowest tests)
# join the others.
#
# --ci runs what CI runs and nothing else: after the clone, .ci/run alone, so that its minutes
# include the install of every package. Pinned to two cores, it is the CI-time check:
#
#   sudo taskset -c 0,1 ./scripts/fresh-machine.sh --ci bookworm
#
# The Debian mirror is the one apt is configured with here for the release, else the one of this
# machine's own release (QUILLBOX_FRESH_MIRROR overrides it).
# Not part of command 2: it takes about half an hour on a loaded machine.
set -euo pipefail
# The whole script is read before it runs: a checkout during the half hour changes nothing here.
{
repo=$(cd "$(dirname "$0")/.." && pwd)
if [ "$(id -u)" -ne 0 ]; then
  echo "$0: run it as root (debootstrap, chroot and mount need it)" >&2
  exit 2
fi
# How command 2 runs: plain, under load in its place, or plain and then its suites under load.
loaded=plain
while [[ ${1:-} == --* ]]; do
  case $1 in
    --loaded) loaded=instead ;;
    --loaded-after) loaded=after ;;
    --ci) loaded=ci ;;
    *) echo "usage: $0 [--loaded | --loaded-after | --ci] [RELEASE] [COMMIT]" >&2; exit 2 ;;
  esac
  shift
done
for tool in debootstrap unshare chroot git; do
  command -v "$tool" >/dev/null || { echo "$0: $tool is not installed" >&2; exit 2; }
done
# The releases the commands are checked on; the first is the default.
releases=(trixie bookworm)
suite=${releases[0]}
for release in "${releases[@]}"; do
  if [ "${1:-}" = "$release" ]; then
    suite=$release
    shift
    break
  fi
done
commit=$(git -C "$repo" rev-parse --verify "${1:-main}^{commit}" 2>/dev/null) || {
  echo "$0: ${1:-main} is neither a release (${releases[*]}) nor a commit in $repo" >&2
  exit 2
}
origin=$(cd "$(git -C "$repo" rev-parse --git-common-dir)" && pwd)
top=${QUILLBOX_FRESH_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/quillbox/fresh-machine}
mkdir -p "$top"
top=$(cd "$top" && pwd)
case "$top/" in
  "$repo"/*) echo "$0: QUILLBOX_FRESH_DIR must lie outside the repository" >&2; exit 2 ;;
esac
dir=$top/$suite
mkdir -p "$dir"

# The URI apt is configured with for a suite (deb822 .sources files and one-line .list files).
apt_uri() {
  local want=$1 file
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    case "$file" in
      *.sources)
        awk -v want="$want" '
          function flush() { if (uri != "" && suites ~ ("(^| )" want "( |$)")) { print uri; found = 1; exit } uri = ""; suites = "" }
          /^[[:space:]]*$/ { flush(); next }
          /^URIs:/ { uri = $2 } /^Suites:/ { $1 = ""; suites = $0 " " }
          END { if (!found) flush() }' "$file" ;;
      *)
        awk -v want="$want" '$1 == "deb" { i = 2; if ($i ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
                                            if ($(i + 1) == want) { print $i; exit } }' "$file" ;;
    esac
  done | head -n 1
}
# A release apt is not configured with here comes from the archive of this machine's own release.
host_suite=$( . /etc/os-release 2>/dev/null && echo "${VERSION_CODENAME:-}")
mirror=${QUILLBOX_FRESH_MIRROR:-$(apt_uri "$suite")}
[ -n "$mirror" ] || [ -z "$host_suite" ] || mirror=$(apt_uri "$host_suite")
security=$(apt_uri "$suite-security")
[ -n "$security" ] || [ -z "$host_suite" ] || security=$(apt_uri "$host_suite-security")
if [ -z "$mirror" ]; then
  echo "$0: no Debian mirror for $suite in apt's sources; set QUILLBOX_FRESH_MIRROR" >&2
  exit 2
fi

# The minimal root, made once.
base=$dir/base
if [ ! -x "$base/bin/bash" ]; then
  echo "== making a minimal Debian $suite root in $base (debootstrap, once) =="
  rm -rf "$base.partial"
  debootstrap --variant=minbase "$suite" "$base.partial" "$mirror" >"$dir/debootstrap.log" 2>&1 || {
    tail -n 20 "$dir/debootstrap.log" >&2
    echo "$0: debootstrap failed (whole log: $dir/debootstrap.log)" >&2
    exit 1
  }
  mv "$base.partial" "$base"
fi

# This run's copy of the root, its /tmp and its results.
root=$dir/run
last=$dir/last
rm -rf "$root" "$last" "$dir/tmp"
echo "== copying the root to $root =="
cp -a --reflink=auto "$base" "$root"
mkdir -p "$last" "$dir/tmp" "$root/origin.git"
chmod 1777 "$dir/tmp"
cp -L /etc/resolv.conf "$root/etc/resolv.conf"
{
  echo "deb $mirror $suite main"
  echo "deb $mirror $suite-updates main"
  [ -z "$security" ] || echo "deb $security $suite-security main"
} >"$root/etc/apt/sources.list"
# As in any container: packages do not start services inside the root.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"

# What runs inside: the README's steps, timed, each figure to /root/fresh/.
cat >"$root/root/fresh-steps.sh" <<'STEPS'
#!/bin/bash
set -u
commit=$1 loaded=$2
out=/root/fresh
mkdir -p "$out"
packages() { dpkg-query -W -f='${Status}\n' | grep -c 'install ok installed'; }
step() {  # name, command...: runs the command with its output in $out/<name>.log and the figures
  local name=$1; shift
  local before start status=0
  before=$(packages)
  start=$(date +%s)
  "$@" >"$out/$name.log" 2>&1 || status=$?
  echo "$name status=$status seconds=$(($(date +%s) - start)) packages=$(($(packages) - before))" >>"$out/figures"
  echo "$name: status $status"
  return "$status"
}
echo "packages in the minimal root: $(packages)" >>"$out/figures"
step get-repository bash -c "apt-get update -qq && apt-get install -y -qq --no-install-recommends git ca-certificates &&
  git clone -q --no-hardlinks --no-checkout /origin.git /root/quillbox && git -C /root/quillbox checkout -q --detach $commit" ||
  exit 1
cd /root/quillbox
if [ "$loaded" = ci ]; then
  # Each line of its output with the time it came, to see where the minutes went.
  step ci bash -c './.ci/run 2>&1 | while IFS= read -r line; do printf "%(%T)T %s\n" -1 "$line"; done
                   exit "${PIPESTATUS[0]}"'
  exit 0
fi
step command-1 ./scripts/run.sh
case $loaded in
  plain) step command-2 ./scripts/test.sh ;;
  instead) step command-2-loaded ./scripts/loaded-test.sh --runs 1 ;;
  after) step command-2 ./scripts/test.sh
         step loaded-suites ./scripts/loaded-test.sh --suites --runs 1 ;;
esac
# Every file compiled in a unit of its own, with what command 2 installed: a header a file uses
# and does not include shows at that file. The build type None compiles without optimisation.
step one-file-units bash -c "cmake -S . -B build-one-file-units -G Ninja -DCMAKE_BUILD_TYPE=None -DQUILLBOX_UNITY=OFF &&
  cmake --build build-one-file-units -j \$(nproc) -- -k 0"
exit 0
STEPS
chmod 755 "$root/root/fresh-steps.sh"

case $loaded in
  instead) under=", command 2 under load" ;;
  after) under=", then command 2's suites under load" ;;
  ci) under=", .ci/run alone on $(nproc) cores" ;;
  *) under="" ;;
esac
echo "== the README's steps on the fresh Debian $suite root$under, commit $(git -C "$repo" log -1 --format='%h %s' "$commit") =="
unshare --mount --propagation private -- bash -euc '
  root=$1 origin=$2 tmp=$3 commit=$4 loaded=$5
  mount -t proc proc "$root/proc"
  mount --rbind /sys "$root/sys"
  mount --make-rslave "$root/sys"
  mount --bind /dev "$root/dev"
  mount --bind /dev/pts "$root/dev/pts"
  mount -t tmpfs -o mode=1777,nosuid,nodev shm "$root/dev/shm"
  mount --bind "$tmp" "$root/tmp"
  mount --bind "$origin" "$root/origin.git"
  mount -o remount,bind,ro "$root/origin.git"
  exec chroot "$root" /usr/bin/env -i HOME=/root TERM="${TERM:-dumb}" \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin /root/fresh-steps.sh "$commit" "$loaded"
' fresh "$root" "$origin" "$dir/tmp" "$commit" "$loaded" || true

# Whatever the run left running inside the root is ended: it would keep the namespace alive.
left_running=""
for proc in /proc/[0-9]*; do
  [ "$(readlink "$proc/root" 2>/dev/null)" = "$root" ] || continue
  left_running+="$(cat "$proc/comm" 2>/dev/null) (${proc#/proc/}) "
  kill -KILL "${proc#/proc/}" 2>/dev/null || true
done

# The figures.
cp -a "$root/root/fresh/." "$last/" 2>/dev/null || true
picture=$root/root/quillbox/screenshots/Orventa.png
[ -f "$picture" ] && cp "$picture" "$last/Orventa.png"
{
  echo "Fresh-machine check on Debian $suite of $(git -C "$repo" log -1 --format='%h %s' "$commit")"
  grep '^packages in' "$last/figures" 2>/dev/null || true
  while read -r name status seconds packages; do
    [ "$name" = packages ] && continue
    printf '%-17s %s, %s packages installed, %d min %02d s\n' "$name:" \
      "$([ "${status#status=}" = 0 ] && echo passed || echo "FAILED (${status})")" "${packages#packages=}" \
      $((${seconds#seconds=} / 60)) $((${seconds#seconds=} % 60))
  done < <(grep -v '^packages in' "$last/figures" 2>/dev/null || true)
  if [ -f "$last/one-file-units.log" ]; then
    echo "files compiled alone: $(grep -c 'Building CXX object' "$last/one-file-units.log"), failed: $(grep -c '^FAILED: ' "$last/one-file-units.log")"
  fi
  if [ -f "$last/Orventa.png" ]; then
    echo "command 1's picture: $last/Orventa.png"
  elif [ "$loaded" != ci ]; then
    echo "command 1's picture: none saved"
  fi
  for log in command-2 command-2-loaded loaded-suites ci; do
    [ -f "$last/$log.log" ] || continue
    case $log in command-2 | ci) ;; *) echo "$log:" ;; esac
    awk '{ sub(/^[0-9][0-9]:[0-9][0-9]:[0-9][0-9] /, "") }  # the ci step stamps its lines
         /^== normal build ==/ { half = "normal build" } /^== sanitizer build/ { half = "sanitizer build" }
         /tests passed, [0-9]+ tests failed out of/ { print "tests, " half ": " $0 }
         /^(All suites passed\.|FAILED: )/' "$last/$log.log"
    # The loaded check's own figures, its last lines: its runs' minutes and slowest tests.
    case $log in command-2 | ci) continue ;; esac
    awk '/^== loaded check:/ { n = NR } { line[NR] = $0 }
                                   END { for (i = n + 1; n && i <= NR; i++) print line[i] }' "$last/$log.log"
  done
  [ -z "$left_running" ] || echo "left running (ended now): $left_running"
  left=$(cd "$dir/tmp" && find . -mindepth 1 -maxdepth 1 ! -name .X11-unix ! -name .ICE-unix | sort)
  if [ -n "$left" ]; then
    echo "left in /tmp: $(echo "$left" | sed 's|^\./||' | tr '\n' ' ')"
  else
    echo "left in /tmp: nothing"
  fi
} | tee "$last/summary.txt"
echo "Logs: $last"
case $loaded in
  plain) command_2_steps=(command-2) ;;
  instead) command_2_steps=(command-2-loaded) ;;
  after) command_2_steps=(command-2 loaded-suites) ;;
esac
steps=(command-1 "${command_2_steps[@]}" one-file-units)
[ "$loaded" != ci ] || steps=(ci)
for name in "${steps[@]}"; do
  grep -q "^$name status=0 " "$last/figures" 2>/dev/null || exit 1
done
exit
}

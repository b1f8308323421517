#!/usr/bin/env bash
# A FAT or exFAT disk image mounted through FUSE, for running end-to-end
# tests on the file systems that boards move files on (no hard links, no
# no-replace rename, names without case, no mode bits on FAT).
#
#   disk_image.sh mount KIND FOLDER     KIND is exfat or fat
#   disk_image.sh unmount KIND FOLDER
#   disk_image.sh run KIND FOLDER PROGRAM [ARGS...]
#
# mount makes FOLDER/image, mounts it on FOLDER/disk and always succeeds:
# where the machine cannot mount (no root, no /dev/fuse, a tool missing) it
# writes the reason to FOLDER/unavailable instead. Once mounted, small probes
# with plain tools look for the FUSE daemon's known defects and write the
# ones this disk shows to FOLDER/defects, one word a line (see probe below).
# run starts PROGRAM with BBS_SCRATCH_ROOT=FOLDER/disk (the tests' scratch
# folders go there) and BBS_SCRATCH_DEFECTS=FOLDER/defects (the test cases
# a defect spoils skip themselves, naming it), or prints the reason and
# exits 77, which CTest counts as skipped.
set -uo pipefail

action=$1 kind=$2 folder=$3
shift 3
image=$folder/image disk=$folder/disk

unavailable() {
  echo "$1" > "$folder/unavailable"
  echo "$kind disk not mounted: $1"
  exit 0
}

# Read from the kernel's table: a look at the folder itself could hang.
is_mounted() { grep -qs " $disk " /proc/mounts; }

# A FUSE daemon can stop answering (fusefat does at times): the mount is
# then given up rather than waited for.
answers() { timeout 10 ls "$disk" > /dev/null 2>&1; }

daemon_pid() { pgrep -f -x "(fusefat|mount.exfat-fuse) .* $disk" 2> /dev/null | head -1; }

unmount() {
  local pid
  pid=$(daemon_pid)
  # A daemon that stopped answering is ended first, or the unmount waits for it.
  if [[ -n $pid ]] && ! answers; then
    kill -9 "$pid" 2> /dev/null
    sleep 1
  fi
  if is_mounted; then
    timeout 20 fusermount3 -u "$disk" 2> /dev/null || timeout 20 fusermount -u "$disk" 2> /dev/null ||
      timeout 20 fusermount3 -uz "$disk" 2> /dev/null || umount -l "$disk" 2> /dev/null
  fi
  if [[ -n $pid ]] && kill -0 "$pid" 2> /dev/null; then
    sleep 1
    kill "$pid" 2> /dev/null
  fi
  if [[ -f $folder/loop ]]; then
    losetup -d "$(cat "$folder/loop")" 2> /dev/null
    rm -f "$folder/loop"
  fi
}

# Each probe does on the disk what a test does, the same on the machine's
# own temporary folder, and compares: a defect is a difference the daemon
# makes, shown without any program of ours.
#   overwrite   through one open file, a write before the previous write
#               lands elsewhere (a brand in place comes out wrong)
#   append      a file written and closed takes no appended bytes (EPERM):
#               the tester's append to a log is refused
#   case-stale  a file written under one spelling of its name is seen under
#               another spelling with its old size for a second: the kernel
#               takes the two names for two files and keeps each one's facts
#   chmod       a change of mode is refused (ENOSYS), also the one that
#               std::filesystem::copy_file makes
#   rewrite     a file written again, longer, cannot be removed afterwards:
#               the daemon spins on the unlink and answers nothing more
#               (probed last; a disk it hangs is made afresh)
#   case-locks  for the same reason a lock taken under one spelling does not
#               keep out a lock under another
probe() {
  local on=$disk/probe.$$ off
  off=$(mktemp -d) || return
  mkdir -p "$on" || { rm -rf "$off"; return; }
  : > "$folder/defects"
  if command -v python3 > /dev/null; then
    local script='import os, sys
with open(sys.argv[1], "wb") as f: f.write(b"GIF87a0123456789;")
fd = os.open(sys.argv[1], os.O_RDWR)
os.pwrite(fd, b"!", 16)
os.pwrite(fd, b"9", 4)
os.close(fd)'
    python3 -c "$script" "$on/over.gif" 2> /dev/null
    python3 -c "$script" "$off/over.gif"
    cmp -s "$on/over.gif" "$off/over.gif" || echo overwrite >> "$folder/defects"
  else
    echo overwrite >> "$folder/defects" # not probed: taken to be there
  fi
  for place in "$on" "$off"; do
    printf 'one\r\n' > "$place/append.log" && printf 'two\r\n' >> "$place/append.log"
  done 2> /dev/null
  cmp -s "$on/append.log" "$off/append.log" || echo append >> "$folder/defects"
  printf 'one\r\n' > "$on/case.txt"
  stat "$on/case.txt" > /dev/null
  printf 'one\r\ntwo\r\n' | tee "$on/CASE.TXT" > "$off/case.txt"
  cmp -s "$on/case.txt" "$off/case.txt" || echo case-stale >> "$folder/defects"
  touch "$on/mode.txt"
  chmod 0644 "$on/mode.txt" 2> /dev/null || echo chmod >> "$folder/defects"
  if command -v flock > /dev/null; then
    flock -x "$on/CASE.TXT" flock -n -x "$on/case.txt" true && echo case-locks >> "$folder/defects"
  fi
  rm -rf "$on" "$off"
}

# Last, as it may leave the daemon spinning: then the daemon is ended and
# the image made and mounted afresh.
probe_rewrite() {
  local remover pid
  printf '1234567890' > "$disk/rewrite.txt" && printf '1234567890123' > "$disk/rewrite.txt"
  rm -f "$disk/rewrite.txt" 2> /dev/null &
  remover=$!
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    kill -0 "$remover" 2> /dev/null || { wait "$remover" && answers && return; break; }
    sleep 0.5
  done
  echo rewrite >> "$folder/defects"
  # A request the daemon never answers is let go only when the daemon ends.
  pid=$(daemon_pid)
  [[ -n $pid ]] && kill -9 "$pid" 2> /dev/null
  wait "$remover" 2> /dev/null
  unmount
  mkfs.fat "$image" > /dev/null 2>&1 && fusefat -s -o rw+ "$image" "$disk" > /dev/null 2>&1
}


case $action in
  mount)
    mkdir -p "$folder"
    unmount
    rm -f "$folder/unavailable" "$folder/defects" "$image"
    mkdir -p "$disk"
    [[ $(id -u) == 0 ]] || unavailable "mounting needs root"
    [[ -c /dev/fuse ]] || unavailable "/dev/fuse is missing"
    truncate -s 512M "$image" || unavailable "no room for the image"
    case $kind in
      exfat)
        command -v mkfs.exfat > /dev/null && command -v mount.exfat-fuse > /dev/null ||
          unavailable "exfatprogs and exfat-fuse are not installed"
        mkfs.exfat "$image" > /dev/null 2>&1 || unavailable "mkfs.exfat failed"
        # On a loop device where one can be had, else on the image itself.
        if device=$(losetup -f --show "$image" 2> /dev/null); then
          echo "$device" > "$folder/loop"
        else
          device=$image
        fi
        mount.exfat-fuse "$device" "$disk" > /dev/null 2>&1 || { unmount; unavailable "mount.exfat-fuse failed"; }
        ;;
      fat)
        command -v mkfs.fat > /dev/null && command -v fusefat > /dev/null ||
          unavailable "dosfstools and fusefat are not installed"
        mkfs.fat "$image" > /dev/null 2>&1 || unavailable "mkfs.fat failed"
        # One request at a time: fusefat deadlocks under requests at once.
        fusefat -s -o rw+ "$image" "$disk" > /dev/null 2>&1 || unavailable "fusefat failed"
        ;;
      *) unavailable "no such kind of disk: $kind" ;;
    esac
    is_mounted || { unmount; unavailable "the image did not mount"; }
    probe
    [[ $kind == fat ]] && probe_rewrite
    is_mounted || { unmount; unavailable "the image did not mount again after the probes"; }
    echo "$kind disk mounted on $disk; defects found: $(tr '\n' ' ' < "$folder/defects")"
    ;;
  unmount)
    unmount
    rm -f "$image"
    ;;
  run)
    if [[ -f $folder/unavailable ]]; then
      echo "skipped: $kind disk not mounted: $(cat "$folder/unavailable")"
      exit 77
    fi
    is_mounted || { echo "skipped: no $kind disk is mounted on $disk"; exit 77; }
    answers || { echo "skipped: the $kind disk on $disk stopped answering"; exit 77; }
    BBS_SCRATCH_ROOT=$disk BBS_SCRATCH_DEFECTS=$folder/defects TMPDIR=$disk exec "$@"
    ;;
esac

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
# writes the reason to FOLDER/unavailable instead. run starts PROGRAM with
# BBS_SCRATCH_ROOT=FOLDER/disk (the tests' scratch folders go there), or
# prints the reason and exits 77, which CTest counts as skipped.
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

case $action in
  mount)
    mkdir -p "$folder"
    unmount
    rm -f "$folder/unavailable" "$image"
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
    echo "$kind disk mounted on $disk"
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
    BBS_SCRATCH_ROOT=$disk TMPDIR=$disk exec "$@"
    ;;
esac

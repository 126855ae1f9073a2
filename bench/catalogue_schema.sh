# Sourced by the catalogue benchmarks: make_catalogue KORVEL_DB PATH creates
# an empty catalogue with its 27 fields and its eleven indexes, in the
# order the program creates them (so they get the numbers 1 to 11).
make_catalogue() {
  local db="$1" path="$2" name keys
  "$db" create "$path" diskno disktray disktitle disk_cat disk_sub datemo dateda dateyr \
    volumeid no_files no_dir used avail filename type date time size read hidden system \
    archive labeldate comment1 comment2 header rec_type
  while read -r name keys; do
    # shellcheck disable=SC2086
    "$db" index-create "$path" "$name" $keys
  done <<'INDEXES'
Idex1 diskno disktray header
Idex1a diskno disktray rec_type
Idex6 disk_cat header
Idex6a disk_cat rec_type
Idex7 disk_sub header
Idex7a disk_sub rec_type
Idex4 filename rec_type
Idex8 header
Idex2 disktray header
Idex3 disktitle header
Idex5 labeldate header
INDEXES
}

# Sourced by the catalogue benchmarks: make_catalogue KORVEL_DB PATH creates
# an empty catalogue with the program's own schema (its 27 fields and its
# eleven indexes, numbered 1 to 11), through korvel-db create-catalogue.
make_catalogue() {
  "$1" create-catalogue "$2"
}

# Sourced by the benchmarks that take a build folder, a work folder and a
# number of rounds: sets build_dir, work_dir and rounds from the environment
# (QUILLMAR_BUILD_DIR, QUILLMAR_BENCH_DIR, QUILLMAR_BENCH_ROUNDS) and the
# options -b/--build, -w/--work, -n/--rounds; -h prints the caller's usage.
#   bench_parse_arguments DEFAULT_ROUNDS "$@"
bench_parse_arguments() {
  local default_rounds=$1
  shift
  build_dir=${QUILLMAR_BUILD_DIR:-}
  work_dir=${QUILLMAR_BENCH_DIR:-}
  rounds=${QUILLMAR_BENCH_ROUNDS:-$default_rounds}
  while (($#)); do
    case $1 in
      -b | --build) build_dir=$2; shift 2 ;;
      -w | --work) work_dir=$2; shift 2 ;;
      -n | --rounds) rounds=$2; shift 2 ;;
      -h | --help) usage; exit 0 ;;
      *) echo "bench: unknown argument '$1'" >&2; usage >&2; exit 2 ;;
    esac
  done
  [[ $rounds =~ ^[0-9]+$ ]] && ((rounds >= 2)) || { echo "bench: ROUNDS must be 2 or more (the first is dropped)" >&2; exit 2; }
}

# Shared by fuzz/run.sh and fuzz/smoke.sh (sourced from the project folder).

FUZZ_TARGETS=(jww settings legacy filelist cli runlog profile)

# Configures build-fuzz/ (clang, only the fuzz targets are built) and builds the targets.
fuzz_build() {
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DZUMELTO_FUZZ=ON \
    -DZUMELTO_TESTS=OFF -DZUMELTO_SANITIZE=ON -DZUMELTO_GUI=OFF >/dev/null
  cmake --build build-fuzz -j "${FUZZ_BUILD_JOBS:-2}" --target fuzz_targets
}

# The seed folders of a target, one a line: its committed seeds, the crafted drawings
# (written to fuzz/work/seeds-jww/ on first use) and its regression inputs; with a second
# argument "real", the real drawings and figures too.
fuzz_seed_dirs() {
  local target="$1" real="${2:-}"
  local corpus="${ZUMELTO_CORPUS_DIR:-$(pwd)/../shared/corpus/files}"
  local crafted=fuzz/work/seeds-jww
  if [ "$target" = jww ] || [ "$target" = filelist ]; then
    if [ ! -d "$crafted" ]; then
      mkdir -p "$crafted"
      build-fuzz/fuzz/fuzz_make_seeds "$crafted" >/dev/null
    fi
    echo "$crafted"
    if [ "$real" = real ] && [ -d "$corpus" ]; then echo "$corpus"; fi
  fi
  [ "$target" = filelist ] && echo fuzz/seeds/legacy
  [ -d "fuzz/seeds/$target" ] && echo "fuzz/seeds/$target"
  # Drawing cases sit at the top of fuzz/cases, the other targets' in a folder each.
  if [ "$target" = jww ]; then
    mkdir -p fuzz/work/cases-jww
    find fuzz/cases -maxdepth 1 -type f ! -name '.*' -exec cp -n {} fuzz/work/cases-jww/ \;
    echo fuzz/work/cases-jww
  elif [ -d "fuzz/cases/$target" ]; then
    echo "fuzz/cases/$target"
  fi
  return 0
}

# libFuzzer options of a target: the input length the inputs need, limits of time and
# memory.
fuzz_flags() {
  local max_len
  case "$1" in
    jww | filelist) max_len=32768 ;;  # a crafted drawing of version 700 is 23 KB
    settings | runlog | profile) max_len=16384 ;;
    legacy) max_len=1024 ;;
    cli) max_len=512 ;;
  esac
  echo "-max_len=$max_len -rss_limit_mb=2048 -malloc_limit_mb=2048 -timeout=10"
}

# TARNWICK_SANITIZE: AddressSanitizer and UndefinedBehaviorSanitizer over everything built here.
# Undefined behaviour stops the program at the first report, so a test cannot pass over it.
# Build into a folder of its own: BUILD_DIR=build-asan ./scripts/build -DTARNWICK_SANITIZE=ON
option(TARNWICK_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(TARNWICK_SANITIZE)
  set(tarnwick_sanitize_flags -fsanitize=address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)
  add_compile_options(${tarnwick_sanitize_flags})
  add_link_options(${tarnwick_sanitize_flags})
endif()

# TARNWICK_SANITIZE_THREAD: ThreadSanitizer over everything built here, for the tests that run workers
# (scripts/sanitize --thread builds only those, into build-tsan/). Debian's Qt is not built with
# it: state shared between threads is guarded with std::mutex and std::atomic, which it sees, and
# the few reports wholly inside Qt are listed in scripts/tsan.supp.
option(TARNWICK_SANITIZE_THREAD "Build with ThreadSanitizer" OFF)
if(TARNWICK_SANITIZE_THREAD)
  if(TARNWICK_SANITIZE OR TARNWICK_FUZZ)
    message(FATAL_ERROR "TARNWICK_SANITIZE_THREAD cannot be combined with AddressSanitizer: use a build folder of its own")
  endif()
  # -O1 keeps the reports' stacks whole and the instrumented tests quick enough for CI.
  set(tarnwick_tsan_flags -fsanitize=thread -fno-omit-frame-pointer -O1)
  add_compile_options(${tarnwick_tsan_flags})
  add_link_options(-fsanitize=thread)
endif()

# TARNWICK_FUZZ: the libFuzzer targets in fuzz/ (clang only). Every library is built with
# coverage and AddressSanitizer so the fuzzer sees into it; build only the fuzz targets:
#   BUILD_DIR=build-fuzz CC=clang CXX=clang++ ./scripts/build -DTARNWICK_FUZZ=ON --target fuzzers
option(TARNWICK_FUZZ "Build the libFuzzer targets in fuzz/ (needs clang)" OFF)
if(TARNWICK_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "TARNWICK_FUZZ needs clang: configure with CC=clang CXX=clang++")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# TARNWICK_SANITIZE_THREAD: ThreadSanitizer over everything built here (not together with the
# option above). Debian's Qt is not built with it: scripts/tsan.supp leaves out what happens
# inside Qt's own libraries, which TSan cannot see into.
#   BUILD_DIR=build-tsan ./scripts/build -DTARNWICK_SANITIZE_THREAD=ON
option(TARNWICK_SANITIZE_THREAD "Build with ThreadSanitizer" OFF)
if(TARNWICK_SANITIZE_THREAD)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# Cross build for Debian's arm64 with the packages that `scripts/setup arm64` installs.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(quadcalc_triplet aarch64-linux-gnu)
set(quadcalc_qemu qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux.cmake)

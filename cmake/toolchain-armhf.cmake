# Cross build for Debian's armhf with the packages that `scripts/setup armhf` installs.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(quadcalc_triplet arm-linux-gnueabihf)
set(quadcalc_qemu qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux.cmake)

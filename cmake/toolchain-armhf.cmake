# Cross build for Debian's armhf with the packages that `scripts/setup armhf` installs.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(quadcalc_triplet arm-linux-gnueabihf)
set(quadcalc_qemu qemu-arm)
# The architecture of the Debian package that cpack makes of this build.
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE armhf)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux.cmake)

# Cross build for Debian's s390x, a big-endian processor, with what `scripts/setup s390x`
# installs: the C and C++ libraries come with the cross compiler, the others are unpacked into
# build-cross/s390x-root.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(quadcalc_triplet s390x-linux-gnu)
set(quadcalc_qemu qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux.cmake)

set(root ${CMAKE_CURRENT_LIST_DIR}/../build-cross/s390x-root)
cmake_path(NORMAL_PATH root)
set(libraries ${root}/usr/lib/${quadcalc_triplet})
set(ENV{PKG_CONFIG_LIBDIR} "${libraries}/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} ${root})
# The tree is searched first, the rest of the machine after it (the compiler's own libraries).
list(APPEND CMAKE_FIND_ROOT_PATH ${root})
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_CXX_FLAGS_INIT "-isystem ${root}/usr/include -isystem ${root}/usr/include/${quadcalc_triplet}")
# GMP is found through MPFR, at link time and when the programs run.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,-rpath-link,${libraries}")
set(CMAKE_CROSSCOMPILING_EMULATOR ${quadcalc_qemu_path} -L /usr/${quadcalc_triplet}
  -E LD_LIBRARY_PATH=${libraries}:${root}/lib/${quadcalc_triplet})

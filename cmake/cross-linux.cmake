# The part of a cross build that every Debian target shares: the cross compiler named by the
# target's triplet, that architecture's libraries and pkg-config files from multiarch, and qemu-
# user to run the built programs (so ctest and the discovery of the unit tests work as natively).
# Included by toolchain-ARCH.cmake, which sets quadcalc_triplet, quadcalc_qemu and the
# processor.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_CXX_COMPILER ${quadcalc_triplet}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${quadcalc_triplet})

# Multiarch keeps the target's libraries beside the build machine's, so nothing is searched in a
# separate root; only the build machine's pkg-config files must stay out of sight.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/${quadcalc_triplet}/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

find_program(quadcalc_qemu_path ${quadcalc_qemu} REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${quadcalc_qemu_path})

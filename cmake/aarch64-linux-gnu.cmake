# Cross-building for 64-bit ARM Linux with Debian's aarch64 cross compiler and the :arm64
# multiarch libraries (scripts/test-arm64.sh). Programs that the build runs and the tests run
# under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
# pkg-config reads the arm64 packages' files only.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
# GCC notes that the passing of some pairs changed in GCC 10.1: nothing here links older code.
set(CMAKE_CXX_FLAGS_INIT -Wno-psabi)

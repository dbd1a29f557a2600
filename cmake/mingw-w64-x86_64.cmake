# Cross compiling for 64-bit Windows from Debian with MinGW-w64's posix-threads compilers
# (std::thread and std::mutex need them), used by the windows-cross preset and by
# scripts/windows/toolchain for the libraries it builds.
#
# FENNIC_WINDOWS_PREFIX names the folder that holds the cross-built Qt and libraries; programs
# (Qt's host tools among them) come from this machine, everything else from that folder or from
# MinGW-w64's own sysroot.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(FENNIC_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${FENNIC_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${FENNIC_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${FENNIC_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${FENNIC_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "Archiver")
set(CMAKE_RANLIB ${FENNIC_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "Ranlib")

if(NOT FENNIC_WINDOWS_PREFIX AND DEFINED ENV{FENNIC_WINDOWS_PREFIX})
    set(FENNIC_WINDOWS_PREFIX "$ENV{FENNIC_WINDOWS_PREFIX}")
endif()
# try_compile projects read this file again and need the prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES FENNIC_WINDOWS_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${FENNIC_MINGW_TRIPLE})
if(FENNIC_WINDOWS_PREFIX)
    list(PREPEND CMAKE_FIND_ROOT_PATH "${FENNIC_WINDOWS_PREFIX}")
    # pkg-config reads the prefix's modules only, never this machine's.
    set(ENV{PKG_CONFIG_LIBDIR} "${FENNIC_WINDOWS_PREFIX}/lib/pkgconfig")
    set(ENV{PKG_CONFIG_PATH} "")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

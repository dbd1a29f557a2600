# The C and C++ libraries outside Qt, each as one imported target Fennic::<Name>, whichever way
# this platform packages it: vcpkg (the Windows build) installs a CMake package for each, Debian
# ships pkg-config modules (and CMake packages for only some of them).
#
# fennic_find_library(<Name> PACKAGE <CMake package> TARGETS <its targets...>
#                     PKG_CONFIG <pkg-config module>)
# Under the vcpkg toolchain the first of TARGETS that the package defines is taken (a library
# may name its static and shared builds differently); elsewhere the pkg-config module.
function(fennic_find_library name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "PACKAGE;PKG_CONFIG" "TARGETS")
    add_library(Fennic::${name} INTERFACE IMPORTED GLOBAL)
    if(VCPKG_TOOLCHAIN)
        find_package(${arg_PACKAGE} CONFIG REQUIRED)
        foreach(target IN LISTS arg_TARGETS)
            if(TARGET ${target})
                target_link_libraries(Fennic::${name} INTERFACE ${target})
                return()
            endif()
        endforeach()
        message(FATAL_ERROR "${arg_PACKAGE} defines none of the targets ${arg_TARGETS}")
    endif()
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(FENNIC_${name} REQUIRED IMPORTED_TARGET GLOBAL ${arg_PKG_CONFIG})
    target_link_libraries(Fennic::${name} INTERFACE PkgConfig::FENNIC_${name})
endfunction()

fennic_find_library(TurboJpeg PACKAGE libjpeg-turbo
    TARGETS libjpeg-turbo::turbojpeg libjpeg-turbo::turbojpeg-static PKG_CONFIG libturbojpeg)
# libjpeg's own interface, for decoding row by row (the same libjpeg-turbo).
fennic_find_library(Jpeg PACKAGE libjpeg-turbo
    TARGETS libjpeg-turbo::jpeg libjpeg-turbo::jpeg-static PKG_CONFIG libjpeg)
fennic_find_library(Exif PACKAGE unofficial-libexif
    TARGETS unofficial::libexif::libexif PKG_CONFIG libexif)
# Both install the header as <qrcodegen.hpp> on the include path.
fennic_find_library(QrCodeGen PACKAGE unofficial-nayuki-qr-code-generator
    TARGETS unofficial::nayuki-qr-code-generator::nayuki-qr-code-generator
    PKG_CONFIG qrcodegencpp)
fennic_find_library(HttpLib PACKAGE httplib TARGETS httplib::httplib PKG_CONFIG cpp-httplib)

# libgphoto2 2.5.34 as Fennic::Gphoto2. On Linux scripts/gphoto2 builds it into a cached prefix
# (Debian's own 2.5.30 is never taken), whose lib folder the binaries find on their run path. The
# prefix is the one the script names, unless FENNIC_GPHOTO2_PREFIX says otherwise; a change to the
# script or its patches configures again, since the prefix's name follows them. The Windows cross
# build takes the one scripts/windows/toolchain built into FENNIC_WINDOWS_PREFIX. For the tests:
# FENNIC_GPHOTO2_CAMLIBS and FENNIC_GPHOTO2_IOLIBS, its camera and port drivers' folders,
# FENNIC_GPHOTO2_VUSB, the folder that holds the virtual USB port driver alone, and
# FENNIC_GPHOTO2_DRIVER_SUFFIX, the drivers' file name ending. The core alone (FENNIC_CORE_ONLY)
# has no camera devices to link it, and the MSVC build (vcpkg) goes without it.
if(FENNIC_CORE_ONLY OR VCPKG_TOOLCHAIN)
    # no libgphoto2
elseif(WIN32)
    set(fennic_gphoto2_prefix "${FENNIC_WINDOWS_PREFIX}")
    if(NOT EXISTS "${fennic_gphoto2_prefix}/bin/libgphoto2-6.dll")
        message(FATAL_ERROR "libgphoto2 is not built in ${fennic_gphoto2_prefix}: run "
            "scripts/windows/toolchain")
    endif()
    add_library(Fennic::Gphoto2Port SHARED IMPORTED GLOBAL)
    set_target_properties(Fennic::Gphoto2Port PROPERTIES
        IMPORTED_LOCATION ${fennic_gphoto2_prefix}/bin/libgphoto2_port-12.dll
        IMPORTED_IMPLIB ${fennic_gphoto2_prefix}/lib/libgphoto2_port.dll.a
        INTERFACE_INCLUDE_DIRECTORIES ${fennic_gphoto2_prefix}/include)
    add_library(Fennic::Gphoto2 SHARED IMPORTED GLOBAL)
    set_target_properties(Fennic::Gphoto2 PROPERTIES
        IMPORTED_LOCATION ${fennic_gphoto2_prefix}/bin/libgphoto2-6.dll
        IMPORTED_IMPLIB ${fennic_gphoto2_prefix}/lib/libgphoto2.dll.a
        INTERFACE_INCLUDE_DIRECTORIES ${fennic_gphoto2_prefix}/include
        INTERFACE_LINK_LIBRARIES Fennic::Gphoto2Port)
    set(FENNIC_GPHOTO2_DRIVER_SUFFIX .dll)
else()
    set(FENNIC_GPHOTO2_PREFIX "" CACHE PATH
        "libgphoto2's prefix; empty: the one scripts/gphoto2 builds")
    set(fennic_gphoto2_script ${CMAKE_SOURCE_DIR}/scripts/gphoto2)
    file(GLOB fennic_gphoto2_patches CONFIGURE_DEPENDS
        ${CMAKE_SOURCE_DIR}/scripts/gphoto2-patches/*.patch)
    set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
        ${fennic_gphoto2_script} ${fennic_gphoto2_patches})
    set(fennic_gphoto2_prefix "${FENNIC_GPHOTO2_PREFIX}")
    if(NOT fennic_gphoto2_prefix)
        execute_process(COMMAND bash ${fennic_gphoto2_script} --print-prefix
            OUTPUT_VARIABLE fennic_gphoto2_prefix OUTPUT_STRIP_TRAILING_WHITESPACE
            COMMAND_ERROR_IS_FATAL ANY)
    endif()
    if(NOT EXISTS "${fennic_gphoto2_prefix}/.stamps/install")
        message(FATAL_ERROR "libgphoto2 is not built in ${fennic_gphoto2_prefix}: run "
            "scripts/gphoto2 (scripts/install-deps runs it)")
    endif()

    add_library(Fennic::Gphoto2Port SHARED IMPORTED GLOBAL)
    set_target_properties(Fennic::Gphoto2Port PROPERTIES
        IMPORTED_LOCATION ${fennic_gphoto2_prefix}/lib/libgphoto2_port.so
        INTERFACE_INCLUDE_DIRECTORIES ${fennic_gphoto2_prefix}/include)
    add_library(Fennic::Gphoto2 SHARED IMPORTED GLOBAL)
    set_target_properties(Fennic::Gphoto2 PROPERTIES
        IMPORTED_LOCATION ${fennic_gphoto2_prefix}/lib/libgphoto2.so
        INTERFACE_INCLUDE_DIRECTORIES ${fennic_gphoto2_prefix}/include
        INTERFACE_LINK_LIBRARIES Fennic::Gphoto2Port)
    set(FENNIC_GPHOTO2_DRIVER_SUFFIX .so)
endif()
if(TARGET Fennic::Gphoto2)
    message(STATUS "libgphoto2: ${fennic_gphoto2_prefix}")
    file(GLOB FENNIC_GPHOTO2_CAMLIBS LIST_DIRECTORIES true
        ${fennic_gphoto2_prefix}/lib/libgphoto2/[0-9]*)
    file(GLOB FENNIC_GPHOTO2_IOLIBS LIST_DIRECTORIES true
        ${fennic_gphoto2_prefix}/lib/libgphoto2_port/[0-9]*)
    set(FENNIC_GPHOTO2_VUSB ${fennic_gphoto2_prefix}/lib/vusb)
endif()

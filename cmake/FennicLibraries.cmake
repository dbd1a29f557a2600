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

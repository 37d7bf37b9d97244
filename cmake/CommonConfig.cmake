# Settings every target of the project links through the bl_common interface target.
option(BL_WERROR "Treat compiler warnings as errors" OFF)
option(BL_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(BL_FUZZ "Build the fuzz targets with libFuzzer (clang only)" OFF)

add_library(bl_common INTERFACE)
target_compile_features(bl_common INTERFACE cxx_std_20)
target_compile_definitions(bl_common INTERFACE
    QT_NO_CAST_FROM_ASCII
    QT_NO_CAST_FROM_BYTEARRAY
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
    QT_NO_KEYWORDS)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(bl_common INTERFACE
        -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wnon-virtual-dtor)
    if(BL_WERROR)
        target_compile_options(bl_common INTERFACE -Werror)
    endif()
    if(BL_SANITIZE)
        target_compile_options(bl_common INTERFACE
            -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
        target_link_options(bl_common INTERFACE -fsanitize=address,undefined)
    endif()
    if(EMSCRIPTEN)
        # The kernel in WebAssembly (cmake/WebKernel.cmake): optimised in the compile and in
        # the link, which optimises the module and its script once more; every error the
        # kernel reports is an exception, which the trial catches.
        target_compile_options(bl_common INTERFACE -O2 -fexceptions)
        target_link_options(bl_common INTERFACE -O2 -fexceptions)
    elseif(NOT BL_SANITIZE AND NOT BL_FUZZ)
        # Debian's hardening for the programs a package ships: checked libc calls in optimised
        # builds, and the relocations read-only once the program is loaded.
        target_compile_options(bl_common INTERFACE
            $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2> -fstack-protector-strong)
        target_link_options(bl_common INTERFACE -Wl,-z,relro -Wl,-z,now)
    endif()
    if(BL_FUZZ)
        # Coverage for libFuzzer in every library the fuzz targets link.
        target_compile_options(bl_common INTERFACE -fsanitize=fuzzer-no-link)
    endif()
endif()

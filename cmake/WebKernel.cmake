# The trial kernel in WebAssembly, as a build of this same project with emscripten's
# toolchain (the target web-kernel): the kernel's libraries are the ones src/layers.txt
# names, a folder each, so a kernel source added or moved is in the page's module too, and
# web/CMakeLists.txt links the page's bindings on them. The module lands in WEB_OUT as
# boundary-kernel.js. Needs Debian's emscripten (apt-get install emscripten).
function(bl_add_web_kernel WEB_OUT)
    find_program(BL_EMXX em++)
    if(NOT BL_EMXX)
        add_custom_target(web-kernel COMMAND "${CMAKE_COMMAND}" -E echo
            "em++ was not found: install emscripten (apt-get install emscripten npm) and configure again"
            COMMAND "${CMAKE_COMMAND}" -E false)
        return()
    endif()
    # Debian's em++ is a wrapper in the folder that holds the toolchain file.
    get_filename_component(emscripten "${BL_EMXX}" REALPATH)
    get_filename_component(emscripten "${emscripten}" DIRECTORY)
    set(toolchain "${emscripten}/cmake/Modules/Platform/Emscripten.cmake")
    # Debian's emscripten finds its optimizer's JavaScript parser (acorn) in NODE_PATH; its
    # cache is written on first use, in a folder of our own where the system's is not
    # writable.
    set(environment "NODE_PATH=$ENV{NODE_PATH}")
    if("$ENV{NODE_PATH}" STREQUAL "")
        set(environment "NODE_PATH=/usr/share/nodejs")
    endif()
    execute_process(COMMAND test -w "${emscripten}/cache" RESULT_VARIABLE unwritable)
    if(NOT "$ENV{EM_CACHE}" STREQUAL "")
        list(APPEND environment "EM_CACHE=$ENV{EM_CACHE}")
    elseif(unwritable)
        list(APPEND environment "EM_CACHE=$ENV{HOME}/.cache/emscripten")
    endif()
    include(ExternalProject)
    set(build "${CMAKE_BINARY_DIR}/web-kernel")
    ExternalProject_Add(web-kernel
        SOURCE_DIR "${PROJECT_SOURCE_DIR}"
        BINARY_DIR "${build}"
        CONFIGURE_COMMAND "${CMAKE_COMMAND}" -E env ${environment}
            "${CMAKE_COMMAND}" -S "${PROJECT_SOURCE_DIR}" -B "${build}" -G "${CMAKE_GENERATOR}"
            "-DCMAKE_TOOLCHAIN_FILE=${toolchain}"
            -DBL_KERNEL_ONLY=ON -DBL_BUILD_TESTS=OFF -DBL_WERROR=ON
            "-DBL_WEB_OUT=${WEB_OUT}"
        BUILD_COMMAND "${CMAKE_COMMAND}" -E env ${environment}
            "${CMAKE_COMMAND}" --build "${build}" --target boundary-kernel
        INSTALL_COMMAND ""
        # The module, for what is made from it (the plugin's package holds it).
        BUILD_BYPRODUCTS "${WEB_OUT}/boundary-kernel.js"
        # The emscripten build follows the kernel's sources itself.
        BUILD_ALWAYS ON
        EXCLUDE_FROM_ALL ON
        USES_TERMINAL_BUILD ON)
endfunction()

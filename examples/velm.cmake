# VELM as a build step in CMake. In a CMakeLists.txt, with this file copied into the project:
#
#   include(${CMAKE_CURRENT_SOURCE_DIR}/velm.cmake)
#   velm_optimize(prog.asm prog.opt.asm)
#   add_custom_target(optimized ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/prog.opt.asm)
#
# velm ends with 7 after a complete run and 1 after a failure, and a custom command fails on any
# status but 0: the command runs this file as a script (cmake -P), which accepts 7 only. velm
# writes OUTPUT.part, renamed to OUTPUT after a complete run and removed after a failure, so
# OUTPUT is never half-written. velm lower-cases the file-name part of both names, so keep the
# names of assembly files in lower case.

if(CMAKE_SCRIPT_MODE_FILE)
    # One run: cmake -DVELM=<program> -DINPUT=<file> -DOUTPUT=<file> -P velm.cmake
    execute_process(COMMAND "${VELM}" "${INPUT}" "${OUTPUT}.part" RESULT_VARIABLE status)
    if(NOT status EQUAL 7)
        file(REMOVE "${OUTPUT}.part")
        message(FATAL_ERROR "velm failed on ${INPUT} (status ${status})")
    endif()
    file(RENAME "${OUTPUT}.part" "${OUTPUT}")
    return()
endif()

find_program(VELM velm REQUIRED DOC "The velm program")
set(VELM_STEP_SCRIPT "${CMAKE_CURRENT_LIST_FILE}")

# Adds the custom command that makes `output` (relative to the current build directory) from
# `input` (relative to the current source directory) with velm.
function(velm_optimize input output)
    cmake_path(ABSOLUTE_PATH input BASE_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}")
    cmake_path(ABSOLUTE_PATH output BASE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
    add_custom_command(
        OUTPUT "${output}"
        COMMAND "${CMAKE_COMMAND}" "-DVELM=${VELM}" "-DINPUT=${input}" "-DOUTPUT=${output}"
                -P "${VELM_STEP_SCRIPT}"
        DEPENDS "${input}" "${VELM}" "${VELM_STEP_SCRIPT}"
        COMMENT "Optimizing ${input} with velm"
        VERBATIM)
endfunction()

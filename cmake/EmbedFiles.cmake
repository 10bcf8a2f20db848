# Compiles files into a library as read-only data.
#
# Bytes go in through the assembler's `.incbin`, so embedding tens of megabytes costs about as
# much as copying them; nothing is turned into C array literals. Each function adds a generated
# assembly file and a small C++ file to a static library (created when TARGET does not exist
# yet). The generated C++ defines one function; the consumer declares it in its own header:
#
#   embed_directory(TARGET <lib> DIRECTORY <dir> [DEPENDS <file-or-target>...]
#                   NAMESPACE <ns> FUNCTION <name>)
#       defines  std::span<const deskview::Asset> <ns>::<name>();
#       One entry per regular file below <dir>, sorted by path, path "/" + relative path
#       (for example "/index.html"). The directory is scanned at build time, after DEPENDS, so
#       it may be the output of another build step; the generated files are rewritten only
#       when a file was added, removed or changed.
#
#   embed_file(TARGET <lib> FILE <path> NAMESPACE <ns> FUNCTION <name>)
#       defines  std::span<const unsigned char> <ns>::<name>();
#
# A DEPENDS entry may be a target or a file. A file produced by a custom command of another
# directory is ordered correctly when its producer registered it with
# embed_register_producer(<file> <target>); cmake/WebUi.cmake does that for its stamp.
#
# Call both in the directory that creates TARGET (or let them create it there): the build rule
# of a generated source belongs to its directory. ELF targets only (GNU as syntax).

include_guard(GLOBAL)

set(EMBED_FILES_SCAN_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/embed_scan.cmake)
set(EMBED_FILES_ASSET_HEADER ${CMAKE_CURRENT_LIST_DIR}/../framework/core/asset_table.hpp)
cmake_path(NORMAL_PATH EMBED_FILES_ASSET_HEADER)

function(embed_register_producer file target)
  get_filename_component(file "${file}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  set_property(GLOBAL PROPERTY "EMBED_PRODUCER:${file}" "${target}")
endfunction()

# Symbol prefix for one embedding: namespace and function name as an assembler identifier.
function(_embed_symbol_prefix out namespace function)
  string(MAKE_C_IDENTIFIER "${namespace}_${function}" prefix)
  set(${out} "${prefix}" PARENT_SCOPE)
endfunction()

function(_embed_ensure_library target)
  if(NOT TARGET ${target})
    add_library(${target} STATIC)
  endif()
endfunction()

function(embed_directory)
  cmake_parse_arguments(PARSE_ARGV 0 ARG "" "TARGET;DIRECTORY;NAMESPACE;FUNCTION" "DEPENDS")
  foreach(required TARGET DIRECTORY NAMESPACE FUNCTION)
    if(NOT ARG_${required})
      message(FATAL_ERROR "embed_directory: ${required} is required")
    endif()
  endforeach()
  get_filename_component(directory "${ARG_DIRECTORY}" ABSOLUTE)
  _embed_symbol_prefix(prefix "${ARG_NAMESPACE}" "${ARG_FUNCTION}")
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/embedded/${prefix})
  set(asm ${out_dir}/${ARG_FUNCTION}.s)
  set(cpp ${out_dir}/${ARG_FUNCTION}.cpp)
  set(stamp ${out_dir}/${ARG_FUNCTION}.stamp)

  _embed_ensure_library(${ARG_TARGET})
  set(file_depends "")
  foreach(dep IN LISTS ARG_DEPENDS)
    if(TARGET ${dep})
      add_dependencies(${ARG_TARGET} ${dep})
      continue()
    endif()
    get_filename_component(dep "${dep}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
    list(APPEND file_depends "${dep}")
    get_property(producer GLOBAL PROPERTY "EMBED_PRODUCER:${dep}")
    if(producer)
      add_dependencies(${ARG_TARGET} ${producer})
    endif()
  endforeach()

  # The stamp is the rule's real output: the scan leaves .S and .cpp untouched when nothing
  # changed, so with restat (Ninja) nothing is recompiled after an unchanged web build.
  add_custom_command(
    OUTPUT ${stamp}
    BYPRODUCTS ${asm} ${cpp}
    COMMAND ${CMAKE_COMMAND}
            -DDIRECTORY=${directory}
            -DASM_OUT=${asm}
            -DCPP_OUT=${cpp}
            -DNAMESPACE=${ARG_NAMESPACE}
            -DFUNCTION=${ARG_FUNCTION}
            -DSYMBOL_PREFIX=${prefix}
            -DASSET_HEADER=${EMBED_FILES_ASSET_HEADER}
            -P ${EMBED_FILES_SCAN_SCRIPT}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${file_depends} ${EMBED_FILES_SCAN_SCRIPT}
    COMMENT "Embedding ${directory} as ${ARG_NAMESPACE}::${ARG_FUNCTION}()"
    VERBATIM)
  target_sources(${ARG_TARGET} PRIVATE ${stamp} ${asm} ${cpp})
endfunction()

function(embed_file)
  cmake_parse_arguments(PARSE_ARGV 0 ARG "" "TARGET;FILE;NAMESPACE;FUNCTION" "")
  foreach(required TARGET FILE NAMESPACE FUNCTION)
    if(NOT ARG_${required})
      message(FATAL_ERROR "embed_file: ${required} is required")
    endif()
  endforeach()
  get_filename_component(file "${ARG_FILE}" ABSOLUTE)
  _embed_symbol_prefix(prefix "${ARG_NAMESPACE}" "${ARG_FUNCTION}")
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/embedded/${prefix})
  set(asm ${out_dir}/${ARG_FUNCTION}.s)
  set(cpp ${out_dir}/${ARG_FUNCTION}.cpp)

  string(REPLACE "\\" "\\\\" incbin_path "${file}")
  string(REPLACE "\"" "\\\"" incbin_path "${incbin_path}")
  file(CONFIGURE OUTPUT ${asm} @ONLY CONTENT [[
/* Generated by cmake/EmbedFiles.cmake */
    .section .rodata
    .balign 16
    .globl @prefix@_begin
    .hidden @prefix@_begin
    .type @prefix@_begin, %object
@prefix@_begin:
    .incbin "@incbin_path@"
    .globl @prefix@_end
    .hidden @prefix@_end
@prefix@_end:
    .section .note.GNU-stack,"",%progbits
]])
  file(CONFIGURE OUTPUT ${cpp} @ONLY CONTENT [[
// Generated by cmake/EmbedFiles.cmake from @file@
#include <span>

extern "C" const unsigned char @prefix@_begin[];
extern "C" const unsigned char @prefix@_end[];

namespace @ARG_NAMESPACE@ {

std::span<const unsigned char> @ARG_FUNCTION@() { return {@prefix@_begin, @prefix@_end}; }

}  // namespace @ARG_NAMESPACE@
]])

  _embed_ensure_library(${ARG_TARGET})
  # The assembler reads the file itself; tell the build so a changed file reassembles.
  set_source_files_properties(${asm} TARGET_DIRECTORY ${ARG_TARGET} PROPERTIES OBJECT_DEPENDS ${file})
  target_sources(${ARG_TARGET} PRIVATE ${asm} ${cpp})
endfunction()

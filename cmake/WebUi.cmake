# Builds the web UI (ui/) with npm as part of the CMake build.
#
#   murmel_web_ui(OUT_DIR <dir> STAMP_VAR <var> [SOURCE_DIR <dir>] [TARGET <name>])
#
# Adds the custom target TARGET (default murmel_web_ui, part of ALL) that runs `npm run build`
# in SOURCE_DIR (default ${PROJECT_SOURCE_DIR}/ui) with MURMEL_UI_OUT_DIR=<OUT_DIR> and the
# VITE_* values of the build settings, and sets <var> to the stamp file touched after every
# successful build. The stamp is registered with embed_register_producer(), so
# embed_directory(... DEPENDS ${<var>}) from any directory waits for the build and re-embeds
# after it. `npm ci` runs first when node_modules is missing or older than the lock file.
# The build reruns when a file under SOURCE_DIR (outside node_modules, dist and test output) is
# added, removed or changed, or when a setting changes.

include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/EmbedFiles.cmake)

set(WEB_UI_BUILD_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/web_ui_build.cmake)

# Directories and files under the UI root that are not inputs of the production build.
set(WEB_UI_IGNORED_NAMES node_modules dist test-results playwright-report coverage)
set(WEB_UI_IGNORED_PATTERNS "\\.tsbuildinfo$" "\\.timestamp-[^/]*$")

function(_web_ui_sources out source_dir)
  # Globbing node_modules on every build would be slow, so recurse per top-level entry.
  file(GLOB entries CONFIGURE_DEPENDS LIST_DIRECTORIES true "${source_dir}/*")
  set(sources "")
  foreach(entry IN LISTS entries)
    get_filename_component(name "${entry}" NAME)
    if(name IN_LIST WEB_UI_IGNORED_NAMES)
      continue()
    endif()
    if(IS_DIRECTORY "${entry}")
      file(GLOB_RECURSE below CONFIGURE_DEPENDS "${entry}/*")
      list(APPEND sources ${below})
    else()
      list(APPEND sources "${entry}")
    endif()
  endforeach()
  foreach(pattern IN LISTS WEB_UI_IGNORED_PATTERNS)
    list(FILTER sources EXCLUDE REGEX "${pattern}")
  endforeach()
  list(SORT sources)
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

function(murmel_web_ui)
  cmake_parse_arguments(PARSE_ARGV 0 ARG "" "OUT_DIR;STAMP_VAR;SOURCE_DIR;TARGET" "")
  foreach(required OUT_DIR STAMP_VAR)
    if(NOT ARG_${required})
      message(FATAL_ERROR "murmel_web_ui: ${required} is required")
    endif()
  endforeach()
  if(NOT ARG_SOURCE_DIR)
    set(ARG_SOURCE_DIR ${PROJECT_SOURCE_DIR}/ui)
  endif()
  if(NOT ARG_TARGET)
    set(ARG_TARGET murmel_web_ui)
  endif()
  get_filename_component(source_dir "${ARG_SOURCE_DIR}" ABSOLUTE)
  get_filename_component(out_dir "${ARG_OUT_DIR}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${ARG_TARGET}.stamp)

  find_program(MURMEL_NPM npm)
  if(NOT MURMEL_NPM)
    message(FATAL_ERROR "npm not found: run `make deps` (or install Node.js 20 or newer)")
  endif()
  if(NOT EXISTS "${source_dir}/package.json")
    message(WARNING "${source_dir}/package.json is missing: the web UI build will fail")
  endif()

  set(env
    MURMEL_UI_OUT_DIR=${out_dir}
    VITE_APP_VERSION=${MURMEL_VERSION}
    VITE_ANALYTICS_KEY=${MURMEL_ANALYTICS_KEY}
    VITE_ANALYTICS_HOST=${MURMEL_ANALYTICS_HOST}
    VITE_LOFI_HOST=${MURMEL_LOFI_HOST}
    VITE_LOFI_FALLBACK_URL=${MURMEL_LOFI_FALLBACK_URL}
    VITE_SUPPORT_EMAIL=${MURMEL_SUPPORT_EMAIL}
    VITE_DISCORD_URL=${MURMEL_DISCORD_URL})

  _web_ui_sources(sources "${source_dir}")
  # Lists the inputs and the environment and is rewritten only when either changes, so that a
  # removed source or a changed setting reruns the build with every generator.
  set(inputs_file ${CMAKE_CURRENT_BINARY_DIR}/${ARG_TARGET}-inputs.txt)
  list(JOIN sources "\n" sources_text)
  list(JOIN env "\n" env_text)
  file(CONFIGURE OUTPUT ${inputs_file} CONTENT "${env_text}\n--\n${sources_text}\n")

  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -E env ${env}
            ${CMAKE_COMMAND} -DNPM=${MURMEL_NPM} -DSOURCE_DIR=${source_dir} -DOUTPUT_DIR=${out_dir}
            -P ${WEB_UI_BUILD_SCRIPT}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${sources} ${inputs_file} ${WEB_UI_BUILD_SCRIPT}
    WORKING_DIRECTORY ${source_dir}
    COMMENT "Building the web UI into ${out_dir}"
    USES_TERMINAL
    VERBATIM)
  add_custom_target(${ARG_TARGET} ALL DEPENDS ${stamp})
  embed_register_producer(${stamp} ${ARG_TARGET})
  set(${ARG_STAMP_VAR} ${stamp} PARENT_SCOPE)
endfunction()

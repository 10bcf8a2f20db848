# Build step of add_web_ui() (cmake -P): installs the locked npm packages when needed, then runs
# `npm run build` into an emptied OUTPUT_DIR. The environment (VITE_* settings and
# MURMEL_UI_OUT_DIR) comes from the caller.
#
# Inputs: NPM SOURCE_DIR OUTPUT_DIR.

foreach(input NPM SOURCE_DIR OUTPUT_DIR)
  if(NOT DEFINED ${input})
    message(FATAL_ERROR "web_ui_build.cmake: -D${input}=... is required")
  endif()
endforeach()
foreach(required package.json package-lock.json)
  if(NOT EXISTS "${SOURCE_DIR}/${required}")
    message(FATAL_ERROR "Cannot build the web UI: ${SOURCE_DIR}/${required} is missing")
  endif()
endforeach()

# Same stamp as scripts/deps.sh: node_modules is current when the stamp is newer than the lock.
set(npm_ci_stamp "${SOURCE_DIR}/node_modules/.murmel-npm-ci.stamp")
if(NOT EXISTS "${npm_ci_stamp}" OR "${SOURCE_DIR}/package-lock.json" IS_NEWER_THAN "${npm_ci_stamp}")
  message(STATUS "npm ci in ${SOURCE_DIR}")
  execute_process(
    COMMAND "${NPM}" ci --no-audit --no-fund
    WORKING_DIRECTORY "${SOURCE_DIR}"
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "`npm ci` in ${SOURCE_DIR} failed (${status})")
  endif()
  file(MAKE_DIRECTORY "${SOURCE_DIR}/node_modules")
  file(TOUCH "${npm_ci_stamp}")
endif()

# Vite does not empty an output folder outside its root; stale files would be embedded.
file(REMOVE_RECURSE "${OUTPUT_DIR}")
execute_process(
  COMMAND "${NPM}" run build
  WORKING_DIRECTORY "${SOURCE_DIR}"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "`npm run build` in ${SOURCE_DIR} failed (${status})")
endif()
if(NOT IS_DIRECTORY "${OUTPUT_DIR}")
  message(FATAL_ERROR
    "`npm run build` succeeded but wrote nothing to ${OUTPUT_DIR}: the Vite build must write "
    "to the folder named by MURMEL_UI_OUT_DIR")
endif()

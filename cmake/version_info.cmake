# Writes the build's version source (platform/version.h's definitions):
# the project version and the commit the build was made from.  Run at
# every build (a custom target), so a new commit is picked up without a
# new configure; the file is rewritten only when its text changes, so an
# unchanged commit rebuilds nothing.
#
#   cmake -DSOURCE_DIR=... -DOUTPUT=... -DVERSION=0.1.0 [-DCOMMIT=...] -P version_info.cmake
#
# COMMIT, when given (a packager building from a tarball who knows the
# commit), is taken as it is.  Otherwise git is asked; a tree without git
# (an unpacked tarball) gets "unknown: not built from a git checkout".
# A checkout with uncommitted changes gets "-modified" after the commit.
if(NOT COMMIT)
  set(COMMIT "unknown: not built from a git checkout")
  find_program(GIT git)
  if(GIT AND EXISTS "${SOURCE_DIR}/.git")
    execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" rev-parse --short=12 HEAD
                    OUTPUT_VARIABLE head RESULT_VARIABLE rc ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(rc EQUAL 0 AND head)
      set(COMMIT "${head}")
      execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" status --porcelain --untracked-files=no
                      OUTPUT_VARIABLE changes RESULT_VARIABLE rc ERROR_QUIET)
      if(rc EQUAL 0 AND NOT changes STREQUAL "")
        set(COMMIT "${COMMIT}-modified")
      endif()
    endif()
  endif()
endif()
set(text "// Made by cmake/version_info.cmake at build time; do not edit.\n")
string(APPEND text "#include \"platform/version.h\"\n\n")
string(APPEND text "const char* korvel_version() { return \"${VERSION}\"; }\n")
string(APPEND text "const char* korvel_commit() { return \"${COMMIT}\"; }\n")
set(old "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUTPUT}" "${text}")
endif()

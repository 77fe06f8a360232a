# The version this source tree builds, which names one tree: VERSION (the
# project's) at the commit that set it, VERSION+gitYYYYMMDD.HASH at any later
# commit (its commit date in UTC and the first 7 digits of its hash), which
# dpkg sorts after VERSION and before the next version.
#
#   boardtools_source_version(SOURCE_DIR VERSION OUTPUT_VARIABLE)
#   cmake -DSOURCE_DIR=DIR -P cmake/source-version.cmake   (prints it)
#
# Where it comes from, first found first:
# - cmake/source-version, which scripts/make-dist adds to the tarball: the
#   version as the repository named it;
# - cmake/commit-id and cmake/commit-time, which git archive fills in
#   (export-subst): a tarball that git archive made without make-dist names
#   its commit, as any later commit does (git archive cannot tell whether
#   the commit set the version);
# - git, in a checkout of its own: the commit that last changed the VERSION
#   line of CMakeLists.txt set the version. In a shallow clone that lacks
#   the commit, the version names the commit, with a note;
# - nothing (a copy without .git): VERSION, with a warning.
# BOARDTOOLS_SOURCE_VERSION_NOTE is set to a note on how it was found when
# there is one to give.

if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.25)
endif()

# YYYYMMDD in UTC of the time EPOCH (seconds since 1970).
function(boardtools_utc_day epoch out)
  set(saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
  set(ENV{SOURCE_DATE_EPOCH} ${epoch})
  string(TIMESTAMP day "%Y%m%d" UTC)
  set(ENV{SOURCE_DATE_EPOCH} "${saved_epoch}")
  set(${out} ${day} PARENT_SCOPE)
endfunction()

# VERSION+gitYYYYMMDD.HASH of the commit COMMIT made at the time EPOCH.
function(boardtools_commit_version version commit epoch out)
  string(SUBSTRING "${commit}" 0 7 hash)
  boardtools_utc_day(${epoch} day)
  set(${out} "${version}+git${day}.${hash}" PARENT_SCOPE)
endfunction()

# From cmake/source-version, which make-dist adds; empty without it.
function(boardtools_version_from_dist source_dir out)
  set(result "")
  if(EXISTS "${source_dir}/cmake/source-version")
    file(STRINGS "${source_dir}/cmake/source-version" result REGEX "^[0-9][0-9A-Za-z.+~]*$" LIMIT_COUNT 1)
  endif()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# From cmake/commit-id and cmake/commit-time as git archive fills them in;
# empty where they are not filled in.
function(boardtools_version_from_archive source_dir version out)
  set(result "")
  file(STRINGS "${source_dir}/cmake/commit-id" commit REGEX "^[0-9a-f]+$" LIMIT_COUNT 1)
  file(STRINGS "${source_dir}/cmake/commit-time" commit_time REGEX "^[0-9]+$" LIMIT_COUNT 1)
  if(NOT commit STREQUAL "" AND NOT commit_time STREQUAL "")
    boardtools_commit_version(${version} ${commit} ${commit_time} result)
  endif()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# From git, in a checkout of its own; empty elsewhere. Sets NOTE_OUT to a
# note for a shallow clone.
function(boardtools_version_from_git source_dir version out note_out)
  set(result "")
  set(note "")
  find_program(BOARDTOOLS_GIT_PROGRAM git)
  set(top "")
  if(BOARDTOOLS_GIT_PROGRAM)
    # The caller's GIT_DIR or GIT_WORK_TREE would name another repository.
    set(git ${CMAKE_COMMAND} -E env --unset=GIT_DIR --unset=GIT_WORK_TREE --unset=GIT_INDEX_FILE
        --unset=GIT_OBJECT_DIRECTORY --unset=GIT_COMMON_DIR ${BOARDTOOLS_GIT_PROGRAM} -C ${source_dir})
    execute_process(COMMAND ${git} rev-parse --show-toplevel
                    OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  # An unpacked tarball inside another checkout is no checkout of its own.
  if(NOT top STREQUAL "" AND EXISTS "${source_dir}/.git")
    file(REAL_PATH "${top}" top)
    file(REAL_PATH "${source_dir}" real_source_dir)
  endif()
  if(NOT top STREQUAL "" AND top STREQUAL real_source_dir)
    execute_process(COMMAND ${git} log -1 --format=%H%n%ct
                    OUTPUT_VARIABLE head OUTPUT_STRIP_TRAILING_WHITESPACE)
    execute_process(COMMAND ${git} log -1 --format=%H "-G^ *VERSION [0-9]" -- CMakeLists.txt
                    OUTPUT_VARIABLE setter OUTPUT_STRIP_TRAILING_WHITESPACE)
    string(REPLACE "\n" ";" head "${head}")
    list(GET head 0 head_hash)
    list(GET head 1 head_time)
    # In a shallow clone the oldest commit it holds seems to add every
    # line: whether it set the version is not known.
    execute_process(COMMAND ${git} rev-parse --git-path shallow
                    OUTPUT_VARIABLE shallow_file OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${shallow_file}")
      set(shallow_file "${source_dir}/${shallow_file}")
    endif()
    set(boundary "")
    if(EXISTS "${shallow_file}")
      file(STRINGS "${shallow_file}" boundary)
    endif()
    if(setter IN_LIST boundary)
      set(setter "")
      set(note "a shallow clone that lacks the commit which set VERSION ${version}: the version names this commit (fetch more history with git fetch --deepen for the release's plain version)")
    endif()
    # A new commit or checkout configures again, for its own version, and
    # so does a shallow clone given more history (git fetch --deepen
    # rewrites the shallow file, --unshallow removes it).
    execute_process(COMMAND ${git} rev-parse --absolute-git-dir
                    OUTPUT_VARIABLE git_directory OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT CMAKE_SCRIPT_MODE_FILE)
      foreach(history_file IN ITEMS "${git_directory}/logs/HEAD" "${shallow_file}")
        if(EXISTS "${history_file}")
          set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${history_file}")
        endif()
      endforeach()
    endif()
    if(head_hash STREQUAL setter)
      set(result "${version}")
    else()
      boardtools_commit_version(${version} ${head_hash} ${head_time} result)
    endif()
  endif()
  set(${out} "${result}" PARENT_SCOPE)
  set(${note_out} "${note}" PARENT_SCOPE)
endfunction()

function(boardtools_source_version source_dir version out)
  set(note "")
  boardtools_version_from_dist("${source_dir}" result)
  if(result STREQUAL "")
    boardtools_version_from_archive("${source_dir}" ${version} result)
  endif()
  if(result STREQUAL "")
    boardtools_version_from_git("${source_dir}" ${version} result note)
  endif()
  if(result STREQUAL "")
    set(result "${version}")
    set(note "neither a git checkout nor a tarball of one: the version ${version} names no commit")
  endif()
  set(${out} "${result}" PARENT_SCOPE)
  set(BOARDTOOLS_SOURCE_VERSION_NOTE "${note}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  file(STRINGS "${SOURCE_DIR}/CMakeLists.txt" version_line REGEX "^ *VERSION [0-9][0-9.]*$" LIMIT_COUNT 1)
  string(REGEX REPLACE "^ *VERSION " "" project_version "${version_line}")
  boardtools_source_version("${SOURCE_DIR}" "${project_version}" source_version)
  if(NOT BOARDTOOLS_SOURCE_VERSION_NOTE STREQUAL "")
    message(NOTICE "note: ${BOARDTOOLS_SOURCE_VERSION_NOTE}")
  endif()
  # To standard output (message() writes to standard error).
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${source_version}")
endif()

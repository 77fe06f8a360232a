# The version this source tree builds, which names one tree: VERSION (the
# project's) at the commit that set it, VERSION+gitYYYYMMDD.rN.HASH at any
# later commit: N the number of commits since the one that set VERSION,
# YYYYMMDD the latest UTC day among their commit dates and HASH the first 7
# digits of the commit's hash. dpkg sorts it after VERSION and before the
# next version, and each commit's after every earlier commit's, whatever
# the commit dates say: a later commit has a later or the same day and a
# greater N. The letter r, which dpkg sorts after every digit and after the
# letters a to f, puts it also after the form VERSION+gitYYYYMMDD.HASH of
# the same day, whatever its HASH: the form earlier commits built and the
# fallbacks below still build.
#
#   boardtools_source_version(SOURCE_DIR VERSION OUTPUT_VARIABLE)
#   cmake -DSOURCE_DIR=DIR -P cmake/source-version.cmake   (prints it)
#
# Where it comes from, first found first:
# - cmake/source-version, which scripts/make-dist adds to the tarball: the
#   version as the repository named it;
# - cmake/commit-id and cmake/commit-time, which git archive fills in
#   (export-subst): a tarball that git archive made without make-dist
#   cannot count the commits since the release, nor tell whether its commit
#   set the version, and names the commit as VERSION+gitYYYYMMDD.HASH (its
#   own commit date), with a note;
# - git, in a checkout of its own: the commit that last changed the VERSION
#   line of CMakeLists.txt set the version. A shallow clone that lacks it,
#   or any commit after it, names its commit the same way, with a note. A
#   checkout that git refuses to read, as another user owns it (git's
#   "dubious ownership"), builds VERSION, with a note that says why;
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

# VERSION+gitYYYYMMDD.HASH of the commit COMMIT made at the time EPOCH,
# which names a commit where the commits since the release are not known.
function(boardtools_commit_version version commit epoch out)
  string(SUBSTRING "${commit}" 0 7 hash)
  boardtools_utc_day(${epoch} day)
  set(${out} "${version}+git${day}.${hash}" PARENT_SCOPE)
endfunction()

# VERSION+gitYYYYMMDD.rCOUNT.HASH of the commit COMMIT, COUNT commits after
# the release, the latest of their commit times EPOCH.
function(boardtools_snapshot_version version commit count epoch out)
  string(SUBSTRING "${commit}" 0 7 hash)
  boardtools_utc_day(${epoch} day)
  set(${out} "${version}+git${day}.r${count}.${hash}" PARENT_SCOPE)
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
# empty where they are not filled in. Sets NOTE_OUT to a note.
function(boardtools_version_from_archive source_dir version out note_out)
  set(result "")
  file(STRINGS "${source_dir}/cmake/commit-id" commit REGEX "^[0-9a-f]+$" LIMIT_COUNT 1)
  file(STRINGS "${source_dir}/cmake/commit-time" commit_time REGEX "^[0-9]+$" LIMIT_COUNT 1)
  set(note "")
  if(NOT commit STREQUAL "" AND NOT commit_time STREQUAL "")
    boardtools_commit_version(${version} ${commit} ${commit_time} result)
    set(note "a tarball that git archive made without scripts/make-dist, which cannot count the commits since the release: the version names the commit by its own date (scripts/make-dist gives the version the checkout builds)")
  endif()
  set(${out} "${result}" PARENT_SCOPE)
  set(${note_out} "${note}" PARENT_SCOPE)
endfunction()

# From git, in a checkout of its own; empty elsewhere. Sets NOTE_OUT to a
# note for a shallow clone, or for a checkout that git refuses to read.
function(boardtools_version_from_git source_dir version out note_out)
  set(result "")
  set(note "")
  find_program(BOARDTOOLS_GIT_PROGRAM git)
  set(top "")
  set(refusal "")
  if(BOARDTOOLS_GIT_PROGRAM)
    # The caller's GIT_DIR or GIT_WORK_TREE would name another repository.
    set(git ${CMAKE_COMMAND} -E env --unset=GIT_DIR --unset=GIT_WORK_TREE --unset=GIT_INDEX_FILE
        --unset=GIT_OBJECT_DIRECTORY --unset=GIT_COMMON_DIR ${BOARDTOOLS_GIT_PROGRAM} -C ${source_dir})
    execute_process(COMMAND ${git} rev-parse --show-toplevel
                    OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE
                    ERROR_VARIABLE refusal)
  endif()
  if(EXISTS "${source_dir}/.git" AND refusal MATCHES "dubious ownership")
    set(note "git refuses to read this checkout, which another user owns (\"detected dubious ownership\"): the version ${version} names no commit; build as the checkout's owner, or let git read it with git config --global --add safe.directory ${source_dir}")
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
    # The commits since the release, each with its commit time.
    set(since "")
    if(NOT setter STREQUAL "" AND NOT head_hash STREQUAL setter)
      execute_process(COMMAND ${git} log --format=%H:%ct ${setter}..HEAD
                      OUTPUT_VARIABLE since OUTPUT_STRIP_TRAILING_WHITESPACE)
      string(REPLACE "\n" ";" since "${since}")
    endif()
    # A shallow clone holds every commit since the release unless one of
    # them, or the release's commit, is a boundary: its parents are missing
    # (and the oldest commit it holds seems to add every line, so whether
    # it set the version is not known).
    execute_process(COMMAND ${git} rev-parse --git-path shallow
                    OUTPUT_VARIABLE shallow_file OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${shallow_file}")
      set(shallow_file "${source_dir}/${shallow_file}")
    endif()
    set(boundary "")
    if(EXISTS "${shallow_file}")
      file(STRINGS "${shallow_file}" boundary)
    endif()
    set(complete TRUE)
    if(setter IN_LIST boundary)
      set(complete FALSE)
    endif()
    set(count 0)
    set(latest 0)
    foreach(commit IN LISTS since)
      string(REPLACE ":" ";" commit "${commit}")
      list(GET commit 0 commit_hash)
      list(GET commit 1 commit_time)
      if(commit_hash IN_LIST boundary)
        set(complete FALSE)
      endif()
      math(EXPR count "${count} + 1")
      if(commit_time GREATER latest)
        set(latest ${commit_time})
      endif()
    endforeach()
    if(NOT complete)
      set(setter "")
      set(note "a shallow clone that lacks the commit which set VERSION ${version}, or a commit since: the version names this commit by its own date (fetch more history with git fetch --deepen for the version the full history gives)")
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
    elseif(setter STREQUAL "")
      boardtools_commit_version(${version} ${head_hash} ${head_time} result)
    else()
      boardtools_snapshot_version(${version} ${head_hash} ${count} ${latest} result)
    endif()
  endif()
  set(${out} "${result}" PARENT_SCOPE)
  set(${note_out} "${note}" PARENT_SCOPE)
endfunction()

function(boardtools_source_version source_dir version out)
  set(note "")
  boardtools_version_from_dist("${source_dir}" result)
  if(result STREQUAL "")
    boardtools_version_from_archive("${source_dir}" ${version} result note)
  endif()
  if(result STREQUAL "")
    boardtools_version_from_git("${source_dir}" ${version} result note)
  endif()
  if(result STREQUAL "")
    set(result "${version}")
    if(note STREQUAL "")
      set(note "neither a git checkout nor a tarball of one: the version ${version} names no commit")
    endif()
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

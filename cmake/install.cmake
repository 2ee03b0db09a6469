# The install (cmake --install BUILD --prefix P, or make install PREFIX=P): the programs and the
# sweep in P/bin, the sweep's helpers (statistics and page) in P/libexec/evolve, the bundled maps and the
# Python package evolve_runs (its source and a wheel) in P/share/evolve, the documents in
# P/share/doc/evolve, a man page for each program and its bash completion. The man pages are
# help2man's reading of each program's --help; evolve, replay and assess print their completion
# from the options they read (--bash-completion), the sweep's is read from its help
# (cmake/program_docs.py), so none can miss an option. The build makes them and the wheel
# (target package_files, part of every full build) with tools of the host, and by running the
# programs, so a cross build goes without them (-DEVOLVE_PACKAGE_FILES=OFF).
include(GNUInstallDirs)

set(EVOLVE_PROGRAMS evolve replay assess)
install(TARGETS ${EVOLVE_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The installed sweep finds its helper and the programs from where it is.
set(EVOLVE_HELPER_DIR ${CMAKE_INSTALL_LIBEXECDIR}/evolve)
file(RELATIVE_PATH EVOLVE_HELPERS_FROM_BIN ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBEXECDIR}/evolve)
set(EVOLVE_INSTALLED_SWEEP ${CMAKE_BINARY_DIR}/installed/sweep)
add_custom_command(OUTPUT ${EVOLVE_INSTALLED_SWEEP}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${CMAKE_SOURCE_DIR}/scripts/sweep -DOUTPUT=${EVOLVE_INSTALLED_SWEEP}
          -DHELPERS_FROM_BIN=${EVOLVE_HELPERS_FROM_BIN} -P ${CMAKE_SOURCE_DIR}/cmake/install_sweep.cmake
  DEPENDS ${CMAKE_SOURCE_DIR}/scripts/sweep ${CMAKE_SOURCE_DIR}/cmake/install_sweep.cmake
  COMMENT "Setting the installed sweep's folders")
set(EVOLVE_MADE_FILES ${EVOLVE_INSTALLED_SWEEP})
install(PROGRAMS ${EVOLVE_INSTALLED_SWEEP} DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/scripts/sweep_stats.py ${CMAKE_SOURCE_DIR}/scripts/sweep_page.py DESTINATION ${EVOLVE_HELPER_DIR})

install(DIRECTORY ${CMAKE_SOURCE_DIR}/maps/ DESTINATION ${CMAKE_INSTALL_DATADIR}/evolve/maps FILES_MATCHING PATTERN "*.map")
# The package's source as pip installs it (pip install P/share/evolve/python), or to use in place
# (PYTHONPATH=P/share/evolve/python).
install(DIRECTORY ${CMAKE_SOURCE_DIR}/python/ DESTINATION ${CMAKE_INSTALL_DATADIR}/evolve/python
        PATTERN "__pycache__" EXCLUDE PATTERN "build" EXCLUDE PATTERN "*.egg-info" EXCLUDE PATTERN ".gitignore" EXCLUDE)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs DESTINATION ${CMAKE_INSTALL_DOCDIR})

option(EVOLVE_PACKAGE_FILES "Make the man pages, the bash completion and the Python wheel (runs the programs; needs help2man and pip)" ON)
if(CMAKE_CROSSCOMPILING OR EVOLVE_SANITIZE)
  set(EVOLVE_PACKAGE_FILES OFF)
endif()
if(EVOLVE_PACKAGE_FILES)
  # The Python package as a wheel too: pip installs a wheel from anywhere, but builds a package's
  # source only in a folder it may write in. Built from a copy, so that nothing lands in python/.
  file(GLOB EVOLVE_PYTHON_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/python/*.toml ${CMAKE_SOURCE_DIR}/python/*.md
       ${CMAKE_SOURCE_DIR}/python/evolve_runs/*.py)
  set(EVOLVE_WHEEL_DIR ${CMAKE_BINARY_DIR}/python-wheel)
  add_custom_command(OUTPUT ${EVOLVE_WHEEL_DIR}/made
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${EVOLVE_WHEEL_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/python ${EVOLVE_WHEEL_DIR}/source
    COMMAND /usr/bin/python3 -m pip wheel --quiet --disable-pip-version-check --no-cache-dir --no-build-isolation
            --no-index --no-deps --wheel-dir ${EVOLVE_WHEEL_DIR}/dist ${EVOLVE_WHEEL_DIR}/source
    COMMAND ${CMAKE_COMMAND} -E touch ${EVOLVE_WHEEL_DIR}/made
    DEPENDS ${EVOLVE_PYTHON_SOURCES} COMMENT "Making the wheel of the Python package")
  list(APPEND EVOLVE_MADE_FILES ${EVOLVE_WHEEL_DIR}/made)
  install(DIRECTORY ${EVOLVE_WHEEL_DIR}/dist/ DESTINATION ${CMAKE_INSTALL_DATADIR}/evolve FILES_MATCHING PATTERN "*.whl")

  find_program(EVOLVE_HELP2MAN help2man)
  if(NOT EVOLVE_HELP2MAN)
    message(FATAL_ERROR "help2man not found (Debian package help2man, which scripts/install-deps installs); "
                        "-DEVOLVE_PACKAGE_FILES=OFF builds without the man pages, the completion and the wheel")
  endif()
  set(EVOLVE_DOCS_SCRIPT ${CMAKE_SOURCE_DIR}/cmake/program_docs.py)
  # What each man page's NAME line says the program does.
  set(EVOLVE_ABOUT_evolve "evolve neural controllers of two-wheeled creatures in a map world")
  set(EVOLVE_ABOUT_replay "replay a generation of a run as a report page")
  set(EVOLVE_ABOUT_assess "evaluate evolved genomes on a map without breeding")
  set(EVOLVE_ABOUT_sweep "seeded replicates of evolve over maps and conditions, merged and plotted")
  foreach(program ${EVOLVE_PROGRAMS} sweep)
    if(program STREQUAL "sweep")
      set(executable ${EVOLVE_INSTALLED_SWEEP})
      set(depends ${EVOLVE_INSTALLED_SWEEP} evolve)
      # The sweep's commands, each with its help, in a section of their own.
      set(include ${CMAKE_BINARY_DIR}/man/sweep.h2m)
      add_custom_command(OUTPUT ${include}
        COMMAND /usr/bin/python3 ${EVOLVE_DOCS_SCRIPT} man-commands ${executable} ${include}
        DEPENDS ${depends} ${EVOLVE_DOCS_SCRIPT} COMMENT "Collecting the help of the sweep's commands")
      set(include_option --include=${include})
      list(APPEND depends ${include})
    else()
      set(executable $<TARGET_FILE:${program}>)
      set(depends ${program})
      set(include_option)
    endif()
    # help2man reads the help through a link named after the program (cmake/help_for_man.py),
    # which gives it the synopsis in one line.
    set(page ${CMAKE_BINARY_DIR}/man/${program}.1)
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/man/help)
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/cmake/help_for_man.py ${CMAKE_BINARY_DIR}/man/help/${program} SYMBOLIC)
    add_custom_command(OUTPUT ${page}
      COMMAND ${CMAKE_COMMAND} -E env EVOLVE_HELP_OF=${executable}
              ${EVOLVE_HELP2MAN} --no-info --no-discard-stderr --version-string=${EVOLVE_VERSION}
              "--name=${EVOLVE_ABOUT_${program}}" ${include_option} --output=${page}.tmp ${CMAKE_BINARY_DIR}/man/help/${program}
      COMMAND ${CMAKE_COMMAND} -E rename ${page}.tmp ${page}
      DEPENDS ${depends} ${CMAKE_SOURCE_DIR}/cmake/help_for_man.py COMMENT "Making the man page of ${program}")
    # The programs print their completion from their options, the sweep's is read from its help.
    set(completion ${CMAKE_BINARY_DIR}/completion/${program})
    if(program STREQUAL "sweep")
      set(make_completion completion ${program} ${completion} ${executable} $<TARGET_FILE:evolve>)
    else()
      set(make_completion capture ${completion} ${executable} --bash-completion)
    endif()
    add_custom_command(OUTPUT ${completion}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/completion
      COMMAND /usr/bin/python3 ${EVOLVE_DOCS_SCRIPT} ${make_completion}
      DEPENDS ${depends} evolve ${EVOLVE_DOCS_SCRIPT} COMMENT "Making the bash completion of ${program}")
    list(APPEND EVOLVE_MADE_FILES ${page} ${completion})
    install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    install(FILES ${completion} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
  endforeach()
endif()
add_custom_target(package_files ALL DEPENDS ${EVOLVE_MADE_FILES})

# SPDX-License-Identifier: MIT
# Run by CPack on the staged files of the Debian package before it packs
# them: what Debian asks of a package and a plain install leaves out, that
# is the copyright file, the Debian changelog, and the manual page and the
# documents compressed;
# and first, that the package's dependencies can be read off the program.
#
# Without dpkg-shlibdeps on the PATH, CPack would build a package that
# depends on nothing, which installs cleanly where the MPI's runtime is
# missing and then cannot start: stop instead.
find_program(shlibdeps dpkg-shlibdeps NO_CACHE NO_DEFAULT_PATH PATHS ENV PATH)
if(NOT shlibdeps)
  message(FATAL_ERROR "The Debian package needs dpkg-shlibdeps, from Debian's dpkg-dev, to read the "
    "program's dependencies (the runtime of its MPI) off it; without it the package would depend on "
    "nothing, and the program would not start where that runtime is missing. Install dpkg-dev "
    "(./setup.sh does), then run cpack again.")
endif()
set(root ${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
file(COPY ${CPACK_PI_ESTIMATE_DEBIAN}/copyright ${CPACK_PI_ESTIMATE_DEBIAN}/changelog
     DESTINATION ${root}/${CPACK_PI_ESTIMATE_DOCDIR})
# -n keeps the time stamp out, so the same sources give the same package.
# The documents are read compressed (zless), their links naming the
# uncompressed names.
file(GLOB_RECURSE documents ${root}/${CPACK_PI_ESTIMATE_DOCDIR}/*.md)
execute_process(COMMAND gzip -9nf ${root}/${CPACK_PI_ESTIMATE_DOCDIR}/changelog ${documents}
                                  ${root}/${CPACK_PI_ESTIMATE_MANDIR}/man1/pi-estimate.1
                                  ${root}/${CPACK_PI_ESTIMATE_MANDIR}/man1/pi-estimate-check.1
                COMMAND_ERROR_IS_FATAL ANY)

# SPDX-License-Identifier: MIT
# Run by CPack on the staged files of the Debian package before it packs
# them: what Debian asks of a package and a plain install leaves out, that
# is the copyright file, the Debian changelog and a compressed manual page.
set(root ${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
file(COPY ${CPACK_PI_ESTIMATE_DEBIAN}/copyright ${CPACK_PI_ESTIMATE_DEBIAN}/changelog
     DESTINATION ${root}/${CPACK_PI_ESTIMATE_DOCDIR})
# -n keeps the time stamp out, so the same sources give the same package.
execute_process(COMMAND gzip -9nf ${root}/${CPACK_PI_ESTIMATE_DOCDIR}/changelog
                                  ${root}/${CPACK_PI_ESTIMATE_MANDIR}/man1/pi-estimate.1
                COMMAND_ERROR_IS_FATAL ANY)

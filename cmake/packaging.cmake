# What `cmake --install` puts where, and the packages CPack makes of it:
# a .deb of the POSIX build, a .zip of each Win32 build, each with both
# programs, fixrec and fixrec-check. The version is the project's; NEWS
# must have an entry for it.
set(CPACK_PACKAGE_NAME fixrec)
set(CPACK_PACKAGE_VENDOR "the fixrec authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "turn lines of text into fixed-width records")
set(CPACK_PACKAGE_CONTACT "fixrec maintainers <maintainers@fixrec.invalid>")
set(CPACK_STRIP_FILES ON)

# The entry of NEWS for this version: its date and its items.
file(READ ${PROJECT_SOURCE_DIR}/NEWS fixrec_news)
string(REGEX MATCH "\nfixrec ${PROJECT_VERSION} \\(([0-9]+-[0-9]+-[0-9]+)\\)\n\n(([ ]+[^\n]*\n)+)"
       fixrec_entry "${fixrec_news}")
if(NOT fixrec_entry)
  message(FATAL_ERROR "NEWS has no entry \"fixrec ${PROJECT_VERSION} (YYYY-MM-DD)\" followed by its items")
endif()
set(fixrec_news_date ${CMAKE_MATCH_1})
set(fixrec_items "${CMAKE_MATCH_2}")

if(WIN32)
  # Text files for Notepad: CR LF line ends.
  math(EXPR fixrec_bits "${CMAKE_SIZEOF_VOID_P} * 8")
  configure_file(packaging/README.txt README.txt @ONLY NEWLINE_STYLE CRLF)
  configure_file(LICENSE LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
  install(TARGETS fixrec fixrec-check RUNTIME DESTINATION .)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/README.txt ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt DESTINATION .)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(fixrec_win win64)
  else()
    set(fixrec_win win32)
  endif()
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME fixrec-${PROJECT_VERSION}-${fixrec_win})
else()
  include(GNUInstallDirs)
  set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
      OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  # The changelog's RFC 5322 date: the NEWS date at midnight UTC, as GNU
  # date(1) writes it, with no leading zero on the day.
  execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C
                    date -u -d ${fixrec_news_date} "+%a, %-d %b %Y 00:00:00 +0000"
                  OUTPUT_VARIABLE fixrec_date OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE fixrec_date_status)
  if(NOT fixrec_date_status EQUAL 0 OR NOT fixrec_date)
    message(FATAL_ERROR "GNU date cannot write out the NEWS date ${fixrec_news_date}")
  endif()
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/changelog
       "fixrec (${PROJECT_VERSION}) unstable; urgency=medium\n\n${fixrec_items}\n -- ${CPACK_PACKAGE_CONTACT}  ${fixrec_date}\n")

  # Debian wants its documents compressed, with no name or time inside.
  find_program(GZIP gzip REQUIRED)
  set(doc ${CMAKE_CURRENT_BINARY_DIR}/doc)
  add_custom_command(OUTPUT ${doc}/fixrec.1.gz ${doc}/fixrec-check.1.gz ${doc}/changelog.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${doc}
    COMMAND ${GZIP} -9n -c ${PROJECT_SOURCE_DIR}/man/fixrec.1 > ${doc}/fixrec.1.gz
    COMMAND ${GZIP} -9n -c ${PROJECT_SOURCE_DIR}/man/fixrec-check.1 > ${doc}/fixrec-check.1.gz
    COMMAND ${GZIP} -9n -c ${CMAKE_CURRENT_BINARY_DIR}/changelog > ${doc}/changelog.gz
    DEPENDS ${PROJECT_SOURCE_DIR}/man/fixrec.1 ${PROJECT_SOURCE_DIR}/man/fixrec-check.1
            ${CMAKE_CURRENT_BINARY_DIR}/changelog)
  # Made with the programs, so that any build of them can be installed.
  add_custom_target(fixrec_docs DEPENDS ${doc}/fixrec.1.gz ${doc}/fixrec-check.1.gz ${doc}/changelog.gz)
  add_dependencies(fixrec fixrec_docs)
  add_dependencies(fixrec-check fixrec_docs)

  install(TARGETS fixrec fixrec-check RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${doc}/fixrec.1.gz ${doc}/fixrec-check.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${doc}/changelog.gz packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_PACKAGE_DESCRIPTION
"fixrec reads text and writes fixed-width records: every line that ends in
a newline becomes exactly WIDTH bytes, cut or filled with spaces, followed
by CR LF. CR bytes in the input are dropped and a Ctrl-Z ends it, so text
from DOS and Windows editors gives the same records as Unix text.
It makes the fixed-length records that record-oriented systems expect,
such as 80-byte source records for an upload or fixed-width data files for
a loader, byte for byte, in constant memory.
fixrec-check, beside it, names as FILE:LINE every place where fixrec would
cut, drop or change text: a line longer than WIDTH, a last line without a
newline, text after a Ctrl-Z, a zero byte, a CR that is not part of a
CR LF, a byte order mark, UTF-16. It ends with status 1 when there is one,
so that a job can stop before any data is lost.")
endif()
include(CPack)

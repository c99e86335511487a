# The documentation's check, run by the target `docs` and by ctest: every
# exit status the programs can end with is documented for the user, in the
# README and in the manual pages, and the korvex command's --help lists its
# own.
#   cmake -DSOURCE_DIR=<tree> [-DKORVEX=<the korvex program>] -P check_docs.cmake

set(failures "")

# The text of `doc` from `heading` up to the next `next` after it (or the end).
function(section doc heading next out)
  string(FIND "${doc}" "${heading}" start)
  if(start EQUAL -1)
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  string(SUBSTRING "${doc}" ${start} -1 rest)
  string(LENGTH "${heading}" skip)
  string(SUBSTRING "${rest}" ${skip} -1 after)
  string(FIND "${after}" "${next}" end)
  if(end EQUAL -1)
    set(${out} "${rest}" PARENT_SCOPE)
  else()
    math(EXPR end "${end} + ${skip}")
    string(SUBSTRING "${rest}" 0 ${end} text)
    set(${out} "${text}" PARENT_SCOPE)
  endif()
endfunction()

function(expect_in text needle where)
  string(FIND "${text}" "${needle}" at)
  if(at EQUAL -1)
    string(REPLACE "\n" "\\n" shown "${needle}")
    set(failures "${failures}  ${where}: no '${shown}'\n" PARENT_SCOPE)
  endif()
endfunction()

file(READ "${SOURCE_DIR}/README.md" readme_all)
section("${readme_all}" "\n## Exit status\n" "\n## " readme)

# The listing programs: 0, 2 and 3, in the README and both manual pages.
section("${readme}" "\n## Exit status\n" "| Meaning of a `korvex` status |" listing_programs)
foreach(status 0 2 3)
  expect_in("${listing_programs}" "\n| ${status} |" "README, the listing programs")
endforeach()
foreach(page korvex14.1 korvex13.1)
  file(READ "${SOURCE_DIR}/man/${page}" text)
  section("${text}" "\n.SH EXIT STATUS\n" "\n.SH " statuses)
  foreach(status 0 2 3)
    expect_in("${statuses}" "\n.TP\n.B ${status}\n" "man/${page}")
  endforeach()
endforeach()

# The korvex command: 0 to 3, in the README, its manual page and --help; a
# cell that cannot be analysed is among the failures of status 1.
section("${readme_all}" "| Meaning of a `korvex` status |" "\n## " command_readme)
file(READ "${SOURCE_DIR}/man/korvex.1" text)
section("${text}" "\n.SH EXIT STATUS\n" "\n.SH " command_page)
foreach(status 0 1 2 3)
  expect_in("${command_readme}" "\n| ${status} |" "README, the korvex command")
  expect_in("${command_page}" "\n.TP\n${status}\n" "man/korvex.1")
endforeach()
expect_in("${command_page}" "a cell that cannot be analysed" "man/korvex.1")
expect_in("${command_readme}" "a cell it cannot analyse" "README, the korvex command")
if(KORVEX)
  execute_process(COMMAND "${KORVEX}" --help OUTPUT_VARIABLE help_all RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    set(failures "${failures}  korvex --help: exit status ${status}\n")
  endif()
  section("${help_all}" "Exit status: " "See " help)
  foreach(status 0 1 2 3)
    if(status EQUAL 0)
      expect_in("${help}" "Exit status: 0 " "korvex --help")
    else()
      expect_in("${help}" "; ${status} " "korvex --help")
    endif()
  endforeach()
  expect_in("${help}" "a cell that cannot be analysed" "korvex --help")
endif()

if(failures)
  message(FATAL_ERROR "The documentation misses exit statuses:\n${failures}")
endif()

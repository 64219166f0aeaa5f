# Writes the product's display name into an MSI that wixl built (cmake -P,
# called by cmake/windows_installer.cmake): MSI, MSIBUILD, MSIINFO, DISPLAY_NAME,
# IDENTIFIER.
#
# wixl 0.101 gives the database no code page and drops (or crashes on) any
# text outside it, so product.wxs names the product in ASCII and this sets the
# database's code page to 936 (Simplified Chinese, which holds the display
# name and ASCII) and then writes the display name where users see it: the
# product's name (the installed-programs list), the installation folder and
# the Start-menu shortcut. The short names (before "|") are for 8.3 volumes.
#
# It also makes the crash dumps' DumpFolder the expandable string Windows
# Error Reporting expands per user ("#%" in the Registry table), which wixl
# writes as a plain one.
foreach(variable MSI MSIBUILD MSIINFO DISPLAY_NAME IDENTIFIER)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "msi_fix_names.cmake needs -D${variable}=...")
  endif()
endforeach()
if(DISPLAY_NAME MATCHES "['|]")
  message(FATAL_ERROR "The display name '${DISPLAY_NAME}' holds a character the MSI's tables cannot take here.")
endif()

get_filename_component(folder ${MSI} DIRECTORY)
# An .idt file: two lines of column names and types (none here), then the
# code page and the table's name.
file(WRITE ${folder}/_ForceCodepage.idt "\r\n\r\n936\t_ForceCodepage\r\n")

function(msibuild)
  execute_process(COMMAND ${MSIBUILD} ${MSI} ${ARGV} RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "msibuild ${ARGV} failed (${rc}): ${err}")
  endif()
endfunction()

msibuild(-i ${folder}/_ForceCodepage.idt)
msibuild(-q "UPDATE `Property` SET `Value` = '${DISPLAY_NAME}' WHERE `Property` = 'ProductName'")
msibuild(-q "UPDATE `Directory` SET `DefaultDir` = 'QERP|${DISPLAY_NAME}' WHERE `Directory` = 'INSTALLDIR'")
msibuild(-q "UPDATE `Shortcut` SET `Name` = 'QERP|${DISPLAY_NAME}' WHERE `Shortcut` = 'StartMenu'")
msibuild(-q "UPDATE `Registry` SET `Value` = '#%%LOCALAPPDATA%\\${IDENTIFIER}\\CrashDumps' WHERE `Name` = 'DumpFolder'")

# The names must read back as written: a character the code page lacks would
# come out as nothing.
execute_process(COMMAND ${MSIINFO} export ${MSI} Property OUTPUT_VARIABLE properties RESULT_VARIABLE rc)
string(FIND "${properties}" "ProductName\t${DISPLAY_NAME}\n" found)
if(NOT rc EQUAL 0 OR found EQUAL -1)
  message(FATAL_ERROR "The MSI's ProductName does not read back as '${DISPLAY_NAME}'.")
endif()

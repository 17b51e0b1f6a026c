# Writes the dialog templates 102 (main) and 100 (about) and the string table of the Windows
# program from the table both dialogs are built from (res/DialogTemplates.cpp), so that the
# resource script cannot drift from the Qt dialog's arrangement.
#   cmake -DTEMPLATES=res/DialogTemplates.cpp -DHEADER=res/DialogTemplates.h
#         -DVERSION=1.0 -DOUTPUT=MarvaneDialogs.rc -P DialogResources.cmake
file(READ "${HEADER}" header)
file(READ "${TEMPLATES}" table)
string(REGEX REPLACE "[ \t\r\n]+" " " header "${header}")
string(REGEX REPLACE "[ \t\r\n]+" " " table "${table}")
string(REPLACE "\" MARVANE_VERSION" "${VERSION}\"" table "${table}")

# The ids by name, from the header's constants.
# (A match may not hold a semicolon: CMake would split the list there.)
string(REGEX MATCHALL "inline constexpr int kId[A-Za-z]+ = [0-9]+" constants "${header}")
foreach(constant IN LISTS constants)
  string(REGEX REPLACE "inline constexpr int (kId[A-Za-z]+) = ([0-9]+)" "\\1;\\2" pair "${constant}")
  list(GET pair 0 name)
  list(GET pair 1 value)
  set(id_${name} ${value})
endforeach()
string(REGEX MATCH "kAboutMenuText = \"([^\"]*)\"" _ "${header}")
set(about_menu_text "${CMAKE_MATCH_1}")
if(about_menu_text STREQUAL "")
  message(FATAL_ERROR "no about menu text in ${HEADER}")
endif()

# One resource statement for each item of a table.
function(items_of table_name out)
  # The table's items hold no semicolon: the first one ends it.
  string(REGEX MATCH "DialogItem ${table_name}\\[\\] = {([^;]*)}" _ "${table}")
  set(body "${CMAKE_MATCH_1}")
  string(REGEX MATCHALL "{[^{}]*}" items "${body}")
  set(lines "")
  foreach(item IN LISTS items)
    # (CMake's expressions hold at most nine groups: the flags are read apart.)
    if(NOT item MATCHES "^{ ?([A-Za-z0-9]+), K::([A-Za-z]+), \"([^\"]*)\", ([0-9]+), ([0-9]+), ([0-9]+), ([0-9]+)(.*)}$")
      message(FATAL_ERROR "cannot read the dialog item ${item}")
    endif()
    set(id "${CMAKE_MATCH_1}")
    set(kind "${CMAKE_MATCH_2}")
    set(text "${CMAKE_MATCH_3}")
    set(rect "${CMAKE_MATCH_4}, ${CMAKE_MATCH_5}, ${CMAKE_MATCH_6}, ${CMAKE_MATCH_7}")
    string(REGEX MATCHALL "true|false" flags "${CMAKE_MATCH_8}")
    list(APPEND flags false false false)
    list(GET flags 0 tab)
    list(GET flags 1 readonly)
    list(GET flags 2 default)
    if(id STREQUAL "0")
      set(id -1)
    elseif(DEFINED id_${id})
      set(id ${id_${id}})
    else()
      message(FATAL_ERROR "no id ${id} in ${HEADER}")
    endif()
    if(tab STREQUAL "true")
      set(tabstop "WS_TABSTOP")
    else()
      set(tabstop "NOT WS_TABSTOP")
    endif()
    if(kind STREQUAL "ImageButton" OR kind STREQUAL "PushButton")
      if(default STREQUAL "true")
        set(line "DEFPUSHBUTTON \"${text}\", ${id}, ${rect}, ${tabstop}")
      else()
        set(line "PUSHBUTTON \"${text}\", ${id}, ${rect}, ${tabstop}")
      endif()
    elseif(kind STREQUAL "Label")
      set(line "RTEXT \"${text}\", ${id}, ${rect}")
    elseif(kind STREQUAL "PlainLabel")
      set(line "LTEXT \"${text}\", ${id}, ${rect}, SS_NOPREFIX")
    elseif(kind STREQUAL "Edit")
      set(style "ES_AUTOHSCROLL | ${tabstop}")
      if(readonly STREQUAL "true")
        set(style "ES_AUTOHSCROLL | ES_READONLY | ${tabstop}")
      endif()
      set(line "EDITTEXT ${id}, ${rect}, ${style}")
    elseif(kind STREQUAL "CheckBox")
      set(line "AUTOCHECKBOX \"${text}\", ${id}, ${rect}, ${tabstop}")
    elseif(kind STREQUAL "GroupBox")
      set(line "GROUPBOX \"${text}\", ${id}, ${rect}")
    elseif(kind STREQUAL "ProgressBar")
      set(line "CONTROL \"${text}\", ${id}, \"msctls_progress32\", WS_BORDER, ${rect}")
    elseif(kind STREQUAL "Icon")
      # (ICON would drop the size; the static control keeps it.)
      set(line "CONTROL 128, ${id}, \"Static\", SS_ICON, ${rect}")
    else()
      message(FATAL_ERROR "no resource statement for the item kind ${kind}")
    endif()
    string(APPEND lines "    ${line}\n")
  endforeach()
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

function(size_of template_name caption_out size_out)
  if(NOT table MATCHES "DialogTemplate ${template_name}{\"([^\"]*)\", ([0-9]+), ([0-9]+),")
    message(FATAL_ERROR "no template ${template_name} in ${TEMPLATES}")
  endif()
  set(${caption_out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  set(${size_out} "${CMAKE_MATCH_2}, ${CMAKE_MATCH_3}" PARENT_SCOPE)
endfunction()

items_of(kMainItems main_items)
items_of(kAboutItems about_items)
size_of(kMain main_caption main_size)
size_of(kAbout about_caption about_size)

set(text "// Written at build time from the dialog templates' table: do not edit.\n\n")
string(APPEND text "102 DIALOGEX 0, 0, ${main_size}\n"
  "STYLE DS_MODALFRAME | DS_3DLOOK | DS_SETFONT | WS_POPUP | WS_VISIBLE | WS_CAPTION | "
  "WS_SYSMENU | WS_MINIMIZEBOX\n"
  "EXSTYLE WS_EX_APPWINDOW | WS_EX_CLIENTEDGE\n"
  "CAPTION \"${main_caption}\"\n"
  "FONT 8, \"MS Sans Serif\"\n"
  "BEGIN\n${main_items}END\n\n")
string(APPEND text "100 DIALOGEX 0, 0, ${about_size}\n"
  "STYLE DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU\n"
  "CAPTION \"${about_caption}\"\n"
  "FONT 8, \"MS Sans Serif\"\n"
  "BEGIN\n${about_items}END\n\n")
string(APPEND text "STRINGTABLE\nBEGIN\n    101, \"${about_menu_text}\"\nEND\n")
# Written only when it changes, so that an unchanged table compiles nothing again.
file(WRITE "${OUTPUT}.new" "${text}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")

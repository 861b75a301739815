# Writes FILES (an NSIS include) from the installed tree in STAGE: the macro InstallFiles puts
# every file of it into $INSTDIR; WriteFileList writes the list of what it installed into
# $INSTDIR\installed-files.txt, the files (relative paths, "\" between the names) and then
# their folders, deepest first, each ending in "\", which the upgrade and the uninstaller
# remove by.
#   cmake -DSTAGE=DIR -DFILES=FILES.nsh -P list-files.cmake
file(GLOB_RECURSE files RELATIVE ${STAGE} ${STAGE}/*)
list(SORT files)
set(install "!macro InstallFiles\n")
set(listed "!macro WriteFileList\n  FileOpen $0 \"$INSTDIR\\installed-files.txt\" w\n")
set(folders)
foreach(file ${files})
  string(REPLACE "/" "\\" windows ${file})
  get_filename_component(folder ${file} DIRECTORY)
  string(REPLACE "/" "\\" windows_folder "${folder}")
  string(APPEND install "  SetOutPath \"$INSTDIR\\${windows_folder}\"\n"
                        "  File \"${STAGE}/${file}\"\n")
  string(APPEND listed "  FileWrite $0 \"${windows}$\\r$\\n\"\n")
  while(folder)
    list(APPEND folders ${folder})
    get_filename_component(folder ${folder} DIRECTORY)
  endwhile()
endforeach()
list(REMOVE_DUPLICATES folders)
list(SORT folders ORDER DESCENDING)  # a folder comes after every folder inside it
foreach(folder ${folders})
  string(REPLACE "/" "\\" windows ${folder})
  string(APPEND listed "  FileWrite $0 \"${windows}\\$\\r$\\n\"\n")
endforeach()
string(APPEND install "  SetOutPath \"$INSTDIR\"\n!macroend\n")
string(APPEND listed "  FileClose $0\n!macroend\n")
file(WRITE ${FILES} "${install}${listed}")

# Writes FILES (an NSIS include) from the installed tree in STAGE: the macro InstallFiles puts
# every file of it into $INSTDIR, RemoveFiles deletes those files and then their folders,
# deepest first, each only when it is left empty.
#   cmake -DSTAGE=DIR -DFILES=FILES.nsh -P list-files.cmake
file(GLOB_RECURSE files RELATIVE ${STAGE} ${STAGE}/*)
list(SORT files)
set(install "!macro InstallFiles\n")
set(remove "!macro RemoveFiles\n")
set(folders)
foreach(file ${files})
  string(REPLACE "/" "\\" windows ${file})
  get_filename_component(folder ${file} DIRECTORY)
  string(REPLACE "/" "\\" windows_folder "${folder}")
  string(APPEND install "  SetOutPath \"$INSTDIR\\${windows_folder}\"\n"
                        "  File \"${STAGE}/${file}\"\n")
  string(APPEND remove "  Delete \"$INSTDIR\\${windows}\"\n")
  while(folder)
    list(APPEND folders ${folder})
    get_filename_component(folder ${folder} DIRECTORY)
  endwhile()
endforeach()
list(REMOVE_DUPLICATES folders)
list(SORT folders ORDER DESCENDING)  # a folder comes after every folder inside it
foreach(folder ${folders})
  string(REPLACE "/" "\\" windows ${folder})
  string(APPEND remove "  RMDir \"$INSTDIR\\${windows}\"\n")
endforeach()
string(APPEND install "  SetOutPath \"$INSTDIR\"\n!macroend\n")
string(APPEND remove "!macroend\n")
file(WRITE ${FILES} "${install}${remove}")

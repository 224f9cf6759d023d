# Copies the shipped INI files into DEST. The sites template is always
# refreshed; files the operator writes to are only created when missing.
file(MAKE_DIRECTORY "${DEST}")
file(COPY "${SRC}/Tollbrook_Default.ini" DESTINATION "${DEST}"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE)
foreach(name Tollbrook_General.ini)
  if(NOT EXISTS "${DEST}/${name}")
    file(COPY "${SRC}/${name}" DESTINATION "${DEST}"
         FILE_PERMISSIONS OWNER_READ OWNER_WRITE)
  endif()
endforeach()

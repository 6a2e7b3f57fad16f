# Copies SOURCE to DEST unless DEST exists: the settings file in the program
# folder belongs to the user once it is there.
if(NOT EXISTS "${DEST}")
  configure_file("${SOURCE}" "${DEST}" COPYONLY)
endif()

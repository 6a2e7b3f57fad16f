# Copies the file or folder SOURCE to DEST when DEST does not exist yet: the
# program folder in the build gets its first settings file and its Example
# once, and keeps what the program and the user have written there since.
if(NOT EXISTS "${DEST}")
  get_filename_component(parent "${DEST}" DIRECTORY)
  get_filename_component(name "${DEST}" NAME)
  file(MAKE_DIRECTORY "${parent}")
  file(COPY "${SOURCE}" DESTINATION "${parent}")
  get_filename_component(copied "${SOURCE}" NAME)
  if(NOT copied STREQUAL name)
    file(RENAME "${parent}/${copied}" "${DEST}")
  endif()
endif()

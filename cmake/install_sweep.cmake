# Writes OUTPUT, the sweep script of an install: INPUT (scripts/sweep) with the folders of its
# helper and of the programs taken relative to the installed script (HELPERS_FROM_BIN, the path
# from the programs' folder to the helper's) instead of the repository's scripts/ and build/.
# Run by the build (cmake -P) whenever INPUT changes.
file(READ "${INPUT}" text)
foreach(line IN ITEMS [[HELPERS=$(dirname "$SELF")]] [[PROGRAMS=$(dirname "$HELPERS")/build]])
  string(FIND "${text}" "\n${line}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${INPUT} has no line '${line}' to set for the install")
  endif()
endforeach()
string(REPLACE [[HELPERS=$(dirname "$SELF")]] "HELPERS=$(dirname \"$SELF\")/${HELPERS_FROM_BIN}" text "${text}")
string(REPLACE [[PROGRAMS=$(dirname "$HELPERS")/build]] [[PROGRAMS=$(dirname "$SELF")]] text "${text}")
file(WRITE "${OUTPUT}.tmp" "${text}")
file(CHMOD "${OUTPUT}.tmp" FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
     WORLD_READ WORLD_EXECUTE)
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")

# Copies the application's resource bundle beside the program, afresh, so a
# removed image is gone from the build too. An absent bundle leaves an empty
# one (the program then logs each image it misses).
get_filename_component(name ${SOURCE} NAME)
file(REMOVE_RECURSE ${DESTINATION}/${name})
file(MAKE_DIRECTORY ${DESTINATION}/${name})
if(EXISTS ${SOURCE})
    file(COPY ${SOURCE}/ DESTINATION ${DESTINATION}/${name})
endif()

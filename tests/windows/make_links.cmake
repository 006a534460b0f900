# A folder with links, made on the build host (wine cannot make links): a
# file reached through a link, a link back up to the walked folder and one
# to the folder above that, outside the walk.
#   cmake -DFOLDER=... -P make_links.cmake
file(REMOVE_RECURSE ${FOLDER})
file(MAKE_DIRECTORY ${FOLDER}/sub)
file(WRITE ${FOLDER}/a.txt "linked")
file(CREATE_LINK a.txt ${FOLDER}/linked.txt SYMBOLIC)
file(CREATE_LINK .. ${FOLDER}/sub/up SYMBOLIC)
file(CREATE_LINK ../.. ${FOLDER}/sub/top SYMBOLIC)

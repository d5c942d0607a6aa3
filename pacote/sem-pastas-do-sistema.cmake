# Run by CPack after it made the package (CPACK_POST_BUILD_SCRIPTS). dpkg removes, on removal and
# purge, every folder a package lists that is left empty. /opt and /etc/opt are the system's:
# base-files makes them and registers them under no package, so a package that lists them takes
# them away with it. The data archive is written again, in the same order, without those two
# entries; dpkg then puts the package's own folders into the existing ones.
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
    set(pasta ${deb}.refeito)
    file(REMOVE_RECURSE ${pasta})
    file(MAKE_DIRECTORY ${pasta}/arvore)
    execute_process(COMMAND ar x ${deb} WORKING_DIRECTORY ${pasta} COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND tar -xpzf ../data.tar.gz WORKING_DIRECTORY ${pasta}/arvore
        COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND tar -tzf data.tar.gz WORKING_DIRECTORY ${pasta}
        OUTPUT_VARIABLE membros COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX REPLACE "(^|\n)\\./(etc/)?opt/\n" "\\1" membros "${membros}")
    file(WRITE ${pasta}/membros ${membros})
    file(REMOVE ${pasta}/data.tar.gz)
    execute_process(COMMAND tar -cf ../data.tar --no-recursion --owner=root:0 --group=root:0
        -T ../membros WORKING_DIRECTORY ${pasta}/arvore COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND gzip -9n data.tar WORKING_DIRECTORY ${pasta} COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE ${deb})
    execute_process(COMMAND ar rc ${deb} debian-binary control.tar.gz data.tar.gz
        WORKING_DIRECTORY ${pasta} COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE_RECURSE ${pasta})
endforeach()
